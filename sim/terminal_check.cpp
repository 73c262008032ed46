/*
 * Uses stat to rule out everything but character devices, so nothing else is opened.
 */
#include "terminal_check.h"

#include "file_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace huespot
{

std::string why_not_a_terminal(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return "";
    if (!S_ISCHR(st.st_mode))
        return std::string("is ") + file_kind(st.st_mode);
    // O_NONBLOCK avoids waiting for a carrier; O_NOCTTY keeps the line from becoming the
    // controlling terminal.
    const int fd =
        ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "";
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return terminal ? "" : "is a character device";
}

} // namespace huespot
