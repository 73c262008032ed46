// The exchange's calls on the serial module, against a scripted stand-in for
// the module: the order of the transfers, and a discard that goes on while
// reads return bytes. The functions below are the module functions the
// exchange calls, so the linker takes nothing from the module's archive.
#include "target_link.h"

#include "blob_ranking.h"
#include "tracker_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace
{

struct Transfer {
    char kind; // 'w' write, 'r' read
    std::string bytes;
    int count;
};

std::vector<Transfer> calls;
// What each coming read returns: a byte count moved from replies, or -1.
std::deque<int> read_results;
std::string replies;

} // namespace

extern "C" int sd_writen(const void *buf, int count)
{
    calls.push_back(
        {'w', std::string(static_cast<const char *>(buf), count), count});
    return count;
}

extern "C" int sd_write(const char *str)
{
    return sd_writen(str, static_cast<int>(std::strlen(str)));
}

extern "C" int sd_readn(void *buf, int count)
{
    calls.push_back({'r', "", count});
    if (read_results.empty() || calls.size() > 100) {
        errno = EAGAIN;
        return -1;
    }
    const int n = read_results.front();
    read_results.pop_front();
    if (n > 0) {
        std::memcpy(buf, replies.data(), n);
        replies.erase(0, n);
    } else if (n < 0) {
        errno = EAGAIN;
    }
    return n;
}

namespace
{

using huespot::BlobRanking;
using huespot::exchange_with_peer;
using huespot::TargetLink;
using huespot_test::bytes_of;
using huespot_test::CapturedOutput;

class ExchangeCalls : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        calls.clear();
        read_results.clear();
        replies.clear();
    }

    void peer_replies(const float (&values)[2])
    {
        const std::vector<unsigned char> b = bytes_of(values);
        replies.append(b.begin(), b.end());
    }

    std::vector<cv::KeyPoint> kps = {cv::KeyPoint(17.5f, 3.0f, 9.0f)};
    BlobRanking ranking;
    TargetLink link;
    CapturedOutput out;
};

TEST_F(ExchangeCalls, FiveTransfersOutThenOneRead)
{
    read_results = {8};
    const float reply[2] = {0.5f, 8.0f};
    peer_replies(reply);

    exchange_with_peer(kps, ranking, link, out.file());

    const std::string x(reinterpret_cast<const char *>(link.to_send), 8);
    ASSERT_EQ(calls.size(), 6u);
    const char *const sent[] = {"*", "*", nullptr, "!", "!"};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(calls[i].kind, 'w') << i;
        EXPECT_EQ(calls[i].bytes, sent[i] ? sent[i] : x) << i;
    }
    EXPECT_EQ(link.to_send[0], 17.5f);
    EXPECT_EQ(link.to_send[1], 17.5f);
    EXPECT_EQ(calls[5].kind, 'r');
    EXPECT_EQ(calls[5].count, 8);
    EXPECT_EQ(out.text(), "value1 = 0.500 value2 = 8.000\n");
}

TEST_F(ExchangeCalls, DiscardReadsOnWhileBytesComeAndPrintsNone)
{
    // A short first read; then bytes keep arriving during the discard, whole
    // records among them, until a read finds nothing.
    read_results = {3, 8, 5, 8, -1};
    replies = std::string(3 + 8 + 5 + 8, '\x41');

    exchange_with_peer(kps, ranking, link, out.file());

    EXPECT_EQ(calls.size(), 5u + 5u);
    EXPECT_TRUE(read_results.empty());
    EXPECT_EQ(link.charsread, 3);
    EXPECT_EQ(out.text(), "");
}

TEST_F(ExchangeCalls, DiscardEndsAtAReadOfNothing)
{
    // A read returning 0 (a hung-up line) ends the discard like -1.
    read_results = {2, 0, 8};
    replies = std::string(10, '\x41');

    exchange_with_peer(kps, ranking, link, out.file());

    EXPECT_EQ(calls.size(), 5u + 2u);
    EXPECT_EQ(out.text(), "");
}

TEST_F(ExchangeCalls, NothingWaitingMakesTwoReads)
{
    exchange_with_peer(kps, ranking, link, out.file());

    EXPECT_EQ(calls.size(), 5u + 2u);
    EXPECT_EQ(link.charsread, -1);
    EXPECT_EQ(out.text(), "");
}

} // namespace
