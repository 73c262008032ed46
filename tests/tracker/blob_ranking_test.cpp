// Ranking of a frame's blobs and the one-line-per-blob report.
#include "blob_ranking.h"

#include "tracker_test_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{

using huespot::BlobRanking;
using huespot::rank_and_report;
using huespot_test::CapturedOutput;
using huespot_test::keypoints_sized;
using huespot_test::lines_of;

// The held indices are the ranking's state before the first frame, the last two fields what is
// expected after the last one. Each frame needs at least one size, since the test body takes
// back() of its keypoints.
struct RankingCase {
    const char *name;
    int held_max;
    int held_second;
    std::vector<std::vector<float>> frames; // sizes, in index order
    int max_index;
    int second_max_index;
};

// gtest finds this through the argument's namespace and shows a failing case by its name instead
// of its raw bytes.
std::ostream &operator<<(std::ostream &os, const RankingCase &c)
{
    return os << c.name;
}

class RankingTable : public ::testing::TestWithParam<RankingCase>
{
};

TEST_P(RankingTable, IndicesAfterTheFrames)
{
    const RankingCase &c = GetParam();
    // One ranking serves all frames of a case without a reset, so the indices one frame leaves are
    // where the next one starts.
    BlobRanking ranking;
    ranking.max_index = c.held_max;
    ranking.second_max_index = c.held_second;
    CapturedOutput out;

    for (const std::vector<float> &sizes : c.frames) {
        const std::vector<cv::KeyPoint> kps = keypoints_sized(sizes);
        rank_and_report(kps, ranking, out.file());
        // The last reported values are those of the frame's last keypoint.
        EXPECT_EQ(ranking.x, kps.back().pt.x);
        EXPECT_EQ(ranking.y, kps.back().pt.y);
        EXPECT_EQ(ranking.size, kps.back().size);
    }

    EXPECT_EQ(ranking.max_index, c.max_index);
    EXPECT_EQ(ranking.second_max_index, c.second_max_index);
    size_t keypoints_reported = 0;
    for (const std::vector<float> &sizes : c.frames)
        keypoints_reported += sizes.size();
    EXPECT_EQ(lines_of(out.text()).size(), keypoints_reported);
}

// second_max_index is the index that max_index last gave up, not that of the second largest size:
// for 4, 9, 6 the 9 displaces index 0, so 0 is expected although the 6 at index 2 is larger than
// the 4. In the two-frame case 3, 8 leaves 1 and 0; then the 10 at index 0 beats the 6 at the held
// index 1, giving 0 and 1.
INSTANTIATE_TEST_SUITE_P(
    Examples, RankingTable,
    ::testing::Values(
        RankingCase{"first_frame_4_9_6", 0, 0, {{4, 9, 6}}, 1, 0},
        RankingCase{"single_keypoint", 0, 0, {{5}}, 0, 0},
        // The size 3 at the held index loses to 10; 8 never beats 10.
        RankingCase{"held_2_with_10_5_3_8", 2, 1, {{10, 5, 3, 8}}, 0, 2},
        RankingCase{"tie_7_7", 0, 0, {{7, 7}}, 0, 0},
        RankingCase{"tie_keeps_held_9_5_9", 2, 1, {{9, 5, 9}}, 2, 1},
        RankingCase{"tie_lowest_on_fresh_walk_5_9_9", 0, 0, {{5, 9, 9}}, 1, 0},
        RankingCase{"carries_over_two_frames", 0, 0, {{3, 8}, {10, 6}}, 0, 1},
        // A held max_index past the end names no blob: the first keypoint
        // beats it and the old index goes to second_max_index.
        RankingCase{
            "held_max_out_of_range_first_largest", 2, 0, {{7, 5}}, 0, 2},
        RankingCase{"held_max_out_of_range_then_larger", 2, 0, {{5, 7}}, 1, 0}),
    [](const ::testing::TestParamInfo<RankingCase> &param_info) {
        // This becomes part of the test's name, so case names must be unique and hold only
        // letters, digits and underscores.
        return std::string(param_info.param.name);
    });

TEST(BlobRanking, ReportsEveryKeypointWithTheFrameCount)
{
    // The values are exact in binary, so the printed decimals involve no rounding. The largest
    // blob stands in the middle, which shows that the lines follow index order and not size.
    const std::vector<cv::KeyPoint> kps = {
        cv::KeyPoint(12.5f, 7.25f, 9.0f),
        cv::KeyPoint(100.125f, 0.5f, 30.75f),
        cv::KeyPoint(3.0f, 119.0f, 4.5f),
    };
    BlobRanking ranking;
    CapturedOutput out;

    rank_and_report(kps, ranking, out.file());

    EXPECT_EQ(out.text(), "keypoints1 3 ,x 12.500, y 7.250, size 9.000000 \n"
                          "keypoints1 3 ,x 100.125, y 0.500, size 30.750000 \n"
                          "keypoints1 3 ,x 3.000, y 119.000, size 4.500000 \n");
}

TEST(BlobRanking, FrameWithoutKeypointsPrintsAndChangesNothing)
{
    // The values are distinct and non-zero, so a reset to zero or a swap of two fields would show.
    BlobRanking ranking;
    ranking.max_index = 1;
    ranking.second_max_index = 2;
    ranking.x = 4.5f;
    ranking.y = 6.25f;
    ranking.size = 11.0f;
    CapturedOutput out;

    rank_and_report({}, ranking, out.file());

    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(ranking.max_index, 1);
    EXPECT_EQ(ranking.second_max_index, 2);
    EXPECT_EQ(ranking.x, 4.5f);
    EXPECT_EQ(ranking.y, 6.25f);
    EXPECT_EQ(ranking.size, 11.0f);
}

} // namespace
