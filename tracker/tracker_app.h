// Start-up and frame loop of the tracker, shared by every front end: the
// board's program and the simulated one differ only in the serial device and
// in how the camera is opened.
#pragma once

#include "blob_ranking.h"
#include "image_stages.h"
#include "target_link.h"
#include "tracker_settings.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <functional>
#include <vector>

namespace huespot
{

// Opens and configures the serial port at device, then flushes its queues.
// Returns only with the port open: a device that cannot be opened ends the
// process with status 255.
void setup_serial(const char *device);

// Everything one frame passes through, allocated once and reused.
struct FramePipeline {
    cv::Ptr<cv::SimpleBlobDetector> detector = create_blob_detector();
    cv::Mat hsv;
    cv::Mat mask;
    cv::Mat marked;
    std::vector<cv::KeyPoint> keypoints1;
    BlobRanking ranking;
    TargetLink link;
};

// Threshold, detection, marking, ranking with its report, and the exchange
// with the peer on the open serial port, for one captured frame. Console
// lines go to out. Needs neither camera nor window.
void process_frame(FramePipeline &pipeline, const cv::Mat &frame,
                   const HsvThresholds &thresholds, std::FILE *out);

// Opens the camera into the capture it is given.
using CameraOpener = std::function<void(cv::VideoCapture &)>;

// Opens camera number index as the board opens its camera 0: the library
// picks the backend. Failure leaves the capture closed, and the frame loop
// then ends at its first read.
CameraOpener camera_at_index(int index);

// Start-up (serial port, camera, tuning window, detector) and the frame loop,
// until the camera delivers no frame or "q" or Esc is pressed. The caller
// owns camera; open_camera opens it at its place in the start-up, and the
// loop reads it through its virtual read. Returns 0.
int run_tracker(const char *serial_device, cv::VideoCapture &camera,
                const CameraOpener &open_camera);

} // namespace huespot
