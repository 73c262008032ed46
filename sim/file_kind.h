// What kind of file a stat() mode names, in words for messages.
#pragma once

#include <sys/types.h>

namespace huespot
{

// "a regular file", "a directory", "a FIFO", "a socket", "a block device",
// "a character device", "a symbolic link" or "a file of unknown kind".
const char *file_kind(mode_t mode);

} // namespace huespot
