/*
 * Sends the peer the x positions picked by the ranking, framed by marker characters, then looks
 * once for a reply. The indexes may come from an earlier frame, so they are checked against the
 * current keypoints before use.
 */
#include "target_link.h"

#include "uartlink.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the floats go on the wire in host order, which must be little-endian"
#endif

namespace huespot
{

namespace
{
const char asterisk[] = "*";
const char exclamation[] = "!";
} // namespace

void fill_target(const std::vector<cv::KeyPoint> &keypoints1,
                 const BlobRanking &ranking, TargetLink &link)
{
    // A stale index falls back to keypoint 0, which exists only because the caller has ruled out
    // an empty list.
    const int max =
        names_keypoint(ranking.max_index, keypoints1) ? ranking.max_index : 0;
    const float largest = keypoints1[max].pt.x;
    link.to_send[0] = largest;
    link.to_send[1] = names_keypoint(ranking.second_max_index, keypoints1)
                          ? keypoints1[ranking.second_max_index].pt.x
                          : largest;
}

void exchange_with_peer(const std::vector<cv::KeyPoint> &keypoints1,
                        const BlobRanking &ranking, TargetLink &link,
                        std::FILE *out)
{
    if (keypoints1.empty())
        return;
    fill_target(keypoints1, ranking, link);

    static_assert(sizeof link.to_send == 8 && sizeof link.received == 8,
                  "the wire carries two 4-byte floats each way");
    sd_write(asterisk);
    sd_write(asterisk);
    sd_writen(link.to_send, sizeof link.to_send);
    sd_write(exclamation);
    sd_write(exclamation);

    link.charsread = sd_readn(link.received, sizeof link.received);
    if (link.charsread == static_cast<int>(sizeof link.received)) {
        std::fprintf(out, "value1 = %.3f value2 = %.3f\n", link.received[0],
                     link.received[1]);
        return;
    }
    // Reached after a short or failed first read. With 5 bytes waiting, the first read takes them
    // and the next returns -1, ending the loop; received is only scratch space here.
    while (sd_readn(link.received, sizeof link.received) > 0) {
    }
}

} // namespace huespot
