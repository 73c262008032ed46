/*
 * Links the serial module to a pseudo-terminal's slave by name and leaves the caller the master to
 * play the peer.
 */
#include "pty_port.h"

#include "uartlink.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace bench
{

int open_pty_port()
{
    int master = -1;
    int slave = -1;
    char name[256];
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error(std::string("openpty: ") +
                                 std::strerror(errno));
    // Called before our slave descriptor is closed, so the slave side stays open throughout.
    sd_setup(name);
    // The serial module holds its own descriptor of the slave.
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return master;
}

void drain(int fd)
{
    char buf[4096];
    // Ends on end of file or any error, EAGAIN for an empty line included; a blocking fd would
    // wait here.
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

} // namespace bench
