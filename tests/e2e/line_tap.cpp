// line_tap: sits between the tracker and the link peer and logs every byte
// that crosses, so that a test can check what the tracker printed against
// what the peer really sent.
//
//   line_tap --pty PATH --peer DEVICE --log FILE
//
// Makes a raw pseudo-terminal, publishes its slave as the symlink PATH (for
// huespot-sim --serial), opens DEVICE (the peer's line) raw, and relays both
// ways. Each chunk relayed goes to FILE as one line, flushed at once:
//   > HEX     tracker to peer
//   < HEX     peer to tracker
//   < closed  the peer's side hung up (the tap keeps the tracker's side)
// Prints "ready" on stdout once PATH exists. Ends with status 0 on SIGINT or
// SIGTERM, removing PATH; 2 for a bad command line or a failed set-up.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace
{

volatile std::sig_atomic_t stop_requested = 0;

void on_stop(int) { stop_requested = 1; }

int setup_error(const std::string &what)
{
    std::fprintf(stderr, "line_tap: %s\n", what.c_str());
    return 2;
}

bool make_raw(int fd)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    ::cfmakeraw(&t);
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

bool set_nonblocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void log_chunk(std::FILE *log, char direction, const unsigned char *bytes,
               ssize_t n)
{
    std::fprintf(log, "%c ", direction);
    for (ssize_t i = 0; i < n; i++)
        std::fprintf(log, "%02x", bytes[i]);
    std::fputc('\n', log);
    std::fflush(log);
}

// Writes all n bytes to the non-blocking fd, waiting for room as needed.
// Returns false when the far side is gone.
bool write_all(int fd, const unsigned char *bytes, ssize_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, bytes, static_cast<size_t>(n));
        if (w > 0) {
            bytes += w;
            n -= w;
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd out{fd, POLLOUT, 0};
        ::poll(&out, 1, 100);
        if (stop_requested)
            return false;
    }
    return true;
}

struct Options {
    const char *pty_path = nullptr;
    const char *peer = nullptr;
    const char *log = nullptr;
};

bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--pty")
            o.pty_path = argv[i + 1];
        else if (name == "--peer")
            o.peer = argv[i + 1];
        else if (name == "--log")
            o.log = argv[i + 1];
        else
            return false;
    }
    return argc == 7 && o.pty_path && o.peer && o.log;
}

} // namespace

int main(int argc, char **argv)
{
    Options opt;
    if (!parse(argc, argv, opt))
        return setup_error(
            "usage: line_tap --pty PATH --peer DEVICE --log FILE");

    struct sigaction sa {
    };
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::FILE *log = std::fopen(opt.log, "w");
    if (!log)
        return setup_error(std::string(opt.log) + ": " + std::strerror(errno));

    int master = -1;
    int slave = -1; // held open so that the master never sees a hang-up
    char slave_name[256] = {};
    if (::openpty(&master, &slave, slave_name, nullptr, nullptr) != 0 ||
        !make_raw(slave) || !set_nonblocking(master))
        return setup_error(std::string("openpty: ") + std::strerror(errno));

    const int peer = ::open(opt.peer, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (peer < 0 || !make_raw(peer))
        return setup_error(std::string(opt.peer) + ": " + std::strerror(errno));

    ::unlink(opt.pty_path);
    if (::symlink(slave_name, opt.pty_path) != 0)
        return setup_error(std::string(opt.pty_path) + ": " +
                           std::strerror(errno));
    std::printf("ready\n");
    std::fflush(stdout);

    bool peer_open = true;
    unsigned char buf[4096];
    while (!stop_requested) {
        pollfd fds[2] = {{master, POLLIN, 0},
                         {peer_open ? peer : -1, POLLIN, 0}};
        if (::poll(fds, 2, 200) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) {
                log_chunk(log, '>', buf, n);
                if (peer_open)
                    write_all(peer, buf, n);
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(peer, buf, sizeof buf);
            if (n > 0) {
                log_chunk(log, '<', buf, n);
                write_all(master, buf, n);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                std::fprintf(log, "< closed\n");
                std::fflush(log);
                peer_open = false;
            }
        }
    }

    ::unlink(opt.pty_path);
    std::fclose(log);
    return 0;
}
