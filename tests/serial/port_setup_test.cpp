// Opening the port: the raw line, the descriptor, failures to open, paths
// that do not fit sd_dev_name, files that are no terminal, and the flushes.
#include "child_process.h"
#include "pty_fixture.h"

#include <vector>

using namespace uartlink_test;

namespace
{

using PortSetup = PtyTest;

// Gives the line cooked settings that the raw ones must all replace, and an
// interrupt character that they must keep.
void cook(int fd)
{
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    t.c_cflag |= PARENB | CSTOPB | CRTSCTS | HUPCL;
    t.c_iflag |= ICRNL | IXON | ISTRIP | INPCK;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ISIG;
    t.c_cc[VMIN] = 4;
    t.c_cc[VTIME] = 2;
    t.c_cc[VINTR] = 0x01;
    cfsetospeed(&t, B2400);
    cfsetispeed(&t, B2400);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
}

TEST_F(PortSetup, AppliesRawLineAndLeavesDescriptorNonBlocking)
{
    cook(line_);
    write_all(master_, "stale\n"); // a cooked line counts complete lines only
    ASSERT_TRUE(wait_pending(line_, 6));

    StreamCapture out(1);
    sd_setup(slave_path_.c_str());
    EXPECT_EQ(out.text(), "set\n");

    termios t = line_settings();
    EXPECT_EQ(t.c_cflag, 0x18B2u);
    EXPECT_EQ(t.c_iflag, tcflag_t(IGNPAR));
    EXPECT_EQ(t.c_oflag, 0u);
    EXPECT_EQ(t.c_lflag, 0u);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
    EXPECT_EQ(t.c_cc[VINTR], 0x01) << "other control characters are kept";

    int fl = fcntl(sd_dev_fd, F_GETFL);
    EXPECT_NE(fl & O_NONBLOCK, 0);
    EXPECT_EQ(fl & O_ACCMODE, O_RDWR);
    EXPECT_EQ(pending(line_), 0) << "input waiting before the open is flushed";
    EXPECT_STREQ(sd_dev_name, slave_path_.c_str());
    EXPECT_EQ(sd_flags, 0) << "only the mode switches record a flag word";

    std::memset(&sd_options, 0, sizeof sd_options);
    EXPECT_EQ(sd_get_options(), 0);
    EXPECT_EQ(sd_options.c_cflag, 0x18B2u);
    EXPECT_EQ(sd_options.c_iflag, tcflag_t(IGNPAR));
}

TEST_F(PortSetup, PeerByteIsReadableAtOnceAndNotEchoed)
{
    open_port();
    write_all(master_, "A"); // no line end follows

    pollfd p{sd_dev_fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, int(kPatience.count())), 1)
        << "a lone byte must not wait for a line end";
    ASSERT_EQ(sd_read(1), 1);
    EXPECT_EQ(sd_data[0], 'A');

    write_all(line_, "#");
    EXPECT_EQ(read_through(master_, '#'), "#") << "nothing is echoed";
}

TEST_F(PortSetup, DoesNotTakeTheLineAsControllingTerminal)
{
    // A session leader without a terminal acquires the first one it opens,
    // unless the open says O_NOCTTY.
    std::string path = slave_path_;
    test_support::Launch own_session; // setsid() refuses a group leader
    own_session.own_group = false;
    const test_support::Finished r = test_support::run(
        [&path] {
            if (setsid() < 0)
                _exit(2);
            sd_setup(path.c_str());
            std::fflush(stdout);
            _exit(tcgetsid(sd_dev_fd) == -1 && errno == ENOTTY ? 0 : 1);
        },
        own_session, 2 * kPatience);
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << "the line became the controlling tty\n" << r.err;
    EXPECT_EQ(r.out, "set\n");
}

// The child's last words: what sd_dev_name held when the process ended.
void report_dev_name()
{
    std::string line = std::string("name=") + sd_dev_name + "\n";
    ssize_t n = write(1, line.data(), line.size());
    (void)n;
}

struct OpenFailure {
    const char *what;
    std::string path;
    const char *error_text;
};

TEST(PortSetupFailure, ReportsPathAndExits255WithNameRecorded)
{
    const std::string dir = ::testing::TempDir();
    const std::string long_missing =
        dir + std::string(200, 'x') + "/" + std::string(100, 'y');
    const std::vector<OpenFailure> cases = {
        {"missing file", "/nonexistent-uartlink-dir/ttyAMA1",
         "No such file or directory"},
        {"directory", dir, "Is a directory"},
        {"missing path past 255 characters", long_missing,
         "No such file or directory"},
    };
    for (const OpenFailure &c : cases) {
        SCOPED_TRACE(c.what);
        reset_module();
        const test_support::Finished r = test_support::run(
            [&c] {
                atexit(report_dev_name);
                sd_setup(c.path.c_str());
            },
            test_support::Launch(), 2 * kPatience);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.path + ": " + c.error_text + "\n");
        EXPECT_EQ(r.out, "name=" + c.path.substr(0, SD_NAME_SIZE - 1) + "\n");
    }
}

TEST_F(PortSetup, LongPathOpensInFullAndIsRecordedCut)
{
    // "/." segments lengthen the path without changing the file; the first
    // 255 characters alone name the root directory, which cannot be opened.
    std::string path;
    while (path.size() < 300)
        path += "/.";
    path += slave_path_;
    ASSERT_GT(path.size(), size_t(SD_NAME_SIZE));

    StreamCapture out(1);
    sd_setup(path.c_str());
    EXPECT_EQ(out.text(), "set\n");

    struct stat port, line;
    ASSERT_EQ(fstat(sd_dev_fd, &port), 0);
    ASSERT_EQ(fstat(line_, &line), 0);
    EXPECT_EQ(port.st_rdev, line.st_rdev) << "opened some other file";
    EXPECT_EQ(std::string(sd_dev_name), path.substr(0, SD_NAME_SIZE - 1));
    EXPECT_EQ(sd_dev_name[SD_NAME_SIZE - 1], '\0');
}

TEST_F(PortSetup, RegularFileOpensButHasNoLineSettings)
{
    std::string path = ::testing::TempDir() + "uartlink-plain-XXXXXX";
    int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    close(fd);

    StreamCapture out(1);
    sd_setup(path.c_str());
    EXPECT_EQ(out.text(), "set\n");

    errno = 0;
    EXPECT_EQ(sd_get_options(), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(sd_set_speed(9600), -1);
    EXPECT_EQ(errno, ENOTTY);

    // The failed reload goes unnoticed: the speed comes from sd_options.
    cfsetospeed(&sd_options, B2400);
    EXPECT_EQ(sd_get_speed(), 2400);

    // The file is the port all the same.
    EXPECT_EQ(sd_write("abc"), 3);
    char buf[8] = {};
    int rd = open(path.c_str(), O_RDONLY);
    EXPECT_EQ(read(rd, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "abc");
    close(rd);
    unlink(path.c_str());
}

TEST_F(PortSetup, SecondSetupKeepsTheFirstDescriptorOpen)
{
    open_port();
    int first = sd_dev_fd;
    open_port();
    EXPECT_NE(sd_dev_fd, first);
    EXPECT_NE(fcntl(first, F_GETFD), -1) << "the first descriptor was closed";
    close(first);
}

struct FlushCase {
    const char *name;
    int (*flush)();
    bool discards_input;
};

class PortFlush : public PtyTest,
                  public ::testing::WithParamInterface<FlushCase>
{
};

TEST_P(PortFlush, DiscardsOnlyItsQueue)
{
    open_port();
    write_all(master_, "queued");
    ASSERT_TRUE(wait_pending(line_, 6));

    EXPECT_EQ(GetParam().flush(), 0);
    EXPECT_EQ(pending(line_), GetParam().discards_input ? 0 : 6);
}

INSTANTIATE_TEST_SUITE_P(
    Queues, PortFlush,
    ::testing::Values(FlushCase{"iflush", sd_iflush, true},
                      FlushCase{"oflush", sd_oflush, false},
                      FlushCase{"ioflush", sd_ioflush, true}),
    [](const auto &named) { return std::string(named.param.name); });

} // namespace
