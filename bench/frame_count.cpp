// frame-count: runs one stage of the tracker over every frame of an image
// sequence, a given number of passes, for an instruction counter (callgrind
// natively, the insn-count qemu plugin under qemu-arm) to count:
//
//   frame-count --video PATTERN --stage STAGE --passes P
//
// STAGE is one of threshold_hsv, detect_blobs, mark_blobs, rank_and_report,
// exchange_with_peer, process_frame (all five in a row), or capture (the
// image-sequence reader opening the sequence and reading and decoding every
// frame). Only the passes are counted: they run in count_passes, which
// callgrind collects alone (--collect-atstart=no
// --toggle-collect=*count_passes*) and which marks its start and end for
// the qemu plugin (region=marked). Over the frames, that is the stage's
// count a frame, with nothing of the start-up, which is not the same from
// run to run.
// The library runs on this thread alone (cv::setNumThreads(0)): a count
// holds no thread pool's waiting.
//
// Prints "frames=N keypoints=K" (frames a pass, keypoints over a pass) and
// exits 0; 1 when the sequence yields no frame, 2 for a bad command line.
#include "insn_count_marker.h"
#include "pty_port.h"

#include "tracker_app.h"
#include "uartlink.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

namespace
{

const char kUsage[] =
    "usage: frame-count --video PATTERN --stage STAGE --passes P\n"
    "STAGE: capture threshold_hsv detect_blobs mark_blobs rank_and_report\n"
    "       exchange_with_peer process_frame\n";

const char *const kStageNames[] = {
    "capture",         "threshold_hsv",      "detect_blobs", "mark_blobs",
    "rank_and_report", "exchange_with_peer", "process_frame"};

// One frame and what each stage after the threshold takes as its input.
struct FrameInput {
    cv::Mat frame;
    cv::Mat hsv;
    cv::Mat mask;
    std::vector<cv::KeyPoint> keypoints;
};

struct Options {
    std::string video;
    std::string stage;
    long passes = -1;
};

bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const char *value = argv[i + 1];
        if (std::strcmp(argv[i], "--video") == 0) {
            o.video = value;
        } else if (std::strcmp(argv[i], "--stage") == 0) {
            o.stage = value;
        } else if (std::strcmp(argv[i], "--passes") == 0) {
            char *end = nullptr;
            o.passes = std::strtol(value, &end, 10);
            if (*value == '\0' || *end != '\0' || o.passes < 0)
                return false;
        } else {
            return false;
        }
    }
    bool known = false;
    for (const char *name : kStageNames)
        known = known || o.stage == name;
    return argc % 2 == 1 && known && !o.video.empty() && o.passes >= 0;
}

// The reader counts the sequence's files when it opens it; reading no
// further spares its warning about the file after the last.
int sequence_length(const cv::VideoCapture &camera)
{
    return static_cast<int>(camera.get(cv::CAP_PROP_FRAME_COUNT));
}

std::vector<cv::Mat> read_sequence(const std::string &pattern)
{
    cv::VideoCapture camera(pattern, cv::CAP_IMAGES);
    std::vector<cv::Mat> frames;
    cv::Mat frame;
    for (int k = sequence_length(camera); k > 0 && camera.read(frame); k--)
        frames.push_back(frame.clone());
    return frames;
}

// The replies that every exchange of the passes finds waiting, as in the
// tracker's loop, where a frame's read finds the peer's reply to the frame
// before: each exchange sends with keypoints and then reads one reply.
long replies_needed(const Options &o, const std::vector<FrameInput> &inputs)
{
    if (o.stage != "exchange_with_peer" && o.stage != "process_frame")
        return 0;
    long frames = 0;
    for (const FrameInput &in : inputs)
        frames += !in.keypoints.empty();
    return frames * o.passes;
}

// Puts the replies on the line before the passes, and waits until the
// tracker's end has them all: then every read finds a whole reply, and the
// count does not depend on when the pseudo-terminal moves its bytes. The
// target frames the passes send stay unread in the master's buffer, which
// must hold them too.
bool queue_replies(int master, long replies)
{
    constexpr long kLineBuffer = 4096; // bytes a pty holds unread, at least
    const long in = replies * 8;
    const long out = replies * 12;
    if (in >= kLineBuffer || out >= kLineBuffer) {
        std::fprintf(stderr,
                     "frame-count: %ld exchanges are more than the "
                     "pseudo-terminal holds: fewer frames or passes\n",
                     replies);
        return false;
    }
    const float reply[2] = {1.5f, -2.5f};
    for (long i = 0; i < replies; i++)
        if (::write(master, reply, sizeof reply) != sizeof reply) {
            std::perror("frame-count: pty");
            return false;
        }
    for (int tries = 0; tries < 1000; tries++) {
        int waiting = 0;
        if (::ioctl(sd_dev_fd, FIONREAD, &waiting) == 0 && waiting == in)
            return true;
        ::usleep(1000);
    }
    std::fprintf(stderr, "frame-count: the replies did not reach the line\n");
    return false;
}

// The passes, between the counter's markers: callgrind counts this
// function alone (--toggle-collect), the qemu plugin what runs between the
// markers (region=marked). Not inlined, so that callgrind finds it.
[[gnu::noinline]] void count_passes(const Options &o,
                                    std::vector<FrameInput> &inputs,
                                    huespot::FramePipeline &p,
                                    const huespot::HsvThresholds &thresholds,
                                    std::FILE *discarded)
{
    insn_count_mark(1);
    const std::string &s = o.stage;
    std::vector<cv::KeyPoint> found;
    for (long pass = 0; pass < o.passes; pass++) {
        if (s == "capture") {
            cv::VideoCapture camera(o.video, cv::CAP_IMAGES);
            cv::Mat frame;
            for (int k = sequence_length(camera); k > 0; k--)
                camera >> frame;
            continue;
        }
        for (FrameInput &in : inputs) {
            if (s == "threshold_hsv") {
                huespot::threshold_hsv(in.frame, thresholds, p.hsv, p.mask);
            } else if (s == "detect_blobs") {
                huespot::detect_blobs(*p.detector, in.mask, found);
            } else if (s == "mark_blobs") {
                huespot::mark_blobs(in.frame, in.keypoints, p.marked);
            } else if (s == "rank_and_report") {
                huespot::rank_and_report(in.keypoints, p.ranking, discarded);
            } else if (s == "exchange_with_peer") {
                huespot::exchange_with_peer(in.keypoints, p.ranking, p.link,
                                            discarded);
            } else {
                huespot::process_frame(p, in.frame, thresholds, discarded);
            }
        }
    }
    insn_count_mark(0);
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    cv::setNumThreads(0);

    huespot::FramePipeline p;
    const huespot::HsvThresholds thresholds;
    std::vector<FrameInput> inputs;
    for (cv::Mat &frame : read_sequence(o.video)) {
        FrameInput in{frame, {}, {}, {}};
        huespot::threshold_hsv(in.frame, thresholds, in.hsv, in.mask);
        huespot::detect_blobs(*p.detector, in.mask, in.keypoints);
        inputs.push_back(std::move(in));
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "frame-count: no frame in %s\n", o.video.c_str());
        return 1;
    }
    const int master = bench::open_pty_port();
    if (!queue_replies(master, replies_needed(o, inputs)))
        return 1;
    std::FILE *const discarded = std::fopen("/dev/null", "w");
    std::setvbuf(discarded, nullptr, _IOLBF, BUFSIZ);

    size_t keypoints = 0;
    for (const FrameInput &in : inputs)
        keypoints += in.keypoints.size();

    count_passes(o, inputs, p, thresholds, discarded);
    std::printf("frames=%zu keypoints=%zu\n", inputs.size(), keypoints);
    return 0;
}
