// Per-frame image stages: colour threshold, blob detection, marking.
#pragma once

#include "tracker_settings.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <vector>

namespace huespot
{

// The detector tuned for the white blobs of a threshold mask.
cv::SimpleBlobDetector::Params blob_detector_params();
cv::Ptr<cv::SimpleBlobDetector> create_blob_detector();

// Converts a BGR frame to HSV into hsv and writes mask: 255 where all three
// channels lie within the thresholds (both ends included), 0 elsewhere.
void threshold_hsv(const cv::Mat &frame, const HsvThresholds &thresholds,
                   cv::Mat &hsv, cv::Mat &mask);

// Replaces keypoints with the blobs found in mask.
void detect_blobs(cv::Feature2D &detector, const cv::Mat &mask,
                  std::vector<cv::KeyPoint> &keypoints);

// Rebuilds marked from frame with every keypoint drawn as a circle of its
// size, each in a colour of its own.
void mark_blobs(const cv::Mat &frame,
                const std::vector<cv::KeyPoint> &keypoints, cv::Mat &marked);

} // namespace huespot
