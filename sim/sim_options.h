// Command line of huespot-sim: which video stands in for the camera and which
// device stands in for the board's UART.
#pragma once

#include <string>

namespace huespot
{

struct SimOptions {
    std::string video;  // capture source opened by name: file or pattern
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

// Reads argv[1..argc). Takes "--video SOURCE" and "--serial DEVICE" (also
// as "--video=SOURCE"), each exactly once, and "--help", "-h" or
// "--version" alone. A
// value may not be empty nor start with "--", so that a forgotten value is
// reported as such rather than swallowing the next option.
SimCommand parse_sim_options(int argc, const char *const argv[]);

} // namespace huespot
