// The peer firmware on its emulator, driven through the emulated UART's
// pseudo-terminal as the tracker drives the real line.
//
// Environment (set by ctest):
//   EMULATED_PEER      scripts/emulated-peer
//   HUESPOT_BIN        the build tree holding the firmware images
//   EMULATED_BOARD     uno or cortex-m3
//   EMULATED_FIRMWARE  an image to run instead of the board's default
//   VALUE2_TOLERANCE   how far value2 may be from linkpeer's, in degrees
//   SIMAVR_HARNESS, PAN_FOLLOWER_ELF   for the servo test
#include "child_process.h"
#include "float_bits.h"
#include "reply_oracle.h"
#include "target_codec.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace
{

using test_support::bits_of;
using test_support::float_of_bits;

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

constexpr int kReplyTimeoutMs = 5000;
constexpr int kQuietMs = 100; // no stray byte may follow the replies

std::string env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? v : "";
}

Bytes frame(float x1, float x2)
{
    Bytes b(TC_FRAME_SIZE);
    tc_encode_target(b.data(), x1, x2);
    return b;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

/* How long a child has to stop once it is told to. */
constexpr std::chrono::seconds kStopWait{10};

/* Starts a child whose standard output the test reads; its standard error
 * goes to the test's own. When the test ends early it is asked to stop with
 * SIGTERM, as a user would, before anything it left is killed. */
bool start_child(test_support::Child &child,
                 const std::vector<std::string> &args)
{
    test_support::Launch launch(args);
    launch.err = test_support::inherited();
    launch.stop_grace = kStopWait;
    const bool started = child.start(launch);
    EXPECT_TRUE(started) << child.error();
    return started;
}

/* Sends sig, then waits for the end: the exit status, or -1 when it did not
 * end in 10 s (it is killed then). */
int stop(test_support::Child &child, int sig = SIGTERM)
{
    return child.stop(sig, kStopWait);
}

int open_raw(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    termios t;
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

/* Up to n bytes, waiting at most timeout_ms for each. */
Bytes read_bytes(int fd, size_t n, int timeout_ms)
{
    Bytes got;
    while (got.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) != 1)
            break;
        uint8_t buf[256];
        const ssize_t r = read(fd, buf, std::min(sizeof buf, n - got.size()));
        if (r <= 0)
            break;
        got.insert(got.end(), buf, buf + r);
    }
    return got;
}

void write_all(int fd, const Bytes &bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t w = write(fd, bytes.data() + at, bytes.size() - at);
        if (w < 0 && errno == EAGAIN) {
            poll(nullptr, 0, 1);
            continue;
        }
        ASSERT_GT(w, 0) << std::strerror(errno);
        at += size_t(w);
    }
}

/* One case of the table: what is written, in which pieces, with a pause
 * between the pieces, how many frames the bytes hold, and where the pan
 * must stand after them (NAN: not checked). */
struct LineCase {
    const char *name;
    std::vector<Bytes> writes;
    int pause_ms;
    size_t frames;
    float pan_after = NAN;
};

std::vector<LineCase> line_cases()
{
    const Bytes readme = {0x2A, 0x2A, 0x00, 0x00, 0xA0, 0x42,
                          0x00, 0x00, 0x22, 0x42, 0x21, 0x21};
    // Payloads made of marker bytes: x1 = 2A2A2A2A, x2 = 21212A2A, so that
    // marker pairs stand where a frame starting inside this one would
    // have its own.
    const Bytes markers =
        frame(float_of_bits(0x2A2A2A2Au), float_of_bits(0x2A2A2121u));
    const Bytes whole = frame(95.5f, 12.0f);
    const Bytes garbage = {0x00, 0x2A, 0x21, 0xFF, 0x2A, 0x2A,
                           0x13, 0x21, 0x21, 0x2A, 0x7F, 0x2A};
    std::vector<Bytes> split;
    for (uint8_t b : frame(33.25f, 140.0f))
        split.push_back({b});
    std::vector<Bytes> to_the_top, to_the_bottom, burst;
    for (int i = 0; i < 30; i++)
        to_the_top.push_back(frame(160.0f, 80.0f)); // +4 degrees a frame
    for (int i = 0; i < 50; i++)
        to_the_bottom.push_back(frame(0.0f, 80.0f)); // -4 degrees a frame
    Bytes many;
    for (int i = 0; i < 100; i++) {
        const Bytes f = frame(70.0f + float(i % 21), float(i));
        many.insert(many.end(), f.begin(), f.end());
    }
    burst.push_back(many);
    return {
        {"README example frame", {readme}, 0, 1},
        {"payload bytes equal to the markers", {markers}, 0, 1},
        {"garbage before a frame", {join({garbage, whole})}, 0, 1},
        {"a frame split into single bytes", split, 5, 1},
        {"a truncated frame, then a whole one",
         {Bytes(whole.begin(), whole.begin() + 7), whole},
         20,
         1},
        {"non-finite x: NaN, +inf, -inf",
         {frame(NAN, 1.0f), frame(INFINITY, 2.0f), frame(-INFINITY, 3.0f)},
         0,
         3},
        {"100 frames in one write", burst, 0, 100},
        {"a run to the +90 clamp", to_the_top, 10, 30, 90.0f},
        {"a run to the -90 clamp", to_the_bottom, 10, 50, -90.0f},
    };
}

/* The frames in the case's bytes, by the codec the firmware is built
 * from, fed on from where the previous case left the decoder. */
std::vector<tc_target> decode(tc_decoder *host, const LineCase &c)
{
    std::vector<tc_target> targets;
    for (const Bytes &w : c.writes)
        for (uint8_t b : w) {
            tc_target t;
            if (tc_decoder_push(host, b, &t))
                targets.push_back(t);
        }
    return targets;
}

class EmulatedLine : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        board = env("EMULATED_BOARD");
        ASSERT_FALSE(board.empty()) << "EMULATED_BOARD is not set";
        dir = scratch.path();
        ASSERT_FALSE(dir.empty());
        link = dir + "/tty";
        std::vector<std::string> args = {
            env("EMULATED_PEER"), "--board", board, "--link", link, "--bin",
            env("HUESPOT_BIN")};
        if (!env("EMULATED_FIRMWARE").empty())
            args.insert(args.end(), {"--firmware", env("EMULATED_FIRMWARE")});
        ASSERT_TRUE(start_child(peer, args));
        const std::string ready = peer.next_line(30s);
        ASSERT_EQ(ready.rfind("ready board=" + board + " link=" + link, 0), 0u)
            << "emulated-peer said: '" << ready << "'";
        line = open_raw(link);
        ASSERT_GE(line, 0) << link << ": " << std::strerror(errno);
    }

    void TearDown() override
    {
        if (line >= 0)
            close(line);
        EXPECT_EQ(stop(peer), 0) << "emulated-peer did not exit 0 on SIGTERM";
        EXPECT_EQ(access(link.c_str(), F_OK), -1) << "the link was left behind";
    }

    /* Writes the case's pieces, then reads the replies its frames get. */
    Bytes exchange(const LineCase &c)
    {
        for (const Bytes &w : c.writes) {
            write_all(line, w);
            if (c.pause_ms)
                poll(nullptr, 0, c.pause_ms);
        }
        Bytes replies =
            read_bytes(line, c.frames * TC_REPLY_SIZE, kReplyTimeoutMs);
        EXPECT_EQ(replies.size(), c.frames * TC_REPLY_SIZE)
            << "replies to " << c.frames << " frames";
        EXPECT_TRUE(read_bytes(line, 1, kQuietMs).empty())
            << "a byte more than the replies";
        return replies;
    }

    test_support::TempDir scratch{"emulated_line_test"};
    std::string board, dir, link;
    test_support::Child peer;
    int line = -1;
};

// Every case's bytes are decoded here as well, by the codec the firmware is
// built from, and the table's frame counts say what that must give; each
// reply is then checked against linkpeer's rule with the state carried
// from case to case. value1 must be bit for bit linkpeer's; value2 within
// VALUE2_TOLERANCE (0 for a firmware that computes in double).
TEST_F(EmulatedLine, RepliesFollowTheReplyRule)
{
    const double tolerance = std::atof(env("VALUE2_TOLERANCE").c_str());
    test_support::ReplyOracle rule;
    tc_decoder host;
    tc_decoder_init(&host);
    for (const LineCase &c : line_cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<tc_target> targets = decode(&host, c);
        ASSERT_EQ(targets.size(), c.frames) << "the table's frame count";

        const Bytes replies = exchange(c);
        ASSERT_EQ(replies.size(), targets.size() * TC_REPLY_SIZE);
        for (size_t i = 0; i < targets.size(); i++) {
            const test_support::Reply want = rule.next(targets[i].x1);
            const float want1 = want.value1, want2 = want.value2;
            float got1, got2;
            tc_decode_reply(&replies[i * TC_REPLY_SIZE], &got1, &got2);
            if (std::isnan(want1))
                EXPECT_TRUE(std::isnan(got1)) << "frame " << i;
            else
                EXPECT_EQ(bits_of(got1), bits_of(want1))
                    << "frame " << i << ": value1 " << got1 << ", want "
                    << want1;
            EXPECT_NEAR(got2, want2, tolerance) << "frame " << i;
            EXPECT_LE(std::fabs(got2), 90.0f) << "frame " << i;
        }
        if (!std::isnan(c.pan_after)) {
            float last1, last2;
            tc_decode_reply(&replies[replies.size() - TC_REPLY_SIZE], &last1,
                            &last2);
            EXPECT_EQ(last2, c.pan_after) << "the pan at the clamp";
        }
    }
}

// The Echo example answers each frame with its two x values, bit for bit.
TEST_F(EmulatedLine, EchoAnswersWithTheTwoValues)
{
    tc_decoder host;
    tc_decoder_init(&host);
    for (const LineCase &c : line_cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<tc_target> targets = decode(&host, c);
        const Bytes replies = exchange(c);
        ASSERT_EQ(replies.size(), targets.size() * TC_REPLY_SIZE);
        for (size_t i = 0; i < targets.size(); i++) {
            float got1, got2;
            tc_decode_reply(&replies[i * TC_REPLY_SIZE], &got1, &got2);
            EXPECT_EQ(bits_of(got1), bits_of(targets[i].x1)) << "frame " << i;
            EXPECT_EQ(bits_of(got2), bits_of(targets[i].x2)) << "frame " << i;
        }
    }
}

std::vector<std::string> script(std::vector<std::string> args)
{
    args.insert(args.begin(), env("EMULATED_PEER"));
    return args;
}

// A bad command line is named and ends with status 2, before anything runs.
TEST(EmulatedPeerScript, BadCommandLinesGiveStatusTwo)
{
    const test_support::TempDir dir("emulated_peer_test");
    const std::string link = dir.path() + "/tty";
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--board", "uno"},
        {"--link", link},
        {"--board", "nano", "--link", link},
        {"--board"},
        {"--board", "uno", "--link", link, "--speed", "9600"},
        {"--board", "uno", "--link", link, "--firmware",
         dir.path() + "/none.elf"},
        {"--board", "uno", "--link", link, "extra"},
        {"--board", "uno", "--link", dir.path() + "/no/such/folder/tty"},
    };
    for (const auto &args : bad) {
        std::string shown;
        for (const std::string &a : args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        test_support::Child peer;
        start_child(peer, script(args));
        EXPECT_EQ(peer.wait(kStopWait), 2);
        EXPECT_EQ(access(link.c_str(), F_OK), -1);
    }
}

// A file at the link's path is left as it is; a symlink there is replaced,
// and SIGINT ends the run like SIGTERM: emulator stopped, link removed.
TEST(EmulatedPeerScript, KeepsFilesReplacesSymlinksStopsOnSigint)
{
    const test_support::TempDir dir("emulated_peer_test");
    const std::string link = dir.path() + "/tty";
    {
        std::ofstream(link) << "a user's file\n";
    }
    test_support::Child refused;
    start_child(refused, script({"--board", "cortex-m3", "--link", link,
                                 "--bin", env("HUESPOT_BIN")}));
    EXPECT_EQ(refused.wait(kStopWait), 2);
    std::ifstream kept(link);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "a user's file");

    ASSERT_EQ(std::remove(link.c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    test_support::Child peer;
    ASSERT_TRUE(start_child(peer, script({"--board", "cortex-m3", "--link",
                                          link, "--bin", env("HUESPOT_BIN")})));
    const std::string ready = peer.next_line(30s);
    ASSERT_EQ(ready.rfind("ready board=cortex-m3 link=" + link + " pty=", 0),
              0u)
        << ready;
    const pid_t emulator =
        std::atoi(ready.substr(ready.find("pid=") + 4).c_str());
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target).rfind("/dev/pts/", 0), 0u) << target;
    EXPECT_EQ(kill(emulator, 0), 0) << "the emulator runs";

    EXPECT_EQ(stop(peer, SIGINT), 0);
    EXPECT_EQ(access(link.c_str(), F_OK), -1) << "the link was left behind";
    EXPECT_NE(kill(emulator, 0), 0) << "the emulator was left running";
}

// The PanFollower's servo pulse on pin 9 (OC1A) while frames turn the pan,
// under the harness directly, which logs the pin's pulses and every new
// value of Timer1's compare register A (see simavr_uart_pty.c: simavr 1.6
// moves the pin's falling edge only when the timer is set up, so the pin
// shows the period and the pulse set at attach, the register every later
// width). The timer counts 0.5 us at 16 MHz with prescaler 8.
TEST(ServoPulse, FollowsTheTarget)
{
    const test_support::TempDir dir("emulated_peer_test");
    ASSERT_FALSE(dir.path().empty());
    const std::string log = dir.path() + "/pulses.log";
    test_support::Child harness;
    // simavr's own allocations are still held at exit; they are not the
    // harness's to free.
    start_child(harness, {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0",
                          env("SIMAVR_HARNESS"), "--firmware",
                          env("PAN_FOLLOWER_ELF"), "--pulses", log});
    std::string pty;
    for (std::string l; pty.empty() && !(l = harness.next_line(10s)).empty();)
        if (l.rfind("pty ", 0) == 0)
            pty = l.substr(4);
    ASSERT_FALSE(pty.empty()) << "the harness named no pty";
    const int line = open_raw(pty);
    ASSERT_GE(line, 0) << pty << ": " << std::strerror(errno);

    // Right, right, left, then far right until the clamp, then left.
    std::vector<float> xs = {120, 120, 40};
    xs.insert(xs.end(), 25, 160.0f);
    xs.insert(xs.end(), 2, 0.0f);
    test_support::ReplyOracle rule;
    std::vector<double> want_us = {1500};
    for (float x : xs) {
        write_all(line, frame(x, 0));
        ASSERT_EQ(read_bytes(line, TC_REPLY_SIZE, kReplyTimeoutMs).size(),
                  size_t(TC_REPLY_SIZE));
        const double us = 1500 + rule.next(x).value2 * 500.0 / 90;
        if (std::fabs(us - want_us.back()) > 0.5)
            want_us.push_back(us);
    }
    poll(nullptr, 0, 100); // a few more periods on the pin
    close(line);
    EXPECT_EQ(stop(harness), 0);

    std::ifstream in(log);
    std::vector<double> starts, widths, compare_us;
    for (std::string l; std::getline(in, l);) {
        double a, b;
        unsigned v;
        if (std::sscanf(l.c_str(), "pulse start_us=%lf width_us=%lf", &a, &b) ==
            2) {
            starts.push_back(a);
            widths.push_back(b);
        } else if (std::sscanf(l.c_str(), "ocr1a value=%u", &v) == 1) {
            compare_us.push_back(v / 2.0);
        }
    }

    ASSERT_GE(starts.size(), 3u) << "pulses on pin 9";
    for (size_t i = 1; i < starts.size(); i++)
        EXPECT_NEAR(starts[i] - starts[i - 1], 20000, 1) << "period " << i;
    EXPECT_NEAR(widths.front(), 1500, 1) << "the pulse at attach";
    EXPECT_LE(*std::max_element(widths.begin(), widths.end()), 2000.5);
    EXPECT_GE(*std::min_element(widths.begin(), widths.end()), 999.5);

    ASSERT_EQ(compare_us.size(), want_us.size()) << "new pulse widths";
    for (size_t i = 0; i < want_us.size(); i++)
        EXPECT_NEAR(compare_us[i], want_us[i], 1.0) << "width " << i;
    EXPECT_EQ(*std::max_element(compare_us.begin(), compare_us.end()), 2000)
        << "+90 degrees is a 2 ms pulse";
}

} // namespace
