/*
 * Draws test images in memory and can save a run of them as numbered PNG files. Both frame makers
 * fill a background, then paint disks whose diameter depends on the frame width alone. Each frame
 * is computed from its arguments, with no state kept between calls, so a sequence can be repeated
 * exactly.
 */
#include "synthetic_frames.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace bench
{

namespace
{
// Hue 161 of OpenCV's 0..179 scale, full saturation and value: inside the
// tracker's default range 152..179.
const cv::Scalar kDiskBgr(160, 0, 255);
// Value 30, below the default lower value bound 79.
const cv::Scalar kBackgroundBgr(30, 30, 30);

void draw_disk(cv::Mat &frame, cv::Point centre, int diameter)
{
    cv::circle(frame, centre, diameter / 2, kDiskBgr, cv::FILLED, cv::LINE_8);
}
} // namespace

int disk_diameter(cv::Size size) { return std::max(10, size.width / 16); }

cv::Mat disks_frame(cv::Size size, int disks)
{
    cv::Mat frame(size, CV_8UC3, kBackgroundBgr);
    if (disks <= 0)
        return frame;
    const double aspect = static_cast<double>(size.width) / size.height;
    // Columns follow the aspect ratio so that cells come out nearly square. 12 disks at 160x120
    // give sqrt(16) = 4 columns, 3 rows and cells of 40x40, with the first centre at (20, 20).
    const int cols = static_cast<int>(std::ceil(std::sqrt(disks * aspect)));
    const int rows = (disks + cols - 1) / cols;
    const double cell_w = static_cast<double>(size.width) / cols;
    const double cell_h = static_cast<double>(size.height) / rows;
    for (int i = 0; i < disks; i++) {
        const cv::Point centre(static_cast<int>((i % cols + 0.5) * cell_w),
                               static_cast<int>((i / cols + 0.5) * cell_h));
        draw_disk(frame, centre, disk_diameter(size));
    }
    return frame;
}

cv::Mat sweep_frame(cv::Size size, int k)
{
    cv::Mat frame(size, CV_8UC3, kBackgroundBgr);
    const int d = disk_diameter(size);
    const int travel = size.width - 2 * d;
    // A triangle wave over 2 * travel pixels, 3 per frame; it needs a width above two diameters.
    // At width 160, d is 10 and travel 140: k = 50 gives step 150, past the turn, so x = 10 + 280
    // - 150 = 140.
    const int step = (k * 3) % (2 * travel);
    const int x = d + (step < travel ? step : 2 * travel - step);
    draw_disk(frame, cv::Point(x, size.height / 2), d);
    return frame;
}

std::string write_sweep_sequence(const std::string &dir, cv::Size size,
                                 int frames)
{
    char name[32];
    for (int k = 0; k < frames; k++) {
        std::snprintf(name, sizeof name, "/frame_%05d.png", k);
        if (!cv::imwrite(dir + name, sweep_frame(size, k)))
            CV_Error(cv::Error::StsError, "cannot write " + dir + name);
    }
    // The pattern goes back unformatted, its %05d left for the reader to fill in.
    return dir + "/frame_%05d.png";
}

std::string make_temp_dir(const char *prefix)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + ".XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp " + pattern + ": " +
                                 std::strerror(errno));
    return pattern;
}

} // namespace bench
