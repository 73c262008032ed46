// huespot: follows coloured blobs with the board's camera and reports the
// largest ones to the peer on the board's UART.
#include "tracker_app.h"

namespace
{
// The board's UART, wired to the peer.
char SERFILE[13] = "/dev/ttyAMA1";
constexpr int kCameraIndex = 0;
} // namespace

int main()
{
    cv::VideoCapture camera;
    return huespot::run_tracker(SERFILE, camera,
                                huespot::camera_at_index(kCameraIndex));
}
