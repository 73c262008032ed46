/*
 * Turns the counts and timing left at the end of a video into a verdict, using the chunk scan for
 * an AVI and the stated length otherwise. Frames are numbered from 0, so a count of good frames is
 * also the index of the first lost one.
 */
#include "video_end.h"

#include <algorithm>
#include <cmath>

namespace huespot
{

namespace
{

std::string frame(long n) { return "frame " + std::to_string(n); }

std::string frames(long n)
{
    return std::to_string(n) + (n == 1 ? " frame" : " frames");
}

std::string cut_short(long first_lost, long stated)
{
    if (stated <= first_lost)
        return frame(first_lost) + " cannot be read: the video is cut short";
    return frame(first_lost) + " cannot be read, but the video states " +
           frames(stated);
}

std::string judge_by_chunks(const AviScan &scan, long read, long stated)
{
    switch (scan.end) {
    case AviScan::End::whole:
        if (read >= scan.pictures)
            return "";
        return frame(read) + " cannot be read, but the video holds " +
               frames(scan.pictures);
    case AviScan::End::cut:
        // The smaller count wins: 12 frames read but 10 pictures found names frame 10.
        return cut_short(std::min(read, scan.pictures), stated);
    case AviScan::End::damaged:
        if (read < scan.pictures)
            return cut_short(read, stated);
        return frame(scan.pictures) +
               " cannot be read: its chunk header in the video is damaged";
    }
    return "";
}

bool timing_reaches_the_end(const VideoEnd &end, long stated)
{
    // Written as a negation so that a NaN rate is refused too.
    if (!(end.fps > 0) || end.frames_read == 0 ||
        !std::isfinite(end.last_frame_msec))
        return false;
    const double period = 1000.0 / end.fps;
    // Half a period absorbs rounding: at 25 fps and 30 stated frames, the last frame must start by
    // 1140 ms or later.
    return end.last_frame_msec + period >=
           static_cast<double>(stated) * period - period / 2;
}

} // namespace

std::string video_early_end(const AviScan &scan, const VideoEnd &end)
{
    const long stated =
        std::isfinite(end.stated_frames) && end.stated_frames > 0
            ? static_cast<long>(end.stated_frames)
            : 0;
    if (scan.avi)
        return judge_by_chunks(scan, end.frames_read, stated);
    if (stated <= end.frames_read || timing_reaches_the_end(end, stated))
        return "";
    return cut_short(end.frames_read, stated);
}

} // namespace huespot
