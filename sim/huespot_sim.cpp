// huespot-sim: the tracker on a PC, with a video or an image sequence in
// place of the board's camera and any serial device (a pseudo-terminal, a
// USB adapter) in place of its UART.
#include "image_sequence.h"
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
    if (huespot::is_unreadable_pattern(video))
        return usage_error("video source '" + video +
                           "' is no image sequence pattern that can be read: "
                           "give one number as %d, %0Nd or %Nd (N one digit)");
    const std::string no_frame = why_no_first_frame(video);
    if (!no_frame.empty())
        return usage_error(no_frame);
    const std::string not_a_terminal = huespot::why_not_a_terminal(device);
    if (!not_a_terminal.empty())
        return usage_error("serial device '" + device + "' " + not_a_terminal +
                           ", not a terminal");

    huespot::SourceCapture camera;
    const int status = huespot::run_tracker(
        device.c_str(), camera,
        [&camera, &video](cv::VideoCapture &) { camera.open_source(video); });
    if (status == 0 && !camera.early_end().empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "huespot-sim: %s\n", camera.early_end().c_str());
        return huespot::kSimUnreadFrameStatus;
    }
    return status;
}
