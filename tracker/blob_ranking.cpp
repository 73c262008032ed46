/*
 * Picks the blob to follow by one pass over a frame's keypoints, starting from the index held
 * since the previous frame.
 */
#include "blob_ranking.h"

namespace huespot
{

void rank_and_report(const std::vector<cv::KeyPoint> &keypoints1,
                     BlobRanking &ranking, std::FILE *out)
{
    const int count = static_cast<int>(keypoints1.size());
    for (size_t i = 0; i < keypoints1.size(); i++) {
        const cv::KeyPoint &kp = keypoints1[i];
        ranking.x = kp.pt.x;
        ranking.y = kp.pt.y;
        ranking.size = kp.size;

        const bool held_is_blob = names_keypoint(ranking.max_index, keypoints1);
        if (!held_is_blob ||
            keypoints1[ranking.max_index].size < ranking.size) {
            // The old index moves down before being overwritten. From index 0, sizes 5, 9, 7 end
            // with max 1 and second 0.
            ranking.second_max_index = ranking.max_index;
            ranking.max_index = static_cast<int>(i);
        }
        std::fprintf(out, "keypoints1 %d ,x %.3f, y %.3f, size %f \n", count,
                     ranking.x, ranking.y, ranking.size);
    }
}

} // namespace huespot
