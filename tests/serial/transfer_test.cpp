// Single-call transfers (sd_blocking 0) on the non-blocking descriptor, the
// bound of sd_read, and counts that are refused in either mode.
#include "pty_fixture.h"

#include <climits>
#include <utility>
#include <vector>

using namespace uartlink_test;

namespace
{

// Moves bytes between the master and the module through an open port, with sd_blocking left at 0
// except where NegativeCount sets it. Input is first awaited on line_, because a single
// non-blocking read takes only what has already arrived. Output is closed off with a "#" written
// through line_, so that any extra byte shows up before the mark on the master.
class Transfer : public PtyTest
{
  protected:
    void SetUp() override
    {
        PtyTest::SetUp();
        open_port();
    }
};

TEST_F(Transfer, ReadOfNothingFailsAtOnceQuietly)
{
    char buf[8];
    std::memset(buf, 0xEE, sizeof buf);
    StreamCapture err(2);
    errno = 0;
    EXPECT_EQ(sd_readn(buf, 8), -1);
    // Checked before err.text(), whose own system calls could change errno.
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(std::string(buf, 8), std::string(8, '\xEE'));
}

TEST_F(Transfer, AsteriskIsExactlyOneByte)
{
    EXPECT_EQ(sd_write("*"), 1);
    write_all(line_, "#");
    EXPECT_EQ(read_through(master_, '#'), "*#");
}

TEST_F(Transfer, EveryByteValuePassesUnchangedBothWays)
{
    std::string all(256, '\0');
    for (int i = 0; i < 256; i++)
        all[size_t(i)] = char(i);

    write_all(master_, all);
    ASSERT_TRUE(wait_pending(line_, 256));
    // 256 bytes fill sd_data exactly, so one call must fetch them all.
    ASSERT_EQ(sd_read(256), 256);
    EXPECT_EQ(std::string(sd_data, 256), all);

    EXPECT_EQ(sd_writen(all.data(), 256), 256);
    // The data contains a "#" of its own, so all 256 bytes must be taken off the master before the
    // mark is written and searched for.
    EXPECT_EQ(read_exact(master_, 256), all);
    write_all(line_, "#");
    EXPECT_EQ(read_through(master_, '#'), "#") << "an echo or translation";
}

// The expected count is the smallest of asked, waiting and the 256 bytes sd_data holds: asking
// 1000 with 300 waiting gives 256.
struct ReadCase {
    int asked;
    int waiting;
    int expected;
};

class TransferRead : public Transfer,
                     public ::testing::WithParamInterface<ReadCase>
{
};

// sd_read takes at most what was asked and what sd_data holds, leaves the rest
// waiting and the rest of sd_data as it was.
TEST_P(TransferRead, TakesAtMostCountAndBufferSize)
{
    const ReadCase c = GetParam();
    const std::string sent = pattern(size_t(c.waiting));
    std::memset(sd_data, 0xEE, sizeof sd_data);
    write_all(master_, sent);
    ASSERT_TRUE(wait_pending(line_, c.waiting));

    ASSERT_EQ(sd_read(c.asked), c.expected);
    const size_t got = size_t(c.expected);
    EXPECT_EQ(std::string(sd_data, got), sent.substr(0, got));
    // pattern() never produces 0xEE, so any byte written past the expected count would show here.
    EXPECT_EQ(std::string(sd_data + got, SD_DATA_SIZE - got),
              std::string(SD_DATA_SIZE - got, '\xEE'));
    EXPECT_EQ(pending(line_), c.waiting - c.expected);
    // line_ shares the input queue with the port, so it yields what sd_read left: bytes 5 to 10
    // when 4 of 10 were taken. With nothing left, read_exact returns an empty string at once.
    EXPECT_EQ(read_exact(line_, sent.size() - got), sent.substr(got));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, TransferRead,
    ::testing::Values(ReadCase{4, 10, 4}, ReadCase{10, 4, 4}, ReadCase{0, 5, 0},
                      ReadCase{256, 300, 256}, ReadCase{1000, 300, 256}),
    [](const auto &named) {
        return "ask" + std::to_string(named.param.asked) + "of" +
               std::to_string(named.param.waiting);
    });

// The parameter is the value given to sd_blocking.
class NegativeCount : public Transfer, public ::testing::WithParamInterface<int>
{
};

TEST_P(NegativeCount, IsRefusedWithEinvalAndMovesNothing)
{
    sd_blocking = GetParam();
    // Waiting input makes a read that slips through visible, as fewer than 4 bytes would be left
    // afterwards.
    write_all(master_, "wait");
    ASSERT_TRUE(wait_pending(line_, 4));
    char buf[8] = {};
    const std::vector<std::pair<const char *, std::function<int()>>> calls = {
        {"sd_readn -1", [&buf] { return sd_readn(buf, -1); }},
        {"sd_readn INT_MIN", [&buf] { return sd_readn(buf, INT_MIN); }},
        {"sd_writen -1", [&buf] { return sd_writen(buf, -1); }},
        {"sd_writen INT_MIN", [&buf] { return sd_writen(buf, INT_MIN); }},
        {"sd_read -1", [] { return sd_read(-1); }},
    };
    StreamCapture err(2);
    for (const auto &call : calls) {
        errno = 0;
        EXPECT_EQ(call.second(), -1) << call.first;
        EXPECT_EQ(errno, EINVAL) << call.first;
    }
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(pending(line_), 4);
    write_all(line_, "#");
    EXPECT_EQ(read_through(master_, '#'), "#");
}

INSTANTIATE_TEST_SUITE_P(BothModes, NegativeCount, ::testing::Values(0, 1),
                         [](const auto &named) {
                             return std::string(named.param ? "Looping"
                                                            : "SingleCall");
                         });

} // namespace
