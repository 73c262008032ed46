// huespot-sim: the tracker on a PC, with a video, an image sequence or a
// camera of the PC in place of the board's camera and any serial device (a
// pseudo-terminal, a USB adapter) in place of its UART.
#include "image_sequence.h"
#include "live_camera.h"
#include "sim_options.h"
#include "source_capture.h"
#include "terminal_check.h"
#include "tracker_app.h"

#include <opencv2/videoio.hpp>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace
{

// Points standard error at /dev/null while it lives. The capture backends
// complain about a name they do not take each in its own way (OpenCV's log,
// FFmpeg's, GStreamer's), and the one-line message says it better.
class QuietStderr
{
  public:
    QuietStderr() : saved_(::dup(STDERR_FILENO))
    {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStderr()
    {
        if (saved_ < 0)
            return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

  private:
    int saved_;
};

// Why source gives no first frame, tried once before the start-up so that
// a wrong name or a file that holds no frame is reported as such instead of
// as an empty scene.
std::string why_no_first_frame(const std::string &source)
{
    const QuietStderr quiet;
    return huespot::why_no_first_frame(source);
}

int usage_error(const std::string &what)
{
    std::fprintf(stderr, "huespot-sim: %s\n%s", what.c_str(),
                 huespot::kSimUsage);
    return 2;
}

// Why device cannot be the serial line, as a message; empty when it is a
// terminal.
std::string device_refusal(const std::string &device)
{
    const std::string not_a_terminal = huespot::why_not_a_terminal(device);
    if (not_a_terminal.empty())
        return "";
    return "serial device '" + device + "' " + not_a_terminal +
           ", not a terminal";
}

// The tracker's status, or the one of a source whose frames ended early,
// with the line that says why.
int run_status(int status, const std::string &early_end)
{
    if (status != 0 || early_end.empty())
        return status;
    std::fflush(stdout);
    std::fprintf(stderr, "huespot-sim: %s\n", early_end.c_str());
    return huespot::kSimUnreadFrameStatus;
}

// Why the camera cannot be tracked, or empty when it delivers a frame.
std::string why_camera_unusable(int index, const std::string &name)
{
    huespot::CameraProbe probe;
    {
        const QuietStderr quiet;
        probe = huespot::probe_camera(index);
    }
    switch (probe) {
    case huespot::CameraProbe::does_not_open:
        return "cannot open " + name;
    case huespot::CameraProbe::gives_no_frame:
        return name + " opens but gives no frame";
    case huespot::CameraProbe::delivers:
        break;
    }
    return "";
}

// The tracker on the live camera index, checked before the start-up as a
// recorded source is.
int track_camera(int index, const std::string &name, const std::string &device)
{
    std::string refusal = why_camera_unusable(index, name);
    if (refusal.empty())
        refusal = device_refusal(device);
    if (!refusal.empty())
        return usage_error(refusal);

    huespot::LiveCamera camera(name);
    const int status = huespot::run_tracker(device.c_str(), camera,
                                            huespot::camera_at_index(index));
    // Closed first, so that what the backend says when it lets go of a
    // camera that has gone comes before the line that says why the run
    // ended.
    camera.release();
    return run_status(status, camera.stopped());
}

} // namespace

int main(int argc, char **argv)
{
    const huespot::SimCommand command = huespot::parse_sim_options(argc, argv);
    switch (command.action) {
    case huespot::SimCommand::Action::help:
        std::fputs(huespot::kSimHelp, stdout);
        return 0;
    case huespot::SimCommand::Action::version:
        std::printf("huespot-sim %s\n", HUESPOT_VERSION);
        return 0;
    case huespot::SimCommand::Action::error:
        return usage_error(command.error);
    case huespot::SimCommand::Action::run:
        break;
    }

    const std::string &video = command.options.video;
    const std::string &device = command.options.serial;
    if (command.options.camera >= 0)
        return track_camera(command.options.camera,
                            "camera " + std::to_string(command.options.camera),
                            device);
    const huespot::SourceNode node =
        huespot::classify_source(video, huespot::kMaxCameraIndex);
    if (node.kind == huespot::SourceNode::Kind::camera)
        return track_camera(node.camera,
                            "camera " + std::to_string(node.camera) + " (" +
                                video + ")",
                            device);
    if (node.kind == huespot::SourceNode::Kind::refused)
        return usage_error("video source '" + video + "' " + node.why);
    if (huespot::is_unreadable_pattern(video))
        return usage_error("video source '" + video +
                           "' is no image sequence pattern that can be read: "
                           "give one number as %d, %0Nd or %Nd (N one digit)");
    const std::string no_frame = why_no_first_frame(video);
    if (!no_frame.empty())
        return usage_error(no_frame);
    const std::string refusal = device_refusal(device);
    if (!refusal.empty())
        return usage_error(refusal);

    huespot::SourceCapture camera;
    const int status = huespot::run_tracker(
        device.c_str(), camera,
        [&camera, &video](cv::VideoCapture &) { camera.open_source(video); });
    return run_status(status, camera.early_end());
}
