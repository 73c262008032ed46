// Looping transfers (sd_blocking non-zero) on non-blocking and blocking
// descriptors, lines that hang up, and the descriptor mode switches.
#include "pty_fixture.h"
#include "text_lines.h"

#include <atomic>
#include <sstream>
#include <tuple>
#include <vector>

using namespace uartlink_test;
using test_support::lines_of;

namespace
{

class Looping : public PtyTest
{
  protected:
    void SetUp() override
    {
        PtyTest::SetUp();
        open_port();
        sd_blocking = 1;
    }

    void TearDown() override
    {
        if (peer_.joinable())
            peer_.join();
        PtyTest::TearDown();
    }

    // Waits until the reader has taken every byte sent so far.
    bool drained() const { return wait_pending(line_, 0); }

    // sd_readn for 8 bytes while the peer sends "abc" and hangs up once
    // before_close returns: the read must end with those 3 bytes and EIO,
    // and nothing written past them. Returns what was reported.
    std::string
    read_ends_with_abc_at_hang_up(const std::function<void()> &before_close)
    {
        const int master = master_;
        master_ = -1; // the peer closes it
        peer_ = std::thread([master, &before_close] {
            ssize_t n = write(master, "abc", 3);
            (void)n;
            before_close();
            close(master);
        });
        char buf[8];
        std::memset(buf, 0xEE, sizeof buf);
        StreamCapture err(2);
        errno = 0;
        int result = sd_readn(buf, 8);
        int error = errno;
        peer_.join();

        EXPECT_EQ(result, 3);
        EXPECT_EQ(error, EIO);
        EXPECT_EQ(std::string(buf, 8), "abc" + std::string(5, '\xEE'));
        return err.text();
    }

    std::thread peer_;
};

TEST_F(Looping, NonBlockingReadRetriesRefusedCallsUntilAllArrive)
{
    const std::string sent = pattern(8);
    write_all(master_, sent.substr(0, 3));
    ASSERT_TRUE(wait_pending(line_, 3));

    StreamCapture err(2);
    // The rest goes out once the reader has been refused at least once.
    peer_ = std::thread([this, &err, &sent] {
        auto end = deadline();
        while (err.size() <= 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ssize_t n = write(master_, sent.data() + 3, 5);
        (void)n;
    });
    char buf[8] = {};
    int result = sd_readn(buf, 8);
    peer_.join();
    std::vector<std::string> reports = lines_of(err.text());

    EXPECT_EQ(result, 8);
    EXPECT_EQ(std::string(buf, 8), sent);
    ASSERT_GE(reports.size(), 1u);
    for (const std::string &line : reports)
        ASSERT_EQ(line, "uartlink::read: Resource temporarily unavailable");
}

// Sizes of the groups in which the peer sends 8 bytes, each group only after
// the reader has taken the one before.
class LoopingBlocking : public Looping,
                        public ::testing::WithParamInterface<std::vector<int>>
{
};

TEST_P(LoopingBlocking, ReadReturnsOnlyAfterTheEighthByte)
{
    ASSERT_EQ(fcntl(sd_dev_fd, F_GETFL) & O_NONBLOCK, O_NONBLOCK);
    ASSERT_NE(sd_set_blocking(), -1);
    const std::string sent = pattern(8);
    std::atomic<bool> returned{false};
    std::atomic<bool> returned_early{false};
    const std::vector<int> groups = GetParam();

    StreamCapture err(2);
    peer_ = std::thread([&, this] {
        size_t at = 0;
        for (int size : groups) {
            if (!drained())
                return;
            if (at + size_t(size) == sent.size())
                returned_early = returned.load();
            ssize_t n = write(master_, sent.data() + at, size_t(size));
            (void)n;
            at += size_t(size);
        }
    });
    char buf[8] = {};
    int result = sd_readn(buf, 8);
    returned = true;
    peer_.join();

    EXPECT_EQ(result, 8);
    EXPECT_FALSE(returned_early.load());
    EXPECT_EQ(std::string(buf, 8), sent);
    EXPECT_EQ(err.text(), "") << "a blocking descriptor is never refused";
}

INSTANTIATE_TEST_SUITE_P(Spreads, LoopingBlocking,
                         ::testing::Values(std::vector<int>{8},
                                           std::vector<int>{3, 5},
                                           std::vector<int>{7, 1},
                                           std::vector<int>{2, 2, 2, 2},
                                           std::vector<int>(8, 1)),
                         [](const auto &named) {
                             std::string name = "groups";
                             for (int size : named.param)
                                 name += "_" + std::to_string(size);
                             return name;
                         });

using SingleCallBlocking = PtyTest;

TEST_F(SingleCallBlocking, ReadReturnsWhatIsThere)
{
    open_port();
    ASSERT_NE(sd_set_blocking(), -1);
    write_all(master_, "abc");
    ASSERT_TRUE(wait_pending(line_, 3));
    char buf[8] = {};
    EXPECT_EQ(sd_readn(buf, 8), 3) << "one byte is enough for a read";
    EXPECT_EQ(std::string(buf, 3), "abc");
}

std::string repeated(const std::string &line, int times)
{
    std::string s;
    for (int i = 0; i < times; i++)
        s += line;
    return s;
}

TEST_F(Looping, WriteOnHungUpLineGivesUpWithEio)
{
    close_master();
    StreamCapture err(2);
    errno = 0;
    int result = sd_writen("abcdefgh", 8);
    int error = errno;
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, EIO);
    EXPECT_EQ(err.text(), repeated("uartlink::write: Input/output error\n",
                                   SD_MAX_STALLED_CALLS));
}

TEST_F(Looping, ReadOnHungUpLineGivesUpWithEio)
{
    close_master();
    StreamCapture err(2);
    char buf[8];
    std::memset(buf, 0xEE, sizeof buf);
    errno = 0;
    int result = sd_readn(buf, 8);
    int error = errno;
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, EIO);
    EXPECT_EQ(err.text(), "") << "a read that returns 0 is not reported";
    EXPECT_EQ(std::string(buf, 8), std::string(8, '\xEE'));
}

TEST_F(Looping, ReadCutShortByHangUpReturnsWhatCame)
{
    ASSERT_NE(sd_set_blocking(), -1);
    const std::string reports =
        read_ends_with_abc_at_hang_up([this] { drained(); });
    // A read that is waiting when the peer closes fails with EIO; reads on
    // the hung-up line return 0, which is not reported.
    for (const std::string &line : lines_of(reports))
        EXPECT_EQ(line, "uartlink::read: Input/output error");
}

// A blocking descriptor with VMIN 0 reads 0 whenever the line is empty. The
// looping read must wait for the bytes that come late, and still end when the
// line hangs up instead.
class LoopingPolledRead : public Looping
{
  protected:
    void SetUp() override
    {
        Looping::SetUp();
        ASSERT_EQ(sd_get_options(), 0);
        sd_options.c_cc[VMIN] = 0;
        ASSERT_EQ(sd_set_options(), 0);
        ASSERT_NE(sd_set_blocking(), -1);
    }
};

TEST_F(LoopingPolledRead, WaitsForBytesThatComeLate)
{
    const std::string sent = pattern(8);
    const int master = master_;
    peer_ = std::thread([master, &sent] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ssize_t n = write(master, sent.data(), 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        n = write(master, sent.data() + 3, 5);
        (void)n;
    });
    StreamCapture err(2);
    char buf[8] = {};
    errno = 0;
    int result = sd_readn(buf, 8);
    peer_.join();

    EXPECT_EQ(result, 8) << strerror(errno);
    EXPECT_EQ(std::string(buf, 8), sent);
    EXPECT_EQ(err.text(), "") << "an empty read is not reported";
}

TEST_F(LoopingPolledRead, EndsWhenTheLineHangsUpWhileWaiting)
{
    read_ends_with_abc_at_hang_up(
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
}

// A regular file passes sd_setup; at its end every read returns 0 and the
// looping read must give up rather than wait for bytes that never come.
TEST(LoopingOnRegularFile, ReadPastTheEndGivesUpWithEio)
{
    reset_module();
    std::string path = ::testing::TempDir() + "uartlink-eof-XXXXXX";
    int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "xyz", 3), 3);
    close(fd);
    {
        StreamCapture out(1);
        sd_setup(path.c_str());
    }
    sd_blocking = 1;
    char buf[8] = {};
    errno = 0;
    int result = sd_readn(buf, 8);
    int error = errno;
    reset_module();
    unlink(path.c_str());

    EXPECT_EQ(result, 3);
    EXPECT_EQ(error, EIO);
    EXPECT_EQ(std::string(buf, 3), "xyz");
}

struct StalledCase {
    const char *name;
    int (*transfer)(char *buf);
    const char *report;
};

class LoopingClosedUnderneath
    : public Looping,
      public ::testing::WithParamInterface<StalledCase>
{
};

// A descriptor closed behind the module's back fails every call; the loop
// must end rather than repeat it for ever.
TEST_P(LoopingClosedUnderneath, GivesUpWithEbadf)
{
    char buf[8] = {};
    StreamCapture err(2);
    close(sd_dev_fd);
    errno = 0;
    int result = GetParam().transfer(buf);
    int error = errno;
    sd_kill(); // before anything can take the number
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, EBADF);
    EXPECT_EQ(err.text(), repeated(std::string(GetParam().report) +
                                       ": Bad file descriptor\n",
                                   SD_MAX_STALLED_CALLS));
}

INSTANTIATE_TEST_SUITE_P(
    Directions, LoopingClosedUnderneath,
    ::testing::Values(StalledCase{"write",
                                  [](char *b) { return sd_writen(b, 8); },
                                  "uartlink::write"},
                      StalledCase{"read",
                                  [](char *b) { return sd_readn(b, 8); },
                                  "uartlink::read"}),
    [](const auto &named) { return std::string(named.param.name); });

using DescriptorMode = PtyTest;

TEST_F(DescriptorMode, SwitchesRecordTheFlagWordApplied)
{
    open_port();
    sd_blocking = 7;
    StreamCapture err(2);

    int blocking = sd_set_blocking();
    int now = fcntl(sd_dev_fd, F_GETFL);
    EXPECT_EQ(blocking, now);
    EXPECT_EQ(sd_flags, now);
    EXPECT_EQ(now & O_NONBLOCK, 0);
    EXPECT_EQ(now & O_ACCMODE, O_RDWR);

    int nonblocking = sd_set_nonblocking();
    EXPECT_EQ(nonblocking, blocking | O_NONBLOCK);
    EXPECT_EQ(sd_flags, nonblocking);
    EXPECT_EQ(fcntl(sd_dev_fd, F_GETFL), nonblocking);

    EXPECT_EQ(sd_blocking, 7);
    EXPECT_EQ(err.text(), "");
}

struct SwitchCase {
    const char *name;
    int (*fn)();
    const char *get_text;
    const char *set_text;
};

// which switch, and whether the port was closed by sd_kill (else underneath)
using NotOpenParam = std::tuple<SwitchCase, bool>;

class DescriptorModeNotOpen : public PtyTest,
                              public ::testing::WithParamInterface<NotOpenParam>
{
};

TEST_P(DescriptorModeNotOpen, ReportsBothStepsAndKeepsSdFlags)
{
    const SwitchCase c = std::get<0>(GetParam());
    const bool killed = std::get<1>(GetParam());
    open_port();
    StreamCapture err(2);
    if (killed)
        sd_kill();
    else
        close(sd_dev_fd);
    sd_flags = 0x5A5A;
    errno = 0;
    int result = c.fn();
    int error = errno;
    sd_kill(); // before anything can take the number

    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, EBADF);
    EXPECT_EQ(sd_flags, 0x5A5A);
    EXPECT_EQ(err.text(), std::string(c.get_text) + ": Bad file descriptor\n" +
                              c.set_text + ": Bad file descriptor\n");
}

INSTANTIATE_TEST_SUITE_P(
    Switches, DescriptorModeNotOpen,
    ::testing::Combine(
        ::testing::Values(SwitchCase{"blocking", sd_set_blocking,
                                     "uartlink::set_blocking get\n",
                                     "uartlink::set_blocking set \n"},
                          SwitchCase{"nonblocking", sd_set_nonblocking,
                                     "uartlink::set_nonblocking get\n",
                                     "uartlink::set_nonblocking set \n"}),
        ::testing::Bool()),
    [](const auto &named) {
        return std::string(std::get<0>(named.param).name) +
               (std::get<1>(named.param) ? "AfterKill" : "ClosedUnderneath");
    });

} // namespace
