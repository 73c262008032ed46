// Synthetic camera frames for the benchmarks: magenta disks that pass the
// tracker's default thresholds and detector, on a dark background that
// does not.
#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace bench
{

// Diameter of the disks at this frame size: 10 px at 160x120 (78 px^2,
// above the detector's 35 px^2), growing with the width.
int disk_diameter(cv::Size size);

// A frame with disks laid out on a grid that fills the frame, one disk in
// the middle of each cell. The detector merges disks closer than 40 px, so
// at 160x120 more than 12 disks give fewer keypoints than disks.
cv::Mat disks_frame(cv::Size size, int disks);

// Frame k of a sequence with one disk that sweeps left and right.
cv::Mat sweep_frame(cv::Size size, int k);

// Writes frames sweep frames of the given size into dir as
// frame_00000.png, frame_00001.png, ... and returns the name pattern an
// image-sequence capture opens. Throws cv::Exception when a file cannot be
// written.
std::string write_sweep_sequence(const std::string &dir, cv::Size size,
                                 int frames);

// A fresh directory under $TMPDIR (or /tmp); throws std::runtime_error.
std::string make_temp_dir(const char *prefix);

} // namespace bench
