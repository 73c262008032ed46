// linkpeer run as a child process on its own pty, driven from the tracker's
// end of the line the way the tracker opens and writes it.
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace
{

using test_support::bits_of;
using test_support::float_of_bits;

constexpr int kTimeoutMs = 5000;
constexpr std::chrono::milliseconds kTimeout{kTimeoutMs};

using test_support::Reply;

class LinkPeer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        dir = scratch.path();
        link = dir + "/ttyPEER";
    }

    void TearDown() override
    {
        if (tracker >= 0)
            close(tracker);
        peer.end();
    }

    /* Starts linkpeer with args. before_exec runs in the test with the
     * child's pid, before the child runs linkpeer under that pid. */
    void start(std::vector<std::string> args,
               const std::function<void(pid_t)> &before_exec = {})
    {
        args.insert(args.begin(), LINKPEER_PATH);
        test_support::Launch launch(args);
        launch.before_start = before_exec;
        ASSERT_TRUE(peer.start(launch)) << peer.error();
    }

    /* Starts linkpeer on a pty published at link and waits until it is. */
    void start_on_pty(std::vector<std::string> extra = {},
                      const std::function<void(pid_t)> &before_exec = {})
    {
        extra.insert(extra.begin(), {"--pty", link});
        start(extra, before_exec);
        const std::string ready = next_line();
        ASSERT_EQ(ready.rfind("ready path=" + link + " slave=/dev/pts/", 0), 0u)
            << ready;
        char target[256] = {};
        ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(ready.substr(ready.find("slave=") + 6), target);
    }

    /* The next line linkpeer printed, without its newline; "" on EOF or
     * after kTimeout. */
    std::string next_line() { return peer.next_line(kTimeout); }

    /* Reads both outputs to their end and returns the exit status, or -1
     * when the process did not end within kTimeout. */
    int wait_exit() { return peer.wait(kTimeout); }

    /* Opens the link as the tracker does: non-blocking, raw. */
    void open_tracker_end()
    {
        tracker = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(tracker, 0) << std::strerror(errno);
        termios t;
        ASSERT_EQ(tcgetattr(tracker, &t), 0);
        cfmakeraw(&t);
        ASSERT_EQ(tcsetattr(tracker, TCSANOW, &t), 0);
    }

    /* Writes a target frame in the tracker's five pieces. */
    static void send_frame(int fd, float x1, float x2)
    {
        uint8_t frame[TC_FRAME_SIZE];
        tc_encode_target(frame, x1, x2);
        size_t at = 0;
        for (size_t piece : {1, 1, 8, 1, 1}) {
            ASSERT_EQ(write(fd, frame + at, piece), ssize_t(piece));
            at += piece;
        }
    }

    static std::vector<uint8_t> read_bytes(int fd, size_t n)
    {
        std::vector<uint8_t> got;
        test_support::read_until(fd, &got, n, kTimeoutMs);
        return got;
    }

    static Reply read_reply(int fd)
    {
        const std::vector<uint8_t> b = read_bytes(fd, TC_REPLY_SIZE);
        Reply r{NAN, NAN};
        EXPECT_EQ(b.size(), size_t(TC_REPLY_SIZE));
        if (b.size() == TC_REPLY_SIZE)
            tc_decode_reply(b.data(), &r.value1, &r.value2);
        return r;
    }

    test_support::TempDir scratch{"linkpeer_test"};
    std::string dir, link;
    test_support::Child peer;
    int tracker = -1;
};

struct FrameLine {
    unsigned long n = 0;
    float x1 = NAN, x2 = NAN;
    std::string answer; // what follows "-> "
};

FrameLine parse_frame_line(const std::string &line)
{
    FrameLine f;
    int at = 0;
    if (std::sscanf(line.c_str(), "frame %lu x1=%f x2=%f -> %n", &f.n, &f.x1,
                    &f.x2, &at) == 3 &&
        at > 0)
        f.answer = line.substr(size_t(at));
    return f;
}

TEST_F(LinkPeer, AnswersEachFrameByTheReplyRule)
{
    start_on_pty({"--frame-width", "200", "--gain", "0.5"});
    open_tracker_end();

    // Offsets that drive the pan to both limits, and a position whose
    // encoding is made of marker bytes (21 2A 21 42, about 40.29).
    const float xs[] = {150, 0, -300, 260, 400, float_of_bits(0x42212A21)};
    test_support::ReplyOracle rule(200, 0.5);
    unsigned long n = 0;
    for (float x1 : xs) {
        SCOPED_TRACE(x1);
        if (n == 2) {
            const uint8_t garbage[] = {'*', 'x', '!', '!', '*'};
            ASSERT_EQ(write(tracker, garbage, sizeof garbage),
                      ssize_t(sizeof garbage));
        }
        send_frame(tracker, x1, 1.5f);
        const Reply want = rule.next(x1);
        const Reply got = read_reply(tracker);
        EXPECT_EQ(bits_of(got.value1), bits_of(want.value1));
        EXPECT_EQ(bits_of(got.value2), bits_of(want.value2));

        const FrameLine line = parse_frame_line(next_line());
        EXPECT_EQ(line.n, ++n);
        EXPECT_NEAR(line.x1, x1, 0.0005);
        EXPECT_NEAR(line.x2, 1.5, 0.0005);
        float v1 = NAN, v2 = NAN;
        ASSERT_EQ(
            std::sscanf(line.answer.c_str(), "value1=%f value2=%f", &v1, &v2),
            2)
            << line.answer;
        EXPECT_NEAR(v1, want.value1, 0.0005);
        EXPECT_NEAR(v2, want.value2, 0.0005);
    }

    ASSERT_TRUE(peer.signal(SIGTERM));
    EXPECT_EQ(wait_exit(), 0) << peer.err();
    EXPECT_EQ(next_line(),
              "summary frames=6 discarded_bytes=5 replies=6 flood_bytes=0");
    struct stat st;
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "the symlink must be removed";
}

/* With the defaults (a gain of 0.05, which no float holds exactly) and x
 * values that are not finite, which must leave the pan where it was. */
TEST_F(LinkPeer, DefaultRuleKeepsThePanOnNonFiniteX)
{
    start_on_pty();
    open_tracker_end();
    const float xs[] = {100, NAN, INFINITY, -INFINITY, 95.5f, 33.25f, 1e30f};
    test_support::ReplyOracle rule;
    unsigned long n = 0;
    for (float x1 : xs) {
        SCOPED_TRACE(x1);
        send_frame(tracker, x1, 0);
        const Reply want = rule.next(x1);
        const Reply got = read_reply(tracker);
        if (std::isnan(want.value1))
            EXPECT_TRUE(std::isnan(got.value1)) << got.value1;
        else
            EXPECT_EQ(bits_of(got.value1), bits_of(want.value1));
        EXPECT_EQ(bits_of(got.value2), bits_of(want.value2))
            << got.value2 << ", want " << want.value2;
        EXPECT_EQ(parse_frame_line(next_line()).n, ++n);
    }
    ASSERT_TRUE(peer.signal(SIGTERM));
    EXPECT_EQ(wait_exit(), 0) << peer.err();
}

/* --silent sends nothing; the frame's line comes after any reply would have
 * been written, so an empty queue after the line means none was sent. */
TEST_F(LinkPeer, SilentDecodesButDoesNotAnswer)
{
    start_on_pty({"--silent"});
    open_tracker_end();
    for (unsigned long n = 1; n <= 2; n++) {
        send_frame(tracker, 10.0f * float(n), 0);
        const FrameLine line = parse_frame_line(next_line());
        EXPECT_EQ(line.n, n);
        EXPECT_EQ(line.answer, "none");
        uint8_t b;
        EXPECT_EQ(read(tracker, &b, 1), -1);
        EXPECT_EQ(errno, EAGAIN);
    }
    ASSERT_TRUE(peer.signal(SIGINT));
    EXPECT_EQ(wait_exit(), 0) << peer.err();
    EXPECT_EQ(next_line(),
              "summary frames=2 discarded_bytes=0 replies=0 flood_bytes=0");
}

class LinkPeerFlood : public LinkPeer
{
  protected:
    /* The bytes linkpeer floods in answer to three frames. */
    std::vector<uint8_t> flood(const char *seed)
    {
        start_on_pty({"--flood", "--seed", seed, "--max-frames", "3"});
        open_tracker_end();
        std::vector<uint8_t> all;
        size_t total = 0;
        for (int n = 0; n < 3; n++) {
            send_frame(tracker, 1, 2);
            const FrameLine line = parse_frame_line(next_line());
            unsigned bytes = 0;
            EXPECT_EQ(std::sscanf(line.answer.c_str(), "flood %u", &bytes), 1)
                << line.answer;
            EXPECT_GE(bytes, 1u);
            EXPECT_LE(bytes, 64u);
            const std::vector<uint8_t> got = read_bytes(tracker, bytes);
            EXPECT_EQ(got.size(), bytes);
            all.insert(all.end(), got.begin(), got.end());
            total += bytes;
        }
        EXPECT_EQ(wait_exit(), 0) << peer.err();
        EXPECT_EQ(next_line(), "summary frames=3 discarded_bytes=0 replies=0 "
                               "flood_bytes=" +
                                   std::to_string(total));
        close(tracker);
        tracker = -1;
        peer.out().clear();
        return all;
    }
};

TEST_F(LinkPeerFlood, FloodsRandomBytesThatFollowTheSeed)
{
    const std::vector<uint8_t> first = flood("7");
    EXPECT_EQ(flood("7"), first);
    EXPECT_NE(flood("8"), first);
}

/* After the hang-up the tracker's end reads 0 and fails writes with EIO,
 * while linkpeer stays until it is told to stop. */
TEST_F(LinkPeer, HangupAfterClosesTheLineOnceTheReplyIsRead)
{
    start_on_pty({"--hangup-after", "1"});
    open_tracker_end();
    send_frame(tracker, 100, 50);
    const Reply r = read_reply(tracker);
    EXPECT_FLOAT_EQ(r.value1, 20.0f);
    EXPECT_FLOAT_EQ(r.value2, 1.0f);
    EXPECT_EQ(parse_frame_line(next_line()).n, 1u);
    EXPECT_EQ(next_line(), "hangup frames=1");

    uint8_t b = '*';
    EXPECT_EQ(write(tracker, &b, 1), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(read(tracker, &b, 1), 0);

    ASSERT_TRUE(peer.signal(SIGTERM));
    EXPECT_EQ(wait_exit(), 0) << peer.err();
    EXPECT_EQ(next_line(),
              "summary frames=1 discarded_bytes=0 replies=1 flood_bytes=0");
}

/* The tracker may close its end and open it again; linkpeer keeps the line.
 * With --max-frames it then ends by itself and removes its symlink. */
TEST_F(LinkPeer, KeepsTheLineWhileTheTrackerReopensIt)
{
    start_on_pty({"--max-frames", "2"});
    open_tracker_end();
    send_frame(tracker, 80, 0);
    EXPECT_FLOAT_EQ(read_reply(tracker).value1, 0.0f);
    EXPECT_EQ(parse_frame_line(next_line()).n, 1u);
    close(tracker);

    open_tracker_end();
    send_frame(tracker, 90, 0);
    EXPECT_FLOAT_EQ(read_reply(tracker).value1, 10.0f);
    EXPECT_EQ(parse_frame_line(next_line()).n, 2u);

    EXPECT_EQ(wait_exit(), 0) << peer.err();
    EXPECT_EQ(next_line(),
              "summary frames=2 discarded_bytes=0 replies=2 flood_bytes=0");
    struct stat st;
    EXPECT_NE(lstat(link.c_str(), &st), 0);
}

TEST_F(LinkPeer, ReplacesAStaleSymlink)
{
    ASSERT_EQ(symlink("/nonexistent/pts/99", link.c_str()), 0);
    start_on_pty();
    ASSERT_TRUE(peer.signal(SIGTERM));
    EXPECT_EQ(wait_exit(), 0) << peer.err();
}

/* The link is made under a temporary name beside PATH first; files that
 * happen to hold such names belong to somebody else and stay as they are. */
TEST_F(LinkPeer, LeavesFilesBesideTheLinkAlone)
{
    std::vector<std::string> bystanders;
    start_on_pty({}, [&](pid_t child) {
        const std::string base = link + "." + std::to_string(child);
        bystanders = {base, base + ".0", base + ".1"};
        for (const std::string &path : bystanders) {
            FILE *f = std::fopen(path.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs("keep", f);
            std::fclose(f);
        }
    });
    for (const std::string &path : bystanders) {
        FILE *f = std::fopen(path.c_str(), "r");
        ASSERT_NE(f, nullptr) << path << " was removed";
        char text[8] = {};
        EXPECT_EQ(std::fread(text, 1, sizeof text, f), 4u);
        std::fclose(f);
        EXPECT_STREQ(text, "keep") << path;
    }
    ASSERT_TRUE(peer.signal(SIGTERM));
    EXPECT_EQ(wait_exit(), 0) << peer.err();
}

/* --device configures a serial line it is given; a pty's slave stands in
 * for the device, and its master for the tracker's end of the wire. */
TEST_F(LinkPeer, DeviceModeSetsTheLineRawAndAnswers)
{
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    start({"--device", name});
    EXPECT_EQ(next_line(),
              std::string("ready path=") + name + " slave=" + name);

    termios t;
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
    EXPECT_EQ(cfgetispeed(&t), speed_t(B115200));
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t(CS8));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | INLCR), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 1);

    send_frame(master, 0, 0);
    EXPECT_FLOAT_EQ(read_reply(master).value1, -80.0f);
    EXPECT_EQ(parse_frame_line(next_line()).n, 1u);
    ASSERT_TRUE(peer.signal(SIGINT));
    EXPECT_EQ(wait_exit(), 0) << peer.err();
    close(slave);
    close(master);
}

struct BadCommandLine {
    std::vector<std::string> args; // "@" stands for a regular file
    const char *message;
};

TEST_F(LinkPeer, RejectsBadCommandLinesWithStatus2)
{
    const BadCommandLine cases[] = {
        {{}, "give exactly one of --pty PATH and --device DEV"},
        {{"--pty", "@", "--device", "/dev/null"}, "give exactly one of"},
        {{"--pty"}, "option '--pty' needs an argument"},
        {{"--pty", "@"}, "exists and is not a symlink"},
        {{"--device", "/nonexistent/ttyUSB0"},
         "cannot open device /nonexistent/ttyUSB0"},
        {{"--device", "/dev/null"}, "cannot configure device /dev/null"},
        {{"--pty", "x", "--baud", "9600"}, "unknown option '--baud'"},
        {{"--pty", "x", "--gain", "fast"}, "--gain needs a finite number"},
        {{"--pty", "x", "--frame-width", "0"}, "--frame-width must be above 0"},
        {{"--pty", "x", "--max-frames", "-1"}, "--max-frames needs a whole"},
        {{"--pty", "x", "--hangup-after", "0"}, "--hangup-after needs a whole"},
        {{"--pty", "x", "--silent", "--flood"}, "exclude each other"},
        {{"--pty", "x", "extra"}, "unexpected argument 'extra'"},
    };
    const std::string file = dir + "/regular";
    FILE *f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("keep\n", f);
    std::fclose(f);

    for (const BadCommandLine &c : cases) {
        std::vector<std::string> args = c.args;
        std::string shown;
        for (std::string &a : args) {
            if (a == "@")
                a = file;
            else if (a == "x")
                a = link;
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        peer.err().clear();
        peer.out().clear();
        start(args);
        EXPECT_EQ(wait_exit(), 2);
        EXPECT_EQ(peer.err().rfind("linkpeer: ", 0), 0u) << peer.err();
        EXPECT_NE(peer.err().find(c.message), std::string::npos) << peer.err();
        EXPECT_NE(peer.err().find("\nusage: linkpeer "), std::string::npos)
            << peer.err();
        EXPECT_EQ(peer.out(), "");
    }
    struct stat st;
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 5);
    EXPECT_NE(lstat(link.c_str(), &st), 0);
}

} // namespace
