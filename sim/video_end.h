// Whether a video that has stopped delivering frames simply ended or was
// cut short or damaged, and which frame is the first one lost.
#pragma once

#include "avi_scan.h"

#include <string>

namespace huespot
{

// What the capture reported once the frames ended.
struct VideoEnd {
    long frames_read = 0;       // frames delivered
    double stated_frames = 0;   // CAP_PROP_FRAME_COUNT
    double fps = 0;             // CAP_PROP_FPS
    double last_frame_msec = 0; // CAP_PROP_POS_MSEC of the last frame
};

// Empty when the video simply ended; otherwise one line naming the first
// frame that could not be read ("frame 12 cannot be read, but the video
// states 30 frames"). An AVI is judged by its chunks (see avi_scan.h): its
// end is intact when every picture it holds was delivered, however many
// empty slots follow them. Other containers are judged by the stream's
// timing: the last frame's timestamp plus one frame period must reach the
// duration the stated frame count gives.
std::string video_early_end(const AviScan &scan, const VideoEnd &end);

} // namespace huespot
