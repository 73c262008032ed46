/*
 * Turns a colour frame into a black and white mask, finds the mask's blobs as keypoints and draws
 * them on a copy of the frame. The stages share no state: each one's output is passed to the next
 * by the caller.
 */
#include "image_stages.h"

#include <opencv2/imgproc.hpp>

namespace huespot
{

cv::SimpleBlobDetector::Params blob_detector_params()
{
    cv::SimpleBlobDetector::Params params;
    params.minDistBetweenBlobs = 40.0f;
    params.filterByInertia = false;
    params.filterByConvexity = false;
    // The mask's blobs are white; the default colour filter looks for dark.
    params.filterByColor = false;
    params.filterByCircularity = false;
    params.filterByArea = true;
    // In square pixels: a disk of radius 3 covers about 28 and is dropped, one of radius 5 about
    // 78 and is kept.
    params.minArea = 35.0f;
    params.maxArea = 100000.0f;
    return params;
}

cv::Ptr<cv::SimpleBlobDetector> create_blob_detector()
{
    return cv::SimpleBlobDetector::create(blob_detector_params());
}

void threshold_hsv(const cv::Mat &frame, const HsvThresholds &t, cv::Mat &hsv,
                   cv::Mat &mask)
{
    cv::cvtColor(frame, hsv, cv::COLOR_BGR2HSV, 0);
    const cv::Scalar lower(t.hue_min, t.sat_min, t.val_min, 0);
    const cv::Scalar upper(t.hue_max, t.sat_max, t.val_max, 0);
    // A lower bound above its upper one matches no pixel, so the mask is all 0.
    cv::inRange(hsv, lower, upper, mask);
}

void detect_blobs(cv::Feature2D &detector, const cv::Mat &mask,
                  std::vector<cv::KeyPoint> &keypoints)
{
    detector.detect(mask, keypoints, cv::noArray());
}

void mark_blobs(const cv::Mat &frame,
                const std::vector<cv::KeyPoint> &keypoints, cv::Mat &marked)
{
    cv::drawKeypoints(frame, keypoints, marked, cv::Scalar::all(-1),
                      cv::DrawMatchesFlags::DRAW_RICH_KEYPOINTS);
}

} // namespace huespot
