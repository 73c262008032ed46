// The library and system calls that the tracker's per-frame stages must
// make, written out one after the other with state of their own: the
// baseline that the stages are measured against.
#pragma once

#include "tracker_settings.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <cstdio>
#include <vector>

namespace bench
{

struct BareSequence {
    explicit BareSequence(std::FILE *console);

    std::FILE *out;
    cv::Ptr<cv::SimpleBlobDetector> detector;
    cv::Mat hsv;
    cv::Mat mask;
    cv::Mat marked;
    std::vector<cv::KeyPoint> keypoints;
    float to_send[2] = {0, 0};
    float received[2] = {0, 0};

    // cvtColor and inRange into hsv and mask.
    void threshold(const cv::Mat &frame, const huespot::HsvThresholds &t);
    // The detector's detect on in, into keypoints.
    void detect(const cv::Mat &in);
    // drawKeypoints of kps onto a copy of frame, into marked.
    void mark(const cv::Mat &frame, const std::vector<cv::KeyPoint> &kps);
    // One console line per keypoint.
    void report(const std::vector<cv::KeyPoint> &kps);
    // With keypoints: the five write()s of a target frame on the serial
    // module's descriptor, then the read()s, as the exchange makes them.
    void exchange(const std::vector<cv::KeyPoint> &kps);
    // All of the above, for one captured frame.
    void frame(const cv::Mat &frame, const huespot::HsvThresholds &t);
};

} // namespace bench
