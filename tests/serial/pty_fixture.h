// Shared helpers of the uartlink tests: a pseudo-terminal whose master plays
// the peer and capture of the standard streams.
#ifndef UARTLINK_TESTS_PTY_FIXTURE_H
#define UARTLINK_TESTS_PTY_FIXTURE_H

#include "line_io.h"
#include "uartlink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace uartlink_test
{

// Upper bound of every wait; a pty normally answers within microseconds.
constexpr std::chrono::milliseconds kPatience{5000};

inline std::chrono::steady_clock::time_point deadline()
{
    return std::chrono::steady_clock::now() + kPatience;
}

// Bytes unread on a terminal descriptor, or -1 if it cannot tell. Bytes the
// peer wrote reach the line's input queue a little later; a poll moves them
// there first, so the count includes everything written before the call.
inline int pending(int fd)
{
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 0);
    int n = -1;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Waits until exactly n bytes are queued for reading on fd; false on timeout.
inline bool wait_pending(int fd, int n)
{
    auto end = deadline();
    while (pending(fd) != n) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

inline void write_all(int fd, const std::string &bytes)
{
    if (!test_support::write_all(fd, bytes.data(), bytes.size()))
        FAIL() << "write: " << strerror(errno);
}

// Reads from fd until `stop` says the text is complete or the wait runs out;
// returns whatever arrived.
inline std::string
read_while(int fd, const std::function<bool(const std::string &)> &stop)
{
    std::string got;
    auto end = deadline();
    while (!stop(got) && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) != 1)
            continue;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, size_t(n));
    }
    return got;
}

inline std::string read_exact(int fd, size_t count)
{
    return read_while(
        fd, [count](const std::string &s) { return s.size() >= count; });
}

// Reads up to and including the first `mark`. Writing a mark behind the bytes
// under test shows that nothing else (an echo, a stray byte) came with them.
inline std::string read_through(int fd, char mark)
{
    return read_while(fd, [mark](const std::string &s) {
        return s.find(mark) != std::string::npos;
    });
}

// `count` bytes that never take the value 0xEE, with which buffers are
// prefilled to show what was left alone.
inline std::string pattern(size_t count)
{
    std::string s(count, '\0');
    for (size_t i = 0; i < count; i++)
        s[i] = char(1 + (i * 7) % 200);
    return s;
}

// Sends standard output or standard error (fd 1 or 2) to a temporary file
// until text() is called. The file is opened write-only, as "2>file" in a
// shell opens it.
class StreamCapture
{
  public:
    explicit StreamCapture(int fd) : fd_(fd)
    {
        std::fflush(fd == 1 ? stdout : stderr);
        std::string path = ::testing::TempDir() + "uartlink-capture-XXXXXX";
        reader_ = mkstemp(path.data());
        int writer = open(path.c_str(), O_WRONLY);
        unlink(path.c_str());
        saved_ = dup(fd);
        dup2(writer, fd);
        close(writer);
    }
    StreamCapture(const StreamCapture &) = delete;
    StreamCapture &operator=(const StreamCapture &) = delete;
    ~StreamCapture()
    {
        restore();
        close(reader_);
    }

    // Bytes captured so far; safe to call from another thread.
    long size() const
    {
        struct stat st;
        return fstat(reader_, &st) == 0 ? long(st.st_size) : -1;
    }

    // Ends the capture and returns what was written.
    std::string text()
    {
        restore();
        std::string out;
        char buf[4096];
        ssize_t n;
        for (off_t at = 0; (n = pread(reader_, buf, sizeof buf, at)) > 0;
             at += n)
            out.append(buf, size_t(n));
        return out;
    }

  private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(fd_ == 1 ? stdout : stderr);
        dup2(saved_, fd_);
        close(saved_);
        saved_ = -1;
    }

    int fd_;
    int reader_ = -1;
    int saved_ = -1;
};

// Brings the module back to the zero-filled state it has at program start:
// no port open, every variable zero.
inline void reset_module()
{
    sd_kill();
    sd_dev_fd = 0;
    sd_blocking = 0;
    sd_flags = 0;
    std::memset(sd_data, 0, sizeof sd_data);
    std::memset(sd_dev_name, 0, sizeof sd_dev_name);
    std::memset(&sd_options, 0, sizeof sd_options);
}

// A pseudo-terminal per test: the test holds the master (the peer) and a
// descriptor of its own on the slave (`line_`) to read settings and queue
// lengths back; the module opens the slave by its path.
class PtyTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        reset_module();
        char name[256];
        ASSERT_EQ(openpty(&master_, &line_, name, nullptr, nullptr), 0)
            << strerror(errno);
        slave_path_ = name;
    }

    void TearDown() override
    {
        reset_module();
        close_master();
        if (line_ >= 0)
            close(line_);
    }

    // sd_setup on the slave, keeping its "set" line off the test's output.
    void open_port()
    {
        StreamCapture out(1);
        sd_setup(slave_path_.c_str());
        ASSERT_EQ(out.text(), "set\n");
    }

    // Closing the master hangs the line up.
    void close_master()
    {
        if (master_ >= 0)
            close(master_);
        master_ = -1;
    }

    termios line_settings() const
    {
        termios t{};
        EXPECT_EQ(tcgetattr(line_, &t), 0) << strerror(errno);
        return t;
    }

    int master_ = -1;
    int line_ = -1;
    std::string slave_path_;
};

} // namespace uartlink_test

#endif
