/*
 * Turns the command line into one command: show the help or version, report an error, or run with
 * checked options. Arguments are matched against a small table that says where each value is
 * stored, and the raw strings are gathered first. Rules that span several options are checked only
 * after the loop, so the order of options does not matter. The first problem found ends the
 * parsing with its message. Nothing is printed or opened here; the caller acts on the result.
 */
#include "sim_options.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace huespot
{

// A macro and not a constant, because the help text joins it to its own literals at compile time.
#define HUESPOT_SIM_USAGE                                                      \
    "usage: huespot-sim (--video SOURCE | --camera INDEX) --serial DEVICE\n"

const char kSimUsage[] = HUESPOT_SIM_USAGE;

const char kSimHelp[] = HUESPOT_SIM_USAGE
    "\n"
    "The huespot tracker with a recorded source or a camera of this machine\n"
    "in place of the board's camera 0, and any serial terminal in place of\n"
    "/dev/ttyAMA1.\n"
    "\n"
    "  --video SOURCE   a video file, an image sequence named by a pattern\n"
    "                   such as frame_%03d.png (only regular files of it\n"
    "                   are opened), or a camera's V4L2 device node such\n"
    "                   as /dev/video0\n"
    "  --camera INDEX   camera number INDEX, 0 to 99 (/dev/videoN is camera\n"
    "                   N), opened as the board opens its camera and asked\n"
    "                   for 160x120\n"
    "  --serial DEVICE  the serial line to the peer; must be a terminal\n"
    "                   (a UART, a USB serial adapter, a pseudo-terminal)\n"
    "  -h, --help       this text\n"
    "  --version        the version\n"
    "\n"
    "A camera runs until q or Esc is pressed in a window.\n"
    "\n"
    "Exit status:\n"
    "  0    the recorded source ended, or q or Esc was pressed\n"
    "  2    a bad command line, a SOURCE that does not open or opens but\n"
    "       gives no frame (the message says which, and names the frame or\n"
    "       file), a camera that does not open or gives no frame, or a\n"
    "       DEVICE that is no terminal\n"
    "  3    a frame could not be read after the first: a file of a sequence\n"
    "       that is cut short, corrupt, claims a size its bytes cannot hold,\n"
    "       is no regular file (a FIFO, a device) or is missing with later\n"
    "       ones after it; a video cut short or with a damaged chunk; a\n"
    "       camera that stopped delivering frames. The last line on stderr\n"
    "       names the first frame that could not be read. A video whose\n"
    "       last slots repeat its last picture (a variable frame rate)\n"
    "       simply ends: 0\n"
    "  255  DEVICE cannot be opened\n";

namespace
{

// The values as given, before they are checked.
struct Given {
    std::string video;
    std::string camera;
    std::string serial;
};

// Ties an option's name to the member of Given that receives its value, so the parser needs no
// branch for each option.
struct ValueOption {
    const char *name;
    std::string Given::*field;
};

// An entry's position here is also its index in the parser's seen array, which takes its size from
// this table.
constexpr ValueOption kValueOptions[] = {
    {"--video", &Given::video},
    {"--camera", &Given::camera},
    {"--serial", &Given::serial},
};

SimCommand failure(const std::string &error)
{
    // Starts from a fresh command, so options parsed before the error do not reach the caller.
    SimCommand command;
    command.action = SimCommand::Action::error;
    command.error = error;
    return command;
}

// A separate value may not look like the next option; "--video=--x" is
// explicit and taken as it stands.
bool is_missing_value(const char *value, bool inline_value)
{
    // Only a double dash marks the next option, so a separate value may begin with a single dash.
    // An empty value counts as missing in both forms.
    return value == nullptr || value[0] == '\0' ||
           (!inline_value && std::strncmp(value, "--", 2) == 0);
}

// The camera number text names, or -1 when it is no decimal number from 0
// to kMaxCameraIndex (a sign, a space, hex, a fraction, too large).
int camera_index(const std::string &text)
{
    // At most nine digits keep strtol within the range of a long. Leading zeros are allowed: "007"
    // is camera 7.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const long index = std::strtol(text.c_str(), nullptr, 10);
    return index <= kMaxCameraIndex ? static_cast<int>(index) : -1;
}

} // namespace

SimCommand parse_sim_options(int argc, const char *const argv[])
{
    SimCommand command;
    Given given;
    bool seen[std::size(kValueOptions)] = {};

    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h" || arg == "--version") {
            // These options must stand alone, whatever the order; argc is 2 when the program name
            // is followed by one argument.
            if (argc != 2)
                return failure("option '" + arg + "' takes no other option");
            command.action = arg == "--version" ? SimCommand::Action::version
                                                : SimCommand::Action::help;
            return command;
        }

        const ValueOption *option = nullptr;
        const char *value = nullptr;
        bool inline_value = false;
        for (const ValueOption &candidate : kValueOptions) {
            const size_t n = std::strlen(candidate.name);
            // This compares only the start of the argument. "--videos" passes here too, but
            // matches neither branch below and ends as an unknown option.
            if (arg.compare(0, n, candidate.name) != 0)
                continue;
            if (arg.size() == n) {
                option = &candidate;
                // Null when the option is the last argument, which is then reported as a missing
                // value.
                value = i + 1 < argc ? argv[i + 1] : nullptr;
            } else if (arg[n] == '=') {
                option = &candidate;
                // Points just past the equals sign: for "--video=a.mp4" n is 7, so the value
                // starts at character 8. Later equals signs belong to the value.
                value = argv[i] + n + 1;
                inline_value = true;
            }
        }
        if (option == nullptr) {
            if (arg.compare(0, 1, "-") == 0)
                return failure("unknown option '" + arg + "'");
            return failure("unexpected argument '" + arg + "'");
        }

        const size_t index = static_cast<size_t>(option - kValueOptions);
        // Checked before the value, so "--video a --video" is reported as given twice and not as
        // lacking a value.
        if (seen[index])
            return failure("option '" + std::string(option->name) +
                           "' given twice");
        if (is_missing_value(value, inline_value))
            return failure("option '" + std::string(option->name) +
                           "' needs a value");
        seen[index] = true;
        // The value is not null here, since the check above has turned that case away; a string
        // must not be assigned from null.
        given.*(option->field) = value;
        // A separate value was the next argument, so it is skipped; otherwise the loop would
        // report it as unexpected.
        if (!inline_value)
            i++;
    }

    // Empty values were refused in the loop, so an empty string here means that the option was not
    // given.
    const bool video = !given.video.empty();
    const bool camera = !given.camera.empty();
    if (video && camera)
        return failure("options '--video' and '--camera' exclude each other");
    if (!video && !camera)
        return failure("missing option '--video' or '--camera'");
    if (camera) {
        // The index is negative only for a bad number, and that case returns at once, so a run
        // with a camera has an index of 0 or more.
        command.options.camera = camera_index(given.camera);
        if (command.options.camera < 0)
            return failure(
                "option '--camera' takes a camera number from 0 to " +
                std::to_string(kMaxCameraIndex) + ", not '" + given.camera +
                "'");
    }
    if (given.serial.empty())
        return failure("missing option '--serial'");
    command.options.video = given.video;
    command.options.serial = given.serial;
    // Set last, after every check has passed, so a command that asks for a run has a serial device
    // and exactly one source.
    command.action = SimCommand::Action::run;
    return command;
}

} // namespace huespot
