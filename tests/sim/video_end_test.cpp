// The judgement of a video's end from what the capture reported and what
// an AVI's chunks say: the timing rule for other containers, and which
// frame each verdict names.
#include "video_end.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using End = huespot::AviScan::End;

// Feeds video_early_end() hand-made values, so no video file is needed, and compares the whole
// message, where "" means the video ended properly. The first table passes an empty AviScan, which
// leaves the verdict to the timing; the second fills the scan in and holds the timing fixed.
TEST(VideoEnd, OtherContainersAreJudgedByTheStreamsTiming)
{
    struct Case {
        const char *name;
        huespot::VideoEnd end;
        const char *says;
    };
    const double nan = std::nan("");
    // The values are frames read, frames stated, frame rate and last timestamp in milliseconds. At
    // 25 frames a second a period is 40 ms, so the last of 30 frames starts at 29 * 40 = 1160. A
    // timestamp of 1140 is half a period early and passes; 1120 is a whole period early and is
    // reported.
    const Case cases[] = {
        {"every stated frame", {30, 30, 25, 1160}, ""},
        {"more than stated", {31, 30, 25, 1200}, ""},
        {"variable rate reaching the duration", {12, 30, 25, 1160}, ""},
        {"last frame half a period early", {12, 30, 25, 1140}, ""},
        {"one frame short",
         {29, 30, 25, 1120},
         "frame 29 cannot be read, but the video states 30 frames"},
        {"cut inside",
         {12, 30, 25, 440},
         "frame 12 cannot be read, but the video states 30 frames"},
        {"no frame at all",
         {0, 1, 25, 0},
         "frame 0 cannot be read, but the video states 1 frame"},
        {"timestamps missing",
         {12, 30, 25, nan},
         "frame 12 cannot be read, but the video states 30 frames"},
        {"no frame rate",
         {12, 30, 0, 1160},
         "frame 12 cannot be read, but the video states 30 frames"},
        {"no stated count", {12, nan, 25, 440}, ""},
        {"stated count zero", {12, 0, 25, 440}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(huespot::video_early_end(huespot::AviScan{}, c.end), c.says)
            << c.name;
}

TEST(VideoEnd, AnAviIsJudgedByItsChunksWhateverTheTimingSays)
{
    struct Case {
        const char *name;
        huespot::AviScan scan;
        long frames_read;
        const char *says;
    };
    // Frames count from 0, so 12 intact pictures make frame 12 the first bad one. Where a frame is
    // named, it is the lower of the scan's count and the frames read: 12 and 29 give frame 12, 12
    // and 5 give frame 5.
    const Case cases[] = {
        {"whole, all delivered", {true, End::whole, 30}, 30, ""},
        {"whole, a picture not decoded",
         {true, End::whole, 30},
         20,
         "frame 20 cannot be read, but the video holds 30 frames"},
        {"cut after the delivered ones",
         {true, End::cut, 12},
         12,
         "frame 12 cannot be read, but the video states 50 frames"},
        {"cut inside a picture delivered in part",
         {true, End::cut, 12},
         13,
         "frame 12 cannot be read, but the video states 50 frames"},
        {"cut, stating no more",
         {true, End::cut, 50},
         50,
         "frame 50 cannot be read: the video is cut short"},
        {"damaged, later ones delivered",
         {true, End::damaged, 12},
         29,
         "frame 12 cannot be read: its chunk header in the video is damaged"},
        {"damaged after an undecodable picture",
         {true, End::damaged, 12},
         5,
         "frame 5 cannot be read, but the video states 50 frames"},
    };
    for (const Case &c : cases) {
        // Timestamps that reach the stated end change nothing.
        const huespot::VideoEnd end{c.frames_read, 50, 25, 1960};
        // 1960 is 49 * 40, the start of the last of 50 frames, so timing alone would accept each
        // row.
        EXPECT_EQ(huespot::video_early_end(c.scan, end), c.says) << c.name;
    }
}

} // namespace
