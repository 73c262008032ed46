/*
 * Starts the tracker and runs its frame loop. Serial port, camera and tuning window are set up in
 * that order, then each captured frame goes through process_frame, and its mask and marked image
 * are shown. The pipeline object lives across frames, so the ranking and link state carry over,
 * while the sliders change the thresholds between frames.
 */
#include "tracker_app.h"

#include "uartlink.h"

#include <opencv2/highgui.hpp>

namespace huespot
{

void setup_serial(const char *device)
{
    sd_setup(device);
    sd_ioflush();
}

void process_frame(FramePipeline &p, const cv::Mat &frame,
                   const HsvThresholds &thresholds, std::FILE *out)
{
    threshold_hsv(frame, thresholds, p.hsv, p.mask);
    detect_blobs(*p.detector, p.mask, p.keypoints1);
    mark_blobs(frame, p.keypoints1, p.marked);
    // Must come before the exchange, which sends the positions named by the indexes updated here.
    rank_and_report(p.keypoints1, p.ranking, out);
    exchange_with_peer(p.keypoints1, p.ranking, p.link, out);
}

CameraOpener camera_at_index(int index)
{
    return
        [index](cv::VideoCapture &camera) { camera.open(index, cv::CAP_ANY); };
}

namespace
{

void open_camera_at_frame_size(cv::VideoCapture &camera,
                               const CameraOpener &open_camera)
{
    // The size requests below act on an open capture, so opening comes first.
    open_camera(camera);
    // A camera that cannot deliver this size delivers another one, and the
    // pipeline runs at that size.
    camera.set(cv::CAP_PROP_FRAME_WIDTH, kFrameWidth);
    camera.set(cv::CAP_PROP_FRAME_HEIGHT, kFrameHeight);
    std::printf("fps= %.3f \n", camera.get(cv::CAP_PROP_FPS));
}

void create_tuning_window(HsvThresholds &thresholds)
{
    cv::namedWindow(kTuningWindow, kTuningWindowFlags);
    // Each trackbar keeps a pointer into thresholds, so that object must outlive the window's use;
    // run_tracker holds it until the loop ends.
    for (const Slider &slider : kSliders)
        cv::createTrackbar(slider.label, kTuningWindow,
                           &(thresholds.*slider.value), slider.maximum);
}

bool quit_requested()
{
    cv::waitKey(kEventWaitMs);
    // With no key pressed waitKey returns -1, which the cast turns into 255; the cast also drops
    // any bits above the low byte.
    const auto key = static_cast<unsigned char>(cv::waitKey(kKeyWaitMs));
    return key == kQuitKey || key == kEscKey;
}

} // namespace

int run_tracker(const char *serial_device, cv::VideoCapture &camera,
                const CameraOpener &open_camera)
{
    // The console is read through pipes: every line must leave when printed.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);

    std::printf("Initializing serial port driver %s...\n", serial_device);
    setup_serial(serial_device);
    std::printf("...OK\n.\n");
    sd_ioflush();
    std::printf("Starting\n");

    open_camera_at_frame_size(camera, open_camera);

    HsvThresholds thresholds;
    create_tuning_window(thresholds);

    FramePipeline pipeline;
    cv::Mat frame;
    for (;;) {
        camera >> frame;
        if (frame.empty())
            break;
        process_frame(pipeline, frame, thresholds, stdout);
        cv::imshow(kMaskWindow, pipeline.mask);
        cv::imshow(kMarkedWindow, pipeline.marked);
        // Checked after imshow because waitKey also handles the window events that draw the images
        // and move the sliders.
        if (quit_requested())
            break;
    }
    return 0;
}

} // namespace huespot
