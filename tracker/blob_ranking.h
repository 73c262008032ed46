// Ranking of the blobs of a frame and the console report of each.
#pragma once

#include <opencv2/core/types.hpp>

#include <cstdio>
#include <vector>

namespace huespot
{

// Carried over from frame to frame; nothing here is reset between frames.
struct BlobRanking {
    int max_index = 0;        // keypoint taken as the largest blob
    int second_max_index = 0; // what max_index held before it last changed
    float x = 0;              // pt.x, pt.y and size of the keypoint
    float y = 0;              //   reported last
    float size = 0;
};

// Whether index names a keypoint of the current frame.
inline bool names_keypoint(int index, const std::vector<cv::KeyPoint> &kps)
{
    return index >= 0 && static_cast<size_t>(index) < kps.size();
}

// Walks keypoints1 in order, prints one line per keypoint to out, and moves
// max_index to a keypoint strictly larger than the one it names (the previous
// value going to second_max_index). A max_index held over from a frame with
// more blobs names no keypoint here and is beaten by the first one.
void rank_and_report(const std::vector<cv::KeyPoint> &keypoints1,
                     BlobRanking &ranking, std::FILE *out);

} // namespace huespot
