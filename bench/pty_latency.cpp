// pty-latency: how long a frame takes from the camera to the peer. The
// frames come from a PNG sequence through cv::VideoCapture, one disk each,
// and go through the tracker's process_frame with its serial port on a
// pseudo-terminal; a peer thread polls the master and stamps the moment the
// last byte of each target frame is read there, then answers with a reply
// record as a peer would. The next frame is read once the peer has the
// last one, as the key waits of the real loop leave the line idle.
//
//   pty-latency [--frames N] [--device PATH]   (1000 frames of 160x120)
//
// Prints one line of key=value pairs, times in microseconds, p50/p99 by
// nearest rank:
//   latency frames=N p50_us= p99_us= max_us=       frame in hand -> peer
//           process_p50_us= process_p99_us=        inside process_frame
//           read_p50_us=                           PNG read and decode
// Exits 1 when a target frame does not reach the peer within a second or
// arrives malformed, 2 for a bad command line.
//
// With --device the peer is whatever answers on PATH: a pty that linkpeer
// or scripts/emulated-peer made, or a USB serial adapter wired to a real
// peer. The serial module opens PATH as on the board, and the latency runs
// from the frame in hand to the last byte of the peer's 8-byte reply read
// back here:
//   latency device=PATH taken_by_exchange=N frames=N p50_us= p99_us= max_us=
//           process_p50_us= process_p99_us= read_p50_us=
// A reply that process_frame's own read already took, whole or in part,
// counts at the end of process_frame (taken_by_exchange= says how many).
// Exits 1 when the device cannot be opened or a reply does not come within
// a second.
#include "pty_port.h"
#include "synthetic_frames.h"

#include "tracker_app.h"
#include "uartlink.h"

#include <opencv2/videoio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr int kTargetFrameBytes = 12;

// The peer's end of the line: stamps each target frame's last byte.
class PeerEnd
{
  public:
    PeerEnd(int master, int frames) : master_(master), arrivals_(frames) {}

    void run()
    {
        unsigned char buf[256];
        while (!stop_.load(std::memory_order_relaxed)) {
            pollfd pfd{master_, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0)
                continue;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            const Clock::time_point now = Clock::now();
            for (ssize_t i = 0; i < n; i++)
                take(buf[i], now);
        }
    }
    void stop() { stop_.store(true, std::memory_order_relaxed); }
    int frames() const { return frames_.load(std::memory_order_acquire); }
    bool malformed() const { return malformed_; }
    Clock::time_point arrival(int frame) const { return arrivals_[frame]; }

  private:
    void take(unsigned char byte, Clock::time_point now)
    {
        window_[fill_++] = byte;
        if (fill_ < kTargetFrameBytes)
            return;
        fill_ = 0;
        if (window_[0] != '*' || window_[1] != '*' || window_[10] != '!' ||
            window_[11] != '!')
            malformed_ = true;
        const int frame = frames_.load(std::memory_order_relaxed);
        if (frame < static_cast<int>(arrivals_.size()))
            arrivals_[frame] = now;
        const float reply[2] = {1.5f, -2.5f};
        (void)!::write(master_, reply, sizeof reply);
        frames_.store(frame + 1, std::memory_order_release);
    }

    int master_;
    std::vector<Clock::time_point> arrivals_;
    std::atomic<int> frames_{0};
    std::atomic<bool> stop_{false};
    unsigned char window_[kTargetFrameBytes] = {};
    int fill_ = 0;
    bool malformed_ = false;
};

double us(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Nearest-rank percentile of v (sorted here), q in (0, 1].
double percentile(std::vector<double> &v, double q)
{
    std::sort(v.begin(), v.end());
    const size_t rank = static_cast<size_t>(std::ceil(q * v.size()));
    return v[std::max<size_t>(rank, 1) - 1];
}

void print_figures(int frames, std::vector<double> &latency,
                   std::vector<double> &process, std::vector<double> &read)
{
    const double max = *std::max_element(latency.begin(), latency.end());
    std::printf("frames=%d p50_us=%.1f p99_us=%.1f max_us=%.1f "
                "process_p50_us=%.1f process_p99_us=%.1f read_p50_us=%.1f\n",
                frames, percentile(latency, 0.5), percentile(latency, 0.99),
                max, percentile(process, 0.5), percentile(process, 0.99),
                percentile(read, 0.5));
}

// Frame i from the camera, stamped when asked for and when in hand; false,
// said on stderr, when it is missing.
bool read_frame(cv::VideoCapture &camera, int i, cv::Mat &frame,
                Clock::time_point &asked, Clock::time_point &in_hand)
{
    asked = Clock::now();
    camera >> frame;
    in_hand = Clock::now();
    if (frame.empty())
        std::fprintf(stderr, "pty-latency: frame %d missing\n", i);
    return !frame.empty();
}

constexpr int kReplyBytes = 8;

// Reads the peer's reply on fd, stamping its last byte in replied; false
// when it has not come within a second.
bool wait_for_reply(int fd, Clock::time_point &replied)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(1);
    int have = 0;
    unsigned char buf[kReplyBytes];
    while (have < kReplyBytes) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - Clock::now());
        pollfd pfd{fd, POLLIN, 0};
        if (left.count() < 0 ||
            ::poll(&pfd, 1, static_cast<int>(left.count()) + 1) <= 0)
            return false;
        const ssize_t n = ::read(fd, buf + have, kReplyBytes - have);
        if (n > 0)
            have += static_cast<int>(n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return false;
    }
    replied = Clock::now();
    return true;
}

// Reads and drops what comes on fd for the time given.
void drain_for(int fd, std::chrono::milliseconds time)
{
    const Clock::time_point end = Clock::now() + time;
    unsigned char buf[64];
    for (Clock::time_point now; (now = Clock::now()) < end;) {
        pollfd pfd{fd, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        if (::poll(&pfd, 1, static_cast<int>(left.count()) + 1) > 0)
            (void)!::read(fd, buf, sizeof buf);
    }
}

bool wait_for_frame(const PeerEnd &peer, int count)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(1);
    while (peer.frames() < count) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

struct Options {
    int frames = 1000;
    const char *device = nullptr;
};

bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            return false;
        if (std::strcmp(argv[i], "--frames") == 0) {
            char *end = nullptr;
            const long n = std::strtol(argv[i + 1], &end, 10);
            if (*end != '\0' || n < 1 || n > 1000000)
                return false;
            o.frames = static_cast<int>(n);
        } else if (std::strcmp(argv[i], "--device") == 0 &&
                   argv[i + 1][0] != '\0') {
            o.device = argv[i + 1];
        } else {
            return false;
        }
    }
    return true;
}

// Frames from the camera to the peer on device and its replies back.
int measure_device(const char *device, cv::VideoCapture &camera, int frames)
{
    // The serial module ends the process on a device it cannot open; say
    // which and why first, and exit as a failed measurement.
    const int probe = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (probe < 0) {
        std::fprintf(stderr, "pty-latency: cannot open %s: %s\n", device,
                     std::strerror(errno));
        return 1;
    }
    ::close(probe);
    huespot::setup_serial(device);

    std::FILE *const discarded = std::fopen("/dev/null", "w");
    huespot::FramePipeline pipeline;
    const huespot::HsvThresholds thresholds;
    std::vector<double> latency, process, read;
    cv::Mat frame;
    int taken = 0;
    for (int i = 0; i < frames; i++) {
        Clock::time_point asked, in_hand;
        if (!read_frame(camera, i, frame, asked, in_hand))
            return 1;
        huespot::process_frame(pipeline, frame, thresholds, discarded);
        const Clock::time_point processed = Clock::now();
        Clock::time_point replied = processed;
        const int taken_here = pipeline.link.charsread;
        if (taken_here > 0 && taken_here < kReplyBytes) {
            // The reply came while the exchange read: it took part of it
            // and dropped the rest it found. Whatever is still on its way
            // comes within a few milliseconds and is dropped too, so that
            // the next reply starts on a clean line.
            taken++;
            drain_for(sd_dev_fd, std::chrono::milliseconds(5));
        } else if (taken_here != kReplyBytes &&
                   !wait_for_reply(sd_dev_fd, replied)) {
            std::fprintf(stderr,
                         "pty-latency: no reply from %s to frame %d within "
                         "a second\n",
                         device, i);
            return 1;
        }
        read.push_back(us(in_hand - asked));
        process.push_back(us(processed - in_hand));
        latency.push_back(us(replied - in_hand));
    }
    std::printf("latency device=%s taken_by_exchange=%d ", device, taken);
    print_figures(frames, latency, process, read);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: pty-latency [--frames N] [--device PATH]\n");
        return 2;
    }
    const int frames = o.frames;

    const std::string dir = bench::make_temp_dir("huespot-latency");
    const std::string pattern =
        bench::write_sweep_sequence(dir, {160, 120}, frames);
    cv::VideoCapture camera(pattern, cv::CAP_IMAGES);
    if (o.device) {
        const int status = measure_device(o.device, camera, frames);
        std::filesystem::remove_all(dir);
        return status;
    }

    const int master = bench::open_pty_port();
    PeerEnd peer(master, frames);
    std::thread peer_thread(&PeerEnd::run, &peer);

    std::FILE *const discarded = std::fopen("/dev/null", "w");
    huespot::FramePipeline pipeline;
    const huespot::HsvThresholds thresholds;
    std::vector<double> latency;
    std::vector<double> process;
    std::vector<double> read;
    cv::Mat frame;
    int status = 0;
    for (int i = 0; i < frames; i++) {
        Clock::time_point asked, in_hand;
        if (!read_frame(camera, i, frame, asked, in_hand)) {
            status = 1;
            break;
        }
        huespot::process_frame(pipeline, frame, thresholds, discarded);
        const Clock::time_point processed = Clock::now();
        if (!wait_for_frame(peer, i + 1)) {
            std::fprintf(stderr,
                         "pty-latency: frame %d never reached the "
                         "peer\n",
                         i);
            status = 1;
            break;
        }
        read.push_back(us(in_hand - asked));
        process.push_back(us(processed - in_hand));
        latency.push_back(us(peer.arrival(i) - in_hand));
    }
    peer.stop();
    peer_thread.join();
    std::filesystem::remove_all(dir);
    if (peer.malformed()) {
        std::fprintf(stderr, "pty-latency: malformed target frame\n");
        status = 1;
    }
    if (status != 0)
        return status;

    std::printf("latency ");
    print_figures(frames, latency, process, read);
    return 0;
}
