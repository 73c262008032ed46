// The exchange with the peer, against a pseudo-terminal playing the peer.
#include "target_link.h"

#include "blob_ranking.h"
#include "tracker_test_support.h"
#include "uartlink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace
{

using huespot::BlobRanking;
using huespot::exchange_with_peer;
using huespot::rank_and_report;
using huespot::TargetLink;
using huespot_test::bytes_of;
using huespot_test::CapturedOutput;
using Bytes = std::vector<unsigned char>;

// Copies the four bytes unchanged, so a test can choose a coordinate by its wire bytes; memcpy
// does this without the aliasing trouble of a pointer cast.
float float_from_bytes(const unsigned char (&b)[4])
{
    float f;
    std::memcpy(&f, b, sizeof f);
    return f;
}

// 17.5f, little-endian.
const Bytes kFrameWith17_5Twice = {0x2A, 0x2A, 0x00, 0x00, 0x8C, 0x41,
                                   0x00, 0x00, 0x8C, 0x41, 0x21, 0x21};

// Fixture for one exchange on a fresh pseudo-terminal. Each test gets a new object, so ranking
// starts with both indexes 0, and a test that skips rank_and_report sends the first keypoint's x
// in both places.
class Exchange : public huespot_test::PtyPeerTest
{
  protected:
    // Two blobs: the first smaller at x 17.5 (sizes as given).
    static std::vector<cv::KeyPoint> two_blobs(float size0, float size1)
    {
        return {cv::KeyPoint(17.5f, 30.0f, size0),
                cv::KeyPoint(60.25f, 90.0f, size1)};
    }

    BlobRanking ranking;
    TargetLink link;
    CapturedOutput out;
};

TEST_F(Exchange, SendsTheTargetFrameByteForByte)
{
    // Payload encodings full of the marker bytes: they go out unescaped.
    const unsigned char second_x[4] = {0x2A, 0x21, 0x2A, 0x42};
    // In little-endian order these bytes are a float of about 10.07, and second_x is about 42.53,
    // so both are ordinary coordinates.
    const unsigned char largest_x[4] = {0x21, 0x2A, 0x21, 0x41};
    const std::vector<cv::KeyPoint> kps = {
        cv::KeyPoint(float_from_bytes(second_x), 10.0f, 3.0f),
        cv::KeyPoint(float_from_bytes(largest_x), 20.0f, 9.0f)};
    // Set by hand to what the ranking would give for sizes 3 and 9. The largest is not keypoint 0,
    // so sending keypoints in list order would fail here.
    ranking.max_index = 1;
    ranking.second_max_index = 0;

    exchange_with_peer(kps, ranking, link, out.file());

    EXPECT_EQ(peer_receives(), (Bytes{0x2A, 0x2A, 0x21, 0x2A, 0x21, 0x41, 0x2A,
                                      0x21, 0x2A, 0x42, 0x21, 0x21}));
    EXPECT_EQ(out.text(), "");
}

TEST_F(Exchange, FirstFrameWithTheLargestFirstSendsItsXTwice)
{
    // Keypoint 0 is compared with itself and is not strictly larger, and 4 does not beat 9, so
    // both indexes stay 0.
    const std::vector<cv::KeyPoint> kps = two_blobs(9.0f, 4.0f);
    CapturedOutput report;
    rank_and_report(kps, ranking, report.file());

    exchange_with_peer(kps, ranking, link, out.file());

    EXPECT_EQ(peer_receives(), kFrameWith17_5Twice);
}

TEST_F(Exchange, SecondIndexNamingNoBlobSendsTheLargestXTwice)
{
    // max_index 2 held over from a frame with more blobs: the ranking moves
    // it to 0 and leaves second_max_index at 2, past this frame's two blobs.
    ranking.max_index = 2;
    // Keypoint 0 takes over because index 2 names nothing here, whatever its size; then 5 does not
    // beat 7, so the indexes change only once.
    const std::vector<cv::KeyPoint> kps = two_blobs(7.0f, 5.0f);
    CapturedOutput report;
    rank_and_report(kps, ranking, report.file());
    ASSERT_EQ(ranking.max_index, 0);
    ASSERT_EQ(ranking.second_max_index, 2);

    exchange_with_peer(kps, ranking, link, out.file());

    EXPECT_EQ(peer_receives(), kFrameWith17_5Twice);
}

TEST_F(Exchange, PrintsOneWaitingRecordAndLeavesTheNextQueued)
{
    const float first[2] = {1.5f, -2.25f};
    const float second[2] = {3.0f, 4.0f};
    Bytes sixteen = bytes_of(first);
    const Bytes more = bytes_of(second);
    sixteen.insert(sixteen.end(), more.begin(), more.end());
    peer_sends(sixteen);
    const std::vector<cv::KeyPoint> kps = two_blobs(9.0f, 4.0f);

    exchange_with_peer(kps, ranking, link, out.file());
    // Only 8 of the 16 queued bytes are taken: a whole record returns before the discarding loop,
    // which would otherwise swallow the second one.
    EXPECT_EQ(link.charsread, 8);
    EXPECT_EQ(out.text(), "value1 = 1.500 value2 = -2.250\n");

    // The next frame with a blob finds the other record waiting.
    exchange_with_peer(kps, ranking, link, out.file());
    EXPECT_EQ(out.text(), "value1 = 1.500 value2 = -2.250\n"
                          "value1 = 3.000 value2 = 4.000\n");

    exchange_with_peer(kps, ranking, link, out.file());
    // With the queue empty the read gives -1, and the console text stays as it was.
    EXPECT_EQ(link.charsread, -1);
    EXPECT_EQ(out.text(), "value1 = 1.500 value2 = -2.250\n"
                          "value1 = 3.000 value2 = 4.000\n");
    // Sending does not depend on replies: three exchanges give 36 bytes.
    EXPECT_EQ(peer_receives().size(), 3 * 12u);
}

TEST_F(Exchange, PartOfARecordIsDiscardedUnprinted)
{
    // The first four bytes are a complete 1.5f, yet a lone value must not be printed.
    peer_sends({0x00, 0x00, 0xC0, 0x3F, 0x7F});

    exchange_with_peer(two_blobs(9.0f, 4.0f), ranking, link, out.file());

    EXPECT_EQ(link.charsread, 5);
    EXPECT_EQ(out.text(), "");
    char left[8];
    errno = 0;
    // The test's own read finds the queue empty, which shows that the remainder was consumed and
    // cannot shift the start of a later record.
    EXPECT_EQ(sd_readn(left, sizeof left), -1);
    EXPECT_EQ(errno, EAGAIN);
}

TEST_F(Exchange, NothingWaitingPrintsNothing)
{
    exchange_with_peer(two_blobs(9.0f, 4.0f), ranking, link, out.file());

    EXPECT_EQ(link.charsread, -1);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(peer_receives().size(), 12u);
}

TEST_F(Exchange, FrameWithoutBlobsNeitherSendsNorReads)
{
    const float reply[2] = {1.0f, 2.0f};
    peer_sends(bytes_of(reply));
    // A read into the 8-byte buffer cannot return 42, so finding it afterwards shows that
    // charsread was never assigned.
    link.charsread = 42;

    exchange_with_peer({}, ranking, link, out.file());

    EXPECT_EQ(peer_receives(), Bytes{});
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(link.charsread, 42);
    float still_waiting[2];
    // All 8 bytes are still there, so the early return came before both the read and the
    // discarding loop.
    EXPECT_EQ(sd_readn(still_waiting, sizeof still_waiting), 8);
    EXPECT_EQ(still_waiting[0], 1.0f);
    EXPECT_EQ(still_waiting[1], 2.0f);
}

} // namespace
