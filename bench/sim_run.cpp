// sim-run: the loop rate and the resident memory of huespot-sim, run as a
// user runs it: against linkpeer on a pseudo-terminal, with its windows on
// whatever display the environment names (an X server, or
// QT_QPA_PLATFORM=offscreen). The scene is a PNG sequence with exactly one
// blob in every frame, so every frame prints exactly one "keypoints1" line
// and the lines count the frames; the rate is taken between the first and
// the last of them, leaving out the start-up.
//
//   sim-run --sim PATH --peer PATH [--frames N] [--settle F] [--rss-log FILE]
//
// N frames (default 600) of 160x120. The resident set (VmRSS) is read from
// /proc every 10 frames; F (default 100) is the frame after which the
// memory is taken as settled; FILE gets every reading as a line "FRAME KB".
// Prints two lines of key=value pairs:
//   loop frames=N seconds= fps= ceiling_fps= ratio=
//   rss kb_first= kb_settled= kb_last= kb_max= growth_kb=
// (growth_kb: the largest reading after frame F minus the reading at F),
// then any "waits" line of the program, unchanged (bare-loop prints one).
// Exits 1 when huespot-sim fails, stalls or prints another number of
// frames, 2 for a bad command line.
#include "synthetic_frames.h"

#include "child_process.h"

#include "tracker_settings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr int kRssEvery = 10;
constexpr int kStallSeconds = 20;

struct Options {
    std::string sim;
    std::string peer;
    int frames = 600;
    int settle = 100;
    std::string rss_log;
};

bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char *value = argv[i + 1];
        if (key == "--sim")
            o.sim = value;
        else if (key == "--peer")
            o.peer = value;
        else if (key == "--frames")
            o.frames = std::atoi(value);
        else if (key == "--settle")
            o.settle = std::atoi(value);
        else if (key == "--rss-log")
            o.rss_log = value;
        else
            return false;
    }
    return argc % 2 == 1 && !o.sim.empty() && !o.peer.empty() &&
           o.settle >= kRssEvery && o.frames >= o.settle + kRssEvery;
}

// Starts args with standard output on out_fd and standard error on err_fd,
// standard input the caller's; false with the reason on standard error.
bool spawn(test_support::Child &child, const std::vector<std::string> &args,
           int out_fd, int err_fd)
{
    test_support::Launch launch(args);
    launch.in = test_support::inherited();
    launch.out = test_support::to_fd(out_fd);
    launch.err = test_support::to_fd(err_fd);
    if (child.start(launch))
        return true;
    std::fprintf(stderr, "sim-run: %s\n", child.error().c_str());
    return false;
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The resident set of pid in kB, or -1.
long rss_kb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Waits until linkpeer has published its line; false if it ended instead.
bool wait_until_ready(test_support::Child &peer, const std::string &log)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (file_text(log).find("ready") != std::string::npos)
            return true;
        if (!peer.running())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

struct Run {
    std::vector<Clock::time_point> frame_lines;
    std::vector<long> rss; // one reading every kRssEvery frames
    long rss_first = -1;
    bool stalled = false;
    std::string passed_on; // bare-loop's "waits" line
};

// Reads the tracker's console until it closes, stamping frame lines.
Run watch(test_support::Child &sim, int console)
{
    Run run;
    std::string pending;
    char buf[4096];
    for (;;) {
        pollfd pfd{console, POLLIN, 0};
        if (::poll(&pfd, 1, kStallSeconds * 1000) == 0) {
            run.stalled = true;
            sim.signal(SIGKILL);
            return run;
        }
        const ssize_t n = ::read(console, buf, sizeof buf);
        if (n <= 0)
            return run;
        const Clock::time_point now = Clock::now();
        pending.append(buf, static_cast<size_t>(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            if (pending.rfind("keypoints1 ", 0) == 0) {
                run.frame_lines.push_back(now);
                if (run.frame_lines.size() == 1)
                    run.rss_first = rss_kb(sim.pid());
                if (run.frame_lines.size() % kRssEvery == 0)
                    run.rss.push_back(rss_kb(sim.pid()));
            } else if (pending.rfind("waits ", 0) == 0) {
                run.passed_on += pending.substr(0, end + 1);
            }
            pending.erase(0, end + 1);
        }
    }
}

int report(const Options &o, const Run &run)
{
    const int lines = static_cast<int>(run.frame_lines.size());
    if (lines != o.frames) {
        std::fprintf(stderr, "sim-run: %d frame lines for %d frames\n", lines,
                     o.frames);
        return 1;
    }
    const double seconds = std::chrono::duration<double>(
                               run.frame_lines.back() - run.frame_lines.front())
                               .count();
    const double fps = (lines - 1) / seconds;
    const double ceiling =
        1000.0 / (huespot::kEventWaitMs + huespot::kKeyWaitMs);
    std::printf("loop frames=%d seconds=%.3f fps=%.3f ceiling_fps=%.3f "
                "ratio=%.4f\n",
                lines, seconds, fps, ceiling, fps / ceiling);

    // rss[j] was read at frame kRssEvery * (j + 1).
    const auto settled = run.rss.begin() + (o.settle / kRssEvery - 1);
    const long max = *std::max_element(run.rss.begin(), run.rss.end());
    const long after = *std::max_element(settled, run.rss.end());
    std::printf("rss kb_first=%ld kb_settled=%ld kb_last=%ld kb_max=%ld "
                "growth_kb=%ld\n",
                run.rss_first, *settled, run.rss.back(), max, after - *settled);
    std::fputs(run.passed_on.c_str(), stdout);
    if (!o.rss_log.empty()) {
        std::ofstream log(o.rss_log);
        for (size_t j = 0; j < run.rss.size(); j++)
            log << kRssEvery * (j + 1) << ' ' << run.rss[j] << '\n';
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: sim-run --sim PATH --peer PATH "
                             "[--frames N] [--settle F] [--rss-log FILE]\n"
                             "(10 <= F <= N - 10)\n");
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);

    const std::string dir = bench::make_temp_dir("huespot-simrun");
    const std::string pattern =
        bench::write_sweep_sequence(dir, {160, 120}, o.frames);
    const std::string tty = dir + "/tty";
    const std::string peer_log = dir + "/peer.log";
    const std::string sim_err = dir + "/sim.err";

    const int peer_out = ::open(peer_log.c_str(), O_WRONLY | O_CREAT, 0644);
    test_support::Child peer;
    const bool peer_started =
        spawn(peer, {o.peer, "--pty", tty}, peer_out, peer_out);
    ::close(peer_out);
    int status = 1;
    if (!peer_started || !wait_until_ready(peer, peer_log)) {
        std::fprintf(stderr, "sim-run: linkpeer did not start:\n%s",
                     file_text(peer_log).c_str());
    } else {
        int console[2];
        if (::pipe2(console, O_CLOEXEC) != 0)
            return 1;
        const int err_fd = ::open(sim_err.c_str(), O_WRONLY | O_CREAT, 0644);
        test_support::Child sim;
        const bool sim_started =
            spawn(sim, {o.sim, "--video", pattern, "--serial", tty}, console[1],
                  err_fd);
        ::close(console[1]);
        ::close(err_fd);
        Run run;
        int sim_status = -1;
        if (sim_started) {
            run = watch(sim, console[0]);
            sim_status = sim.wait(std::chrono::seconds(kStallSeconds));
        }
        ::close(console[0]);
        if (run.stalled || sim_status != 0)
            std::fprintf(stderr,
                         "sim-run: huespot-sim %s (status %d); its errors:\n%s",
                         run.stalled ? "stalled" : "failed", sim_status,
                         file_text(sim_err).c_str());
        else
            status = report(o, run);
    }
    peer.stop(SIGTERM, std::chrono::seconds(kStallSeconds));
    std::filesystem::remove_all(dir);
    return status;
}
