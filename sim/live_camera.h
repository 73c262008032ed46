// The live camera of huespot-sim: a camera named by its index (--camera) or
// by its V4L2 device node (--video /dev/videoN), opened as the board opens
// its camera 0 and read like a recorded source.
#pragma once

#include <opencv2/videoio.hpp>

#include <string>
#include <utility>

namespace huespot
{

// What a --video SOURCE names, told by stat and sysfs alone: SOURCE is
// never opened here, so a FIFO or a terminal cannot block the start.
struct SourceNode {
    enum class Kind {
        recorded, // a file, a pattern or a name no file has: the capture's
        camera,   // a V4L2 video node: camera number `camera`
        refused,  // something else: `why` says what ("is a FIFO, not ...")
    };
    Kind kind = Kind::recorded;
    int camera = -1;
    std::string why;
};

// Classifies source. A character device is a camera when sysfs_root's
// dev/char/MAJOR:MINOR leads to video4linux/videoN (so /dev/video2 and a
// link to it such as /dev/v4l/by-id/... are camera 2), and refused
// otherwise (/dev/null), as are directories, FIFOs, sockets and block
// devices. A V4L2 node numbered above max_index is refused too: the
// capture library reads such an index as a backend and a camera.
SourceNode classify_source(const std::string &source, int max_index,
                           const std::string &sysfs_root = "/sys");

// How a camera answered being opened and read once.
enum class CameraProbe { delivers, does_not_open, gives_no_frame };

// Opens camera number index as the board does, reads one frame and closes
// it again.
CameraProbe probe_camera(int index);

// A live camera. It has no length: once it has delivered a frame, every
// frame it then fails to deliver (unplugged, its driver stopped, a read
// that timed out) is a frame that could not be read, and is recorded.
class LiveCamera : public cv::VideoCapture
{
  public:
    // name: how messages call it, such as "camera 0".
    explicit LiveCamera(std::string name) : name_(std::move(name)) {}

    bool read(cv::OutputArray image) override;
    LiveCamera &operator>>(cv::Mat &image) override;

    // Frames delivered so far.
    long frames_read() const { return frames_read_; }

    // Once a read has failed: one line naming the frame that could not be
    // read; empty while the camera delivers.
    const std::string &stopped() const { return stopped_; }

  private:
    std::string name_;
    long frames_read_ = 0;
    std::string stopped_;
};

} // namespace huespot
