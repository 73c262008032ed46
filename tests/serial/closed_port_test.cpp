// With no port open, before sd_setup (sd_dev_fd is 0, standard input) or
// after sd_kill (its number may be reused), every call fails with EBADF and
// leaves the file that now holds that number alone.
#include "pty_fixture.h"

#include <tuple>
#include <utility>
#include <vector>

using namespace uartlink_test;

namespace
{

// after sd_kill (else before any sd_setup), sd_blocking
using ClosedParam = std::tuple<bool, int>;

// Puts a second pseudo-terminal on a descriptor number the module uses, then runs the module's
// calls against it and checks that nothing reached it. The first test parameter picks the number:
// 0 before any setup, or the port's old number after sd_kill. The body records the other
// terminal's settings, flags and waiting input, makes the calls and compares afterwards. TearDown
// goes by target_ to give the number back before the base class resets the module.
class ClosedPort : public PtyTest,
                   public ::testing::WithParamInterface<ClosedParam>
{
  protected:
    void TearDown() override
    {
        // target_ is still -1 if the body stopped before choosing a number, and then neither
        // branch runs. Number 0 belongs to the whole test process, so it is restored; a plain
        // close would leave later tests without standard input.
        if (target_ == 0) {
            if (saved_stdin_ >= 0) {
                dup2(saved_stdin_, 0);
                close(saved_stdin_);
            } else {
                // dup(0) fails when the process was started with standard input closed; closing 0
                // brings that state back.
                close(0);
            }
        } else if (target_ > 0) {
            close(target_);
        }
        close(other_master_);
        close(other_line_);
        PtyTest::TearDown();
    }

    int other_master_ = -1;
    int other_line_ = -1;
    int target_ = -1;
    int saved_stdin_ = -1;
};

TEST_P(ClosedPort, FailsWithEbadfAndLeavesTheOtherFileAlone)
{
    const bool after_kill = std::get<0>(GetParam());
    ASSERT_EQ(openpty(&other_master_, &other_line_, nullptr, nullptr, nullptr),
              0);
    if (after_kill) {
        open_port();
        // Copied before sd_kill, so the check does not depend on what sd_kill leaves in sd_dev_fd.
        int number = sd_dev_fd;
        sd_kill();
        ASSERT_EQ(fcntl(number, F_GETFD), -1) << "sd_kill left the port open";
        target_ = number;
    } else {
        ASSERT_EQ(sd_dev_fd, 0);
        saved_stdin_ = dup(0);
        target_ = 0;
    }
    // Another terminal, cooked but without echo and with a line waiting,
    // now holds the module's number. It is non-blocking, so that a call that
    // wrongly reaches it fails the test instead of hanging it.
    ASSERT_EQ(dup2(other_line_, target_), target_);
    ASSERT_EQ(fcntl(target_, F_SETFL, fcntl(target_, F_GETFL) | O_NONBLOCK), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(target_, &before), 0);
    // Echo has to be off before the line is written, or "zz" would come back to the master and
    // spoil the final comparison with "#".
    before.c_lflag &= ~tcflag_t(ECHO);
    ASSERT_EQ(tcsetattr(target_, TCSANOW, &before), 0);
    // The line end matters: a cooked line counts only complete lines as waiting, here 3 bytes.
    write_all(other_master_, "zz\n");
    ASSERT_TRUE(wait_pending(target_, 3));
    const int flags_before = fcntl(target_, F_GETFL);

    // Settings that would show on the other terminal if they were applied.
    sd_options = before;
    cfmakeraw(&sd_options);
    cfsetospeed(&sd_options, B300);
    cfsetispeed(&sd_options, B300);
    sd_blocking = std::get<1>(GetParam());

    char buf[4] = {'a', 'b', 'c', 'd'};
    const std::vector<std::pair<const char *, std::function<int()>>> calls = {
        {"sd_iflush", sd_iflush},
        {"sd_oflush", sd_oflush},
        {"sd_ioflush", sd_ioflush},
        {"sd_get_options", sd_get_options},
        {"sd_set_options", sd_set_options},
        {"sd_readn", [&buf] { return sd_readn(buf, 2); }},
        {"sd_read", [] { return sd_read(2); }},
        {"sd_writen", [&buf] { return sd_writen(buf, 2); }},
        {"sd_write", [] { return sd_write("xy"); }},
        {"sd_set_speed", [] { return sd_set_speed(9600); }},
        {"sd_set_blocking", sd_set_blocking},
        {"sd_set_nonblocking", sd_set_nonblocking},
    };
    StreamCapture err(2);
    for (const auto &call : calls) {
        errno = 0;
        int result = call.second();
        // Copied at once, because the expectations below may change errno.
        int error = errno;
        EXPECT_EQ(result, -1) << call.first;
        EXPECT_EQ(error, EBADF) << call.first;
    }
    // The failed sd_set_speed(9600) above still left its speed in sd_options, so 9600 is expected
    // here and not the 300 stored before the calls.
    int speed = sd_get_speed();
    sd_kill();
    std::string reports = err.text();

    EXPECT_EQ(speed, 9600) << "the speed must come from sd_options";
    // Each mode switch still tries to set the flags after getting them failed, hence two reports
    // apiece. Comparing the whole text also shows that the other calls, sd_kill included, print
    // nothing to standard error.
    EXPECT_EQ(reports,
              "uartlink::set_blocking get\n: Bad file descriptor\n"
              "uartlink::set_blocking set \n: Bad file descriptor\n"
              "uartlink::set_nonblocking get\n: Bad file descriptor\n"
              "uartlink::set_nonblocking set \n: Bad file descriptor\n");
    EXPECT_NE(fcntl(target_, F_GETFD), -1)
        << "sd_kill closed a file not its own";
    EXPECT_EQ(pending(target_), 3) << "input was read or flushed";
    termios after{};
    ASSERT_EQ(tcgetattr(target_, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "settings were applied";
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    EXPECT_EQ(fcntl(target_, F_GETFL), flags_before);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    // Bytes that had leaked out earlier would stand before the mark, for example "xy#" after a
    // stray sd_write.
    write_all(target_, "#");
    EXPECT_EQ(read_through(other_master_, '#'), "#") << "bytes were written";
}

INSTANTIATE_TEST_SUITE_P(
    States, ClosedPort,
    ::testing::Combine(::testing::Bool(), ::testing::Values(0, 1)),
    [](const auto &named) {
        return std::string(std::get<0>(named.param) ? "AfterKill"
                                                    : "BeforeSetup") +
               (std::get<1>(named.param) ? "Looping" : "SingleCall");
    });

using PortKill = PtyTest;

// Here nothing takes over the freed number, so the call meets a descriptor that is really closed.
TEST_F(PortKill, ThenIoflushFails)
{
    open_port();
    sd_kill();
    errno = 0;
    EXPECT_EQ(sd_ioflush(), -1);
    EXPECT_EQ(errno, EBADF);
}

} // namespace
