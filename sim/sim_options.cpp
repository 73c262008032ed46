#include "sim_options.h"

#include <cstring>
#include <iterator>

namespace huespot
{

#define HUESPOT_SIM_USAGE "usage: huespot-sim --video SOURCE --serial DEVICE\n"

const char kSimUsage[] = HUESPOT_SIM_USAGE;

const char kSimHelp[] = HUESPOT_SIM_USAGE
    "\n"
    "The huespot tracker with a recorded source in place of camera 0 and\n"
    "any serial terminal in place of /dev/ttyAMA1.\n"
    "\n"
    "  --video SOURCE   a video file, or an image sequence named by a\n"
    "                   pattern such as frame_%03d.png (only regular files\n"
    "                   of it are opened)\n"
    "  --serial DEVICE  the serial line to the peer; must be a terminal\n"
    "                   (a UART, a USB serial adapter, a pseudo-terminal)\n"
    "  -h, --help       this text\n"
    "  --version        the version\n"
    "\n"
    "Exit status:\n"
    "  0    the source ended, or q or Esc was pressed\n"
    "  2    a bad command line, a SOURCE that does not open or opens but\n"
    "       gives no frame (the message says which, and names the frame or\n"
    "       file), or a DEVICE that is no terminal\n"
    "  3    a frame could not be read after the first: a file of a sequence\n"
    "       that is cut short, corrupt, claims a size its bytes cannot hold,\n"
    "       is no regular file (a FIFO, a device) or is missing with later\n"
    "       ones after it; a video cut short or with a damaged chunk. The\n"
    "       last line on stderr names the first frame that could not be\n"
    "       read. A video whose last slots repeat its last picture (a\n"
    "       variable frame rate) simply ends: 0\n"
    "  255  DEVICE cannot be opened\n";

namespace
{

struct ValueOption {
    const char *name;
    std::string SimOptions::*field;
};

constexpr ValueOption kValueOptions[] = {
    {"--video", &SimOptions::video},
    {"--serial", &SimOptions::serial},
};

SimCommand failure(const std::string &error)
{
    SimCommand command;
    command.action = SimCommand::Action::error;
    command.error = error;
    return command;
}

// A separate value may not look like the next option; "--video=--x" is
// explicit and taken as it stands.
bool is_missing_value(const char *value, bool inline_value)
{
    return value == nullptr || value[0] == '\0' ||
           (!inline_value && std::strncmp(value, "--", 2) == 0);
}

} // namespace

SimCommand parse_sim_options(int argc, const char *const argv[])
{
    SimCommand command;
    bool seen[std::size(kValueOptions)] = {};

    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h" || arg == "--version") {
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
            if (arg.compare(0, n, candidate.name) != 0)
                continue;
            if (arg.size() == n) {
                option = &candidate;
                value = i + 1 < argc ? argv[i + 1] : nullptr;
            } else if (arg[n] == '=') {
                option = &candidate;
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
        if (seen[index])
            return failure("option '" + std::string(option->name) +
                           "' given twice");
        if (is_missing_value(value, inline_value))
            return failure("option '" + std::string(option->name) +
                           "' needs a value");
        seen[index] = true;
        command.options.*(option->field) = value;
        if (!inline_value)
            i++;
    }

    for (size_t k = 0; k < std::size(kValueOptions); k++)
        if (!seen[k])
            return failure("missing option '" +
                           std::string(kValueOptions[k].name) + "'");
    command.action = SimCommand::Action::run;
    return command;
}

} // namespace huespot
