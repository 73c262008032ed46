// Files that are no regular file, for tests of what a program refuses: a
// FIFO with no writer (opening it for reading would block) and a bound Unix
// socket.
#pragma once

#include <cstdio>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace test_support
{

// Binds a new stream socket at path; closed when the object goes. fd() is
// -1 when the socket could not be made or bound.
class BoundSocket
{
  public:
    explicit BoundSocket(const std::string &path)
        : fd_(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr *>(&addr),
                               sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~BoundSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    BoundSocket(const BoundSocket &) = delete;
    BoundSocket &operator=(const BoundSocket &) = delete;

    int fd() const { return fd_; }

  private:
    int fd_;
};

// A FIFO and a socket, made in folder (which ends with a slash) as "fifo"
// and "sock"; made() tells whether both are there.
struct FifoAndSocket {
    explicit FifoAndSocket(const std::string &folder)
        : fifo(folder + "fifo"), socket_path(folder + "sock"),
          fifo_made(::mkfifo(fifo.c_str(), 0600) == 0), socket(socket_path)
    {
    }
    bool made() const { return fifo_made && socket.fd() >= 0; }

    const std::string fifo;
    const std::string socket_path;
    const bool fifo_made;
    const BoundSocket socket;
};

} // namespace test_support
