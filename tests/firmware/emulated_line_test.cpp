// The peer firmware on its emulator, driven through the emulated UART's
// pseudo-terminal as the tracker drives the real line.
//
// Environment (set by ctest):
//   EMULATED_PEER      scripts/emulated-peer
//   HUESPOT_BIN        the build tree holding the firmware images
//   EMULATED_BOARD     uno, cortex-m3 or mps2-an385
//   EMULATED_FIRMWARE  an image to run instead of the board's default
//   VALUE2_TOLERANCE   how far value2 may be from linkpeer's, in degrees
//   SIMAVR_HARNESS, PAN_FOLLOWER_ELF, SERVO_PROBE_ELF   for the servo tests
#include "child_process.h"
#include "float_bits.h"
#include "line_io.h"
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
    test_support::read_until(fd, &got, n, timeout_ms);
    return got;
}

void write_all(int fd, const Bytes &bytes)
{
    ASSERT_TRUE(test_support::write_all(fd, bytes)) << std::strerror(errno);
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
        {"--board", "mps2-an385", "--link", link, "--pulses",
         dir.path() + "/pulses.log"},
        {"--board", "uno", "--link", link, "--pulses",
         dir.path() + "/no/such/folder/pulses.log"},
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

/* The firmware under the simavr harness directly, with its --pulses log:
 * Timer1's pins (9, 10) and compare registers (see simavr_uart_pty.c:
 * simavr 1.6 moves a pin's falling edge only when the timer is set up, so
 * a pin shows the period and the pulse set at attach, the register every
 * later width). The timer counts 0.5 us at 16 MHz with prescaler 8. */
class HarnessRun
{
  public:
    explicit HarnessRun(const std::string &elf)
        : dir("emulated_peer_test"), log(dir.path() + "/pulses.log")
    {
        if (dir.path().empty())
            return;
        // simavr's own allocations are still held at exit; they are not
        // the harness's to free.
        if (!start_child(harness,
                         {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0",
                          env("SIMAVR_HARNESS"), "--firmware", elf, "--pulses",
                          log}))
            return;
        for (std::string l;
             pty.empty() && !(l = harness.next_line(10s)).empty();)
            if (l.rfind("pty ", 0) == 0)
                pty = l.substr(4);
        if (!pty.empty())
            line = open_raw(pty);
    }
    ~HarnessRun()
    {
        if (line >= 0)
            close(line);
    }

    /* Sends one frame and returns its reply's two values; NAN, NAN when
     * none came. */
    std::pair<float, float> exchange(float x1, float x2)
    {
        write_all(line, frame(x1, x2));
        const Bytes reply = read_bytes(line, TC_REPLY_SIZE, kReplyTimeoutMs);
        float v1 = NAN, v2 = NAN;
        if (reply.size() == TC_REPLY_SIZE)
            tc_decode_reply(reply.data(), &v1, &v2);
        return {v1, v2};
    }

    /* Stops the harness; its exit status. */
    int stop()
    {
        poll(nullptr, 0, 100); // a few more periods on the pins
        return ::stop(harness);
    }

    const test_support::TempDir dir;
    const std::string log;
    test_support::Child harness;
    std::string pty;
    int line = -1;
};

/* What the pulse log says of one Timer1 output. */
struct PinLog {
    std::vector<double> starts, widths; // of the pin's pulses, in us
    std::vector<double> compare_us;     // each new compare value, in us
};

PinLog read_pin_log(const std::string &path, int pin)
{
    const std::string compare = pin == 9 ? "ocr1a" : "ocr1b";
    std::ifstream in(path);
    PinLog got;
    for (std::string l; std::getline(in, l);) {
        int p;
        double a, b;
        unsigned v;
        char name[8];
        if (std::sscanf(l.c_str(), "pulse pin=%d start_us=%lf width_us=%lf", &p,
                        &a, &b) == 3) {
            if (p == pin) {
                got.starts.push_back(a);
                got.widths.push_back(b);
            }
        } else if (std::sscanf(l.c_str(), "%5s value=%u", name, &v) == 2 &&
                   name == compare) {
            got.compare_us.push_back(v / 2.0);
        }
    }
    return got;
}

/* A servo's pin: 20 ms between pulses, 1.5 ms at attach, none outside
 * 1-2 ms. */
void expect_servo_period(const PinLog &pin)
{
    ASSERT_GE(pin.starts.size(), 3u) << "pulses on the pin";
    for (size_t i = 1; i < pin.starts.size(); i++)
        EXPECT_NEAR(pin.starts[i] - pin.starts[i - 1], 20000, 1)
            << "period " << i;
    EXPECT_NEAR(pin.widths.front(), 1500, 1) << "the pulse at attach";
    EXPECT_LE(*std::max_element(pin.widths.begin(), pin.widths.end()), 2000.5);
    EXPECT_GE(*std::min_element(pin.widths.begin(), pin.widths.end()), 999.5);
}

// The PanFollower's servo pulse on pin 9 (OC1A) while frames turn the pan.
TEST(ServoPulse, FollowsTheTarget)
{
    HarnessRun run(env("PAN_FOLLOWER_ELF"));
    ASSERT_FALSE(run.pty.empty()) << "the harness named no pty";
    ASSERT_GE(run.line, 0) << run.pty << ": " << std::strerror(errno);

    // Right, right, left, then far right until the clamp, then left.
    std::vector<float> xs = {120, 120, 40};
    xs.insert(xs.end(), 25, 160.0f);
    xs.insert(xs.end(), 2, 0.0f);
    test_support::ReplyOracle rule;
    std::vector<double> want_us = {1500};
    for (float x : xs) {
        ASSERT_FALSE(std::isnan(run.exchange(x, 0).first)) << "no reply";
        const double us = 1500 + rule.next(x).value2 * 500.0 / 90;
        if (std::fabs(us - want_us.back()) > 0.5)
            want_us.push_back(us);
    }
    EXPECT_EQ(run.stop(), 0);

    const PinLog pin9 = read_pin_log(run.log, 9);
    expect_servo_period(pin9);
    EXPECT_TRUE(read_pin_log(run.log, 10).starts.empty()) << "pin 10 is idle";
    ASSERT_EQ(pin9.compare_us.size(), want_us.size()) << "new pulse widths";
    for (size_t i = 0; i < want_us.size(); i++)
        EXPECT_NEAR(pin9.compare_us[i], want_us[i], 1.0) << "width " << i;
    EXPECT_EQ(*std::max_element(pin9.compare_us.begin(), pin9.compare_us.end()),
              2000)
        << "+90 degrees is a 2 ms pulse";
}

// PanServo on pin 10 (OC1B) in ServoProbe, a sketch of the tests: x2 > 0
// sets the pulse width, else x1 the angle; the reply's value1 is the width
// the servo then holds. A NaN angle keeps the last width (it used to
// reach the integer conversion and drive the servo to an end stop); any
// other angle or width beyond the range is clamped to its nearer end.
TEST(ServoPulse, Pin10HoldsForNanAndClampsTheRest)
{
    struct Step {
        float angle, us; // us > 0: writeMicroseconds, else writeAngle
        unsigned want_us;
    };
    const Step steps[] = {
        {0, 0, 1500},      {30, 0, 1667},       {NAN, 0, 1667},
        {-NAN, 0, 1667},   {90, 0, 2000},       {91, 0, 2000},
        {1e9f, 0, 2000},   {INFINITY, 0, 2000}, {NAN, 0, 2000},
        {-45.5f, 0, 1247}, {NAN, 0, 1247},      {-INFINITY, 0, 1000},
        {-200, 0, 1000},   {NAN, 0, 1000},      {0, 1234, 1234},
        {0, 500, 1000},    {0, 2500, 2000},     {0, 65535, 2000},
        {NAN, 0, 2000},    {-90, 0, 1000},      {0, 2000, 2000},
    };
    HarnessRun run(env("SERVO_PROBE_ELF"));
    ASSERT_FALSE(run.pty.empty()) << "the harness named no pty";
    ASSERT_GE(run.line, 0) << run.pty << ": " << std::strerror(errno);
    std::vector<double> want_us = {1500};
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message()
                     << "angle " << s.angle << ", us " << s.us);
        const auto [held_us, recent] = run.exchange(s.angle, s.us);
        EXPECT_EQ(held_us, float(s.want_us));
        EXPECT_EQ(recent, 1.0f) << "ARDUINO >= 10605";
        if (s.want_us != want_us.back())
            want_us.push_back(s.want_us);
    }
    EXPECT_EQ(run.stop(), 0);

    const PinLog pin10 = read_pin_log(run.log, 10);
    expect_servo_period(pin10);
    EXPECT_TRUE(read_pin_log(run.log, 9).starts.empty()) << "pin 9 is idle";
    std::vector<double> want(want_us.begin(), want_us.end());
    EXPECT_EQ(pin10.compare_us, want) << "the widths written to OCR1B";
}

// scripts/emulated-peer --pulses: the same log, through the script a user
// runs, for ServoProbe's servo on pin 10.
TEST(ServoPulse, EmulatedPeerLogsPin10)
{
    const test_support::TempDir dir("emulated_peer_test");
    ASSERT_FALSE(dir.path().empty());
    const std::string link = dir.path() + "/tty",
                      log = dir.path() + "/pulses.log";
    test_support::Child peer;
    ASSERT_TRUE(start_child(
        peer,
        script({"--board", "uno", "--link", link, "--bin", env("HUESPOT_BIN"),
                "--firmware", env("SERVO_PROBE_ELF"), "--pulses", log})));
    const std::string ready = peer.next_line(30s);
    ASSERT_EQ(ready.rfind("ready board=uno link=" + link, 0), 0u) << ready;
    const int line = open_raw(link);
    ASSERT_GE(line, 0) << link << ": " << std::strerror(errno);
    write_all(line, frame(0, 1800)); // 1.8 ms
    EXPECT_EQ(read_bytes(line, TC_REPLY_SIZE, kReplyTimeoutMs).size(),
              size_t(TC_REPLY_SIZE));
    poll(nullptr, 0, 100);
    close(line);
    EXPECT_EQ(stop(peer), 0);

    const PinLog pin10 = read_pin_log(log, 10);
    expect_servo_period(pin10);
    // The width set at attach, before the timer runs, shows on the pin
    // only; the register log starts with the sketch's first write.
    EXPECT_EQ(pin10.compare_us, (std::vector<double>{1800}));
}

} // namespace
