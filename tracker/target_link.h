// The exchange with the link peer: one target frame out per frame that has
// blobs, one look for a waiting reply record.
//
// Target frame, 12 bytes: '*' '*', x of the largest blob, x of the previously
// largest blob (float32 little-endian each), '!' '!'.
// Reply record, 8 bytes: value1, value2 (float32 little-endian each).
#pragma once

#include "blob_ranking.h"

#include <opencv2/core/types.hpp>

#include <cstdio>
#include <vector>

namespace huespot
{

struct TargetLink {
    float to_send[2] = {0, 0};  // x of the largest, previously largest blob
    float received[2] = {0, 0}; // value1, value2 of the last reply read
    int charsread = 0;          // result of the exchange's first read
};

// Fills to_send from the ranked keypoints (at least one). A second_max_index
// that names no keypoint of this frame sends the largest blob's x in both
// places.
void fill_target(const std::vector<cv::KeyPoint> &keypoints1,
                 const BlobRanking &ranking, TargetLink &link);

// With at least one keypoint: sends the target frame on the open serial port,
// then reads once without waiting; prints a whole waiting reply record to out
// as "value1 = ... value2 = ...", otherwise discards what is waiting. Write
// and read failures are not reported: the next frame simply tries again.
void exchange_with_peer(const std::vector<cv::KeyPoint> &keypoints1,
                        const BlobRanking &ranking, TargetLink &link,
                        std::FILE *out);

} // namespace huespot
