// bare-loop: the frame loop of huespot-sim written as the bare sequence of
// library calls (capture, the calls of bench::BareSequence, the two
// imshow()s, the two key waits), with the same command line:
//
//   bare-loop --video SOURCE --serial DEVICE
//
// Its loop rate is what the library itself allows on this machine and
// display; sim-run runs it exactly as it runs huespot-sim, so that the two
// rates can be set side by side. At the end it prints what the key waits
// took, in milliseconds, means over the frames:
//   waits frames=N wait1_ms= wait30_ms=
#include "bare_sequence.h"

#include "uartlink.h"

#include <opencv2/highgui.hpp>
#include <opencv2/videoio.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 5 || std::strcmp(argv[1], "--video") != 0 ||
        std::strcmp(argv[3], "--serial") != 0) {
        std::fprintf(stderr,
                     "usage: bare-loop --video SOURCE --serial DEVICE\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    sd_setup(argv[4]);
    sd_ioflush();

    // The same reader as huespot-sim's: OpenCV's own for image sequences.
    cv::VideoCapture camera(argv[2], std::strchr(argv[2], '%') != nullptr
                                         ? cv::CAP_IMAGES
                                         : cv::CAP_ANY);
    camera.set(cv::CAP_PROP_FRAME_WIDTH, huespot::kFrameWidth);
    camera.set(cv::CAP_PROP_FRAME_HEIGHT, huespot::kFrameHeight);
    huespot::HsvThresholds thresholds;
    cv::namedWindow(huespot::kTuningWindow, huespot::kTuningWindowFlags);
    for (const huespot::Slider &slider : huespot::kSliders)
        cv::createTrackbar(slider.label, huespot::kTuningWindow,
                           &(thresholds.*slider.value), slider.maximum);

    bench::BareSequence bare(stdout);
    cv::Mat frame;
    using Clock = std::chrono::steady_clock;
    Clock::duration wait1{};
    Clock::duration wait30{};
    int frames = 0;
    for (;; frames++) {
        // Each frame into a Mat of its own that then takes the last one's
        // place, as huespot-sim's capture reads: the same allocations and
        // frees a frame, so that the C library grows and trims its heap as
        // it does in the program. (Read into one held Mat, a large frame's
        // buffer is never freed, and the heap's trim threshold stays at its
        // small default around the frame's temporaries.)
        cv::Mat next;
        camera.read(next);
        if (next.empty())
            break;
        frame = next;
        bare.frame(frame, thresholds);
        cv::imshow(huespot::kMaskWindow, bare.mask);
        cv::imshow(huespot::kMarkedWindow, bare.marked);
        const Clock::time_point start = Clock::now();
        cv::waitKey(huespot::kEventWaitMs);
        const Clock::time_point between = Clock::now();
        const auto key =
            static_cast<unsigned char>(cv::waitKey(huespot::kKeyWaitMs));
        wait1 += between - start;
        wait30 += Clock::now() - between;
        if (key == huespot::kQuitKey || key == huespot::kEscKey)
            break;
    }
    const auto mean_ms = [frames](Clock::duration total) {
        return std::chrono::duration<double, std::milli>(total).count() /
               (frames > 0 ? frames : 1);
    };
    std::printf("waits frames=%d wait1_ms=%.3f wait30_ms=%.3f\n", frames,
                mean_ms(wait1), mean_ms(wait30));
    return 0;
}
