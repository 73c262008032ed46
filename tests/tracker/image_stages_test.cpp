// The image stages of one frame on synthetic frames with known disks, run
// through process_frame with a pseudo-terminal as the serial port.
#include "image_stages.h"

#include "temp_dir.h"
#include "tracker_app.h"
#include "tracker_test_support.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using huespot::FramePipeline;
using huespot::HsvThresholds;
using huespot::process_frame;
using huespot_test::CapturedOutput;
using huespot_test::lines_of;

struct Disk {
    cv::Point centre;
    int radius;
};

// BGR colours: hue 159 (inside the default 152..179, full saturation and
// value) and pure red, hue 0.
const cv::Scalar kMagenta(180, 0, 255);
const cv::Scalar kRed(0, 0, 255);

cv::Mat draw_disks(cv::Size size, const std::vector<Disk> &disks,
                   const cv::Scalar &colour, int type = CV_8UC3)
{
    cv::Mat image(size, type, cv::Scalar::all(0));
    for (const Disk &d : disks)
        cv::circle(image, d.centre, d.radius, colour, cv::FILLED, cv::LINE_8);
    return image;
}

// Writes the frame as a PNG and reads it back, as a PNG sequence would
// deliver it to the capture.
cv::Mat through_png(const cv::Mat &frame)
{
    const test_support::TempDir dir("huespot-stages");
    const std::string path = dir.path() + "/frame_000.png";
    EXPECT_TRUE(cv::imwrite(path, frame));
    cv::Mat back = cv::imread(path, cv::IMREAD_COLOR);
    EXPECT_FALSE(back.empty());
    return back;
}

class ImageStages : public huespot_test::PtyPeerTest
{
  protected:
    void run(const cv::Mat &frame) { process_frame(p, frame, t, out.file()); }

    // Each disk found once, at its centre, with its diameter as size.
    void expect_blobs_at(const std::vector<Disk> &disks)
    {
        ASSERT_EQ(p.keypoints1.size(), disks.size());
        for (const Disk &d : disks) {
            int found = 0;
            for (const cv::KeyPoint &kp : p.keypoints1) {
                if (std::hypot(kp.pt.x - d.centre.x, kp.pt.y - d.centre.y) >
                    0.5)
                    continue;
                found++;
                EXPECT_NEAR(kp.size, 2.0 * d.radius, 2.0)
                    << "disk at " << d.centre;
            }
            EXPECT_EQ(found, 1) << "disk at " << d.centre;
        }
    }

    FramePipeline p;
    HsvThresholds t;
    CapturedOutput out;
};

TEST_F(ImageStages, FindsDisksAtTheirCentresWithTheirSizes)
{
    const std::vector<Disk> disks = {
        {{35, 40}, 12}, {{100, 30}, 8}, {{80, 95}, 5}};
    const cv::Mat frame = through_png(draw_disks({160, 120}, disks, kMagenta));

    run(frame);

    // The mask is exactly the disks' pixels.
    const cv::Mat expected_mask =
        draw_disks({160, 120}, disks, cv::Scalar(255), CV_8UC1);
    EXPECT_EQ(cv::countNonZero(p.mask != expected_mask), 0);
    expect_blobs_at(disks);

    const std::vector<std::string> lines = lines_of(out.text());
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string &line : lines)
        EXPECT_EQ(line.rfind("keypoints1 3 ,x ", 0), 0u) << line;

    // The target frame leads with the largest disk's x.
    const std::vector<unsigned char> sent = peer_receives();
    ASSERT_EQ(sent.size(), 12u);
    float largest_x;
    std::memcpy(&largest_x, &sent[2], sizeof largest_x);
    EXPECT_NEAR(largest_x, 35.0, 0.5);

    ASSERT_EQ(p.marked.size(), frame.size());
    cv::Mat drawn;
    cv::absdiff(p.marked, frame, drawn);
    EXPECT_GT(cv::countNonZero(drawn.reshape(1)), 0) << "no blob drawn";
}

TEST_F(ImageStages, PureRedIsOutsideTheDefaultRange)
{
    const cv::Mat frame =
        through_png(draw_disks({160, 120}, {{{80, 60}, 15}}, kRed));

    run(frame);

    EXPECT_EQ(cv::countNonZero(p.mask), 0);
    EXPECT_TRUE(p.keypoints1.empty());
    EXPECT_EQ(out.text(), "");
    EXPECT_TRUE(peer_receives().empty());
    cv::Mat drawn;
    cv::absdiff(p.marked, frame, drawn);
    EXPECT_EQ(cv::countNonZero(drawn.reshape(1)), 0);

    // The same disk is a blob once the hue range covers red.
    t.hue_min = 0;
    t.hue_max = 10;
    run(frame);
    expect_blobs_at({{{80, 60}, 15}});
}

TEST(Threshold, KeepsExactlyThePixelsWithinEveryBoundBothEndsIncluded)
{
    // A spread of colours; the bounds differ per channel so that a channel
    // mixed up with another or an end left out shows.
    cv::Mat frame(256, 256, CV_8UC3);
    for (int r = 0; r < frame.rows; r++)
        for (int c = 0; c < frame.cols; c++)
            frame.at<cv::Vec3b>(r, c) =
                cv::Vec3b(static_cast<uchar>(c),
                          static_cast<uchar>((5 * c + 3 * r) % 256),
                          static_cast<uchar>(r));
    // Hue 120..160, saturation 90..200, value 110..230.
    const HsvThresholds t{120, 160, 90, 200, 110, 230};
    cv::Mat hsv_of_frame;
    cv::cvtColor(frame, hsv_of_frame, cv::COLOR_BGR2HSV);

    cv::Mat hsv, mask;
    huespot::threshold_hsv(frame, t, hsv, mask);

    ASSERT_EQ(mask.type(), CV_8UC1);
    ASSERT_EQ(mask.size(), frame.size());
    const int lows[3] = {t.hue_min, t.sat_min, t.val_min};
    const int highs[3] = {t.hue_max, t.sat_max, t.val_max};
    int inside = 0, on_a_bound = 0, mismatches = 0;
    for (int r = 0; r < frame.rows; r++)
        for (int c = 0; c < frame.cols; c++) {
            const cv::Vec3b px = hsv_of_frame.at<cv::Vec3b>(r, c);
            bool in = true, bound = false;
            for (int ch = 0; ch < 3; ch++) {
                in = in && px[ch] >= lows[ch] && px[ch] <= highs[ch];
                bound = bound || px[ch] == lows[ch] || px[ch] == highs[ch];
            }
            inside += in;
            on_a_bound += in && bound;
            mismatches += mask.at<uchar>(r, c) != (in ? 255 : 0);
        }
    EXPECT_EQ(mismatches, 0);
    // The frame really has pixels inside, and inside on a bound.
    EXPECT_GT(inside, 100);
    EXPECT_GT(on_a_bound, 10);
}

TEST_F(ImageStages, HueMinAboveHueMaxGivesAnAllBlackMask)
{
    // Every hue of the scale across the columns, full saturation and value.
    cv::Mat hsv(120, 180, CV_8UC3);
    for (int col = 0; col < hsv.cols; col++)
        hsv.col(col).setTo(cv::Scalar(col, 255, 255));
    cv::Mat frame;
    cv::cvtColor(hsv, frame, cv::COLOR_HSV2BGR);

    t.hue_min = 170;
    t.hue_max = 179;
    huespot::threshold_hsv(frame, t, p.hsv, p.mask);
    ASSERT_GT(cv::countNonZero(p.mask), 0);

    t.hue_min = 179;
    t.hue_max = 170;
    run(frame);
    EXPECT_EQ(cv::countNonZero(p.mask), 0);
    EXPECT_TRUE(p.keypoints1.empty());
    EXPECT_EQ(out.text(), "");
}

TEST_F(ImageStages, DotsBelowTheMinimumAreaAreNoBlobs)
{
    const std::vector<Disk> dots = {
        {{20, 20}, 1}, {{80, 20}, 2}, {{140, 20}, 3}, {{50, 90}, 2}};
    run(through_png(draw_disks({160, 120}, dots, kMagenta)));

    EXPECT_GT(cv::countNonZero(p.mask), 0);
    EXPECT_TRUE(p.keypoints1.empty());
    EXPECT_EQ(out.text(), "");

    // A disk a little above the minimum area is found.
    run(through_png(draw_disks({160, 120}, {{{110, 90}, 5}}, kMagenta)));
    expect_blobs_at({{{110, 90}, 5}});
}

TEST_F(ImageStages, OtherFrameSizesWorkInTheirOwnPixels)
{
    const std::vector<Disk> disks = {{{250, 190}, 15}, {{70, 60}, 9}};
    run(through_png(draw_disks({320, 240}, disks, kMagenta)));

    EXPECT_EQ(p.mask.size(), cv::Size(320, 240));
    expect_blobs_at(disks);
    const std::vector<unsigned char> sent = peer_receives();
    ASSERT_EQ(sent.size(), 12u);
    float largest_x;
    std::memcpy(&largest_x, &sent[2], sizeof largest_x);
    EXPECT_NEAR(largest_x, 250.0, 0.5);
}

} // namespace
