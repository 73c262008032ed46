/*
 * Turns a BGR frame into an HSV mask, finds blobs in it, draws and prints them, then trades two
 * floats over the serial descriptor. Results stay in the object, so a later frame of the same size
 * can reuse the image buffers. Inputs come as arguments, so a step can also run alone.
 */
#include "bare_sequence.h"

#include "image_stages.h"
#include "uartlink.h"

#include <opencv2/imgproc.hpp>

#include <unistd.h>

namespace bench
{

// The detector is built once, outside every frame: the same parameters as
// the tracker's own.
BareSequence::BareSequence(std::FILE *console)
    : out(console), detector(huespot::create_blob_detector())
{
}

void BareSequence::threshold(const cv::Mat &frame,
                             const huespot::HsvThresholds &t)
{
    cv::cvtColor(frame, hsv, cv::COLOR_BGR2HSV, 0);
    // Both bounds are inclusive; a minimum above its maximum in any channel leaves the mask all
    // zero.
    cv::inRange(hsv, cv::Scalar(t.hue_min, t.sat_min, t.val_min, 0),
                cv::Scalar(t.hue_max, t.sat_max, t.val_max, 0), mask);
}

void BareSequence::detect(const cv::Mat &in)
{
    detector->detect(in, keypoints, cv::noArray());
}

void BareSequence::mark(const cv::Mat &frame,
                        const std::vector<cv::KeyPoint> &kps)
{
    cv::drawKeypoints(frame, kps, marked, cv::Scalar::all(-1),
                      cv::DrawMatchesFlags::DRAW_RICH_KEYPOINTS);
}

void BareSequence::report(const std::vector<cv::KeyPoint> &kps)
{
    for (const cv::KeyPoint &kp : kps)
        std::fprintf(out, "keypoints1 %d ,x %.3f, y %.3f, size %f \n",
                     static_cast<int>(kps.size()), kp.pt.x, kp.pt.y, kp.size);
}

void BareSequence::exchange(const std::vector<cv::KeyPoint> &kps)
{
    if (kps.empty())
        return;
    // Detector order, unsorted: a lone keypoint at x = 80 sends 80 twice.
    to_send[0] = kps.front().pt.x;
    to_send[1] = kps.back().pt.x;
    const int fd = sd_dev_fd;
    (void)!::write(fd, "*", 1);
    (void)!::write(fd, "*", 1);
    (void)!::write(fd, to_send, sizeof to_send);
    (void)!::write(fd, "!", 1);
    (void)!::write(fd, "!", 1);
    if (::read(fd, received, sizeof received) == sizeof received) {
        std::fprintf(out, "value1 = %.3f value2 = %.3f\n", received[0],
                     received[1]);
        return;
    }
    // A short reply is discarded with whatever follows it. The loop ends only when read() returns
    // 0 or fails, so an empty line must not block.
    while (::read(fd, received, sizeof received) > 0) {
    }
}

void BareSequence::frame(const cv::Mat &frame, const huespot::HsvThresholds &t)
{
    threshold(frame, t);
    detect(mask);
    mark(frame, keypoints);
    report(keypoints);
    exchange(keypoints);
}

} // namespace bench
