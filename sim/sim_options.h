// Command line of huespot-sim: which source stands in for the camera (a
// recorded one, or a live camera) and which device stands in for the UART.
#pragma once

#include <string>

namespace huespot
{

// Camera numbers --camera takes: from 100 on, the capture library reads a
// number as a backend and a camera.
constexpr int kMaxCameraIndex = 99;

struct SimOptions {
    std::string video;  // --video: file, pattern or V4L2 node; else empty
    int camera = -1;    // --camera: 0..kMaxCameraIndex; else -1
    std::string serial; // serial device handed to the tracker
};

struct SimCommand {
    enum class Action { run, help, version, error };
    Action action = Action::error;
    SimOptions options;
    std::string error; // with Action::error: what was wrong, one line
};

// The usage line, with its line end.
extern const char kSimUsage[];

// What --help prints: the usage line, the options and the exit statuses.
extern const char kSimHelp[];

// Exit status when a frame of the source cannot be read although the source
// goes on after it.
constexpr int kSimUnreadFrameStatus = 3;

// Reads argv[1..argc). Takes "--video SOURCE" or "--camera INDEX", and
// "--serial DEVICE" (each also as "--video=SOURCE"), each at most once, and
// "--help", "-h" or "--version" alone. A value may not be empty nor start
// with "--", so that a forgotten value is reported as such rather than
// swallowing the next option; INDEX is a decimal number, 0 to
// kMaxCameraIndex.
SimCommand parse_sim_options(int argc, const char *const argv[]);

} // namespace huespot
