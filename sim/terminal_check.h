// The serial device of huespot-sim must be a terminal: anything else (a
// regular file, a FIFO, /dev/null, a socket) would take the target frames
// and hand back whatever it holds as replies.
#pragma once

#include <string>

namespace huespot
{

// Why path cannot be the serial line ("is a regular file", ...), or empty
// when it is a terminal or cannot be looked at (the port's own opening then
// reports the path). Writes nothing to path; a character device is opened
// and closed once to ask whether it is a terminal (on a USB serial adapter
// that toggles DTR, which resets some peers, such as Arduino boards, once
// more before the port is opened for good).
std::string why_not_a_terminal(const std::string &path);

} // namespace huespot
