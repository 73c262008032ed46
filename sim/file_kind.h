// What kind of file a path names, in the words huespot-sim's messages use.
#pragma once

#include <sys/stat.h>

namespace huespot
{

// "a regular file", "a directory", "a FIFO", "a socket", "a block device",
// "a character device" or "a special file", after the type bits of mode.
const char *file_kind(mode_t mode);

} // namespace huespot
