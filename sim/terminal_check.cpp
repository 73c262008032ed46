#include "terminal_check.h"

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
    if (S_ISREG(st.st_mode))
        return "is a regular file";
    if (S_ISDIR(st.st_mode))
        return "is a directory";
    if (S_ISFIFO(st.st_mode))
        return "is a FIFO";
    if (S_ISSOCK(st.st_mode))
        return "is a socket";
    if (S_ISBLK(st.st_mode))
        return "is a block device";
    const int fd =
        ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "";
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return terminal ? "" : "is a character device";
}

} // namespace huespot
