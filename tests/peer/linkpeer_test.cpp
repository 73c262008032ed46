// linkpeer run as a child process on its own pty, driven from the tracker's
// end of the line the way the tracker opens and writes it.
#include "float_bits.h"
#include "target_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace
{

using test_support::bits_of;
using test_support::float_of_bits;

constexpr int kTimeoutMs = 5000;

struct Reply {
    float value1, value2;
};

/* The documented reply rule, for checking what linkpeer sends. */
struct ReplyRule {
    float frame_width, gain;
    double pan = 0;

    Reply next(float x1)
    {
        const float value1 = x1 - frame_width / 2;
        pan = std::clamp(pan + gain * value1, -90.0, 90.0);
        return {value1, float(pan)};
    }
};

class LinkPeer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/linkpeer_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr) << std::strerror(errno);
        dir = tmpl;
        link = dir + "/ttyPEER";
    }

    void TearDown() override
    {
        if (tracker >= 0)
            close(tracker);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {out_fd, err_fd})
            if (fd >= 0)
                close(fd);
        std::string rm = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(rm.c_str()), 0);
    }

    /* Starts linkpeer with args. before_exec runs in the test with the
     * child's pid, before the child runs linkpeer under that pid. */
    void start(std::vector<std::string> args,
               const std::function<void(pid_t)> &before_exec = {})
    {
        for (int *fd : {&out_fd, &err_fd})
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
        int out[2], err[2], gate[2];
        ASSERT_EQ(pipe(out), 0);
        ASSERT_EQ(pipe(err), 0);
        ASSERT_EQ(pipe(gate), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(gate[1]);
            char go;
            if (read(gate[0], &go, 1) != 1)
                _exit(127);
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            for (int fd : {out[0], out[1], err[0], err[1], gate[0]})
                close(fd);
            std::vector<char *> argv{const_cast<char *>(LINKPEER_PATH)};
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(LINKPEER_PATH, argv.data());
            _exit(127);
        }
        close(gate[0]);
        if (before_exec)
            before_exec(pid);
        EXPECT_EQ(write(gate[1], "x", 1), 1);
        close(gate[1]);
        close(out[1]);
        close(err[1]);
        out_fd = out[0];
        err_fd = err[0];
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
     * after kTimeoutMs. */
    std::string next_line()
    {
        for (;;) {
            const size_t nl = out_buf.find('\n');
            if (nl != std::string::npos) {
                std::string line = out_buf.substr(0, nl);
                out_buf.erase(0, nl + 1);
                return line;
            }
            if (!read_some(out_fd, out_buf))
                return "";
        }
    }

    /* Reads both outputs to their end and returns the exit status, or -1
     * when the process did not end within kTimeoutMs. */
    int wait_exit()
    {
        while (read_some(out_fd, out_buf)) {
        }
        while (read_some(err_fd, err_buf)) {
        }
        int status = 0;
        for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited++) {
            if (waited * 10 > kTimeoutMs)
                return -1;
            poll(nullptr, 0, 10); // the pipes are closed: only the reap is left
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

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
        while (got.size() < n) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, kTimeoutMs) != 1)
                break;
            uint8_t buf[64];
            ssize_t r = read(fd, buf, std::min(sizeof buf, n - got.size()));
            if (r <= 0)
                break;
            got.insert(got.end(), buf, buf + r);
        }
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

    std::string dir, link;
    pid_t pid = -1;
    int out_fd = -1, err_fd = -1, tracker = -1;
    std::string out_buf, err_buf;

  private:
    static bool read_some(int fd, std::string &into)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kTimeoutMs) != 1)
            return false;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        into.append(buf, size_t(n));
        return true;
    }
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
    ReplyRule rule{200, 0.5f};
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
        EXPECT_FLOAT_EQ(got.value1, want.value1);
        EXPECT_FLOAT_EQ(got.value2, want.value2);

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

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(wait_exit(), 0) << err_buf;
    EXPECT_EQ(next_line(),
              "summary frames=6 discarded_bytes=5 replies=6 flood_bytes=0");
    struct stat st;
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "the symlink must be removed";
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
    ASSERT_EQ(kill(pid, SIGINT), 0);
    EXPECT_EQ(wait_exit(), 0) << err_buf;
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
        EXPECT_EQ(wait_exit(), 0) << err_buf;
        EXPECT_EQ(next_line(), "summary frames=3 discarded_bytes=0 replies=0 "
                               "flood_bytes=" +
                                   std::to_string(total));
        close(tracker);
        tracker = -1;
        out_buf.clear();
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

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(wait_exit(), 0) << err_buf;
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

    EXPECT_EQ(wait_exit(), 0) << err_buf;
    EXPECT_EQ(next_line(),
              "summary frames=2 discarded_bytes=0 replies=2 flood_bytes=0");
    struct stat st;
    EXPECT_NE(lstat(link.c_str(), &st), 0);
}

TEST_F(LinkPeer, ReplacesAStaleSymlink)
{
    ASSERT_EQ(symlink("/nonexistent/pts/99", link.c_str()), 0);
    start_on_pty();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(wait_exit(), 0) << err_buf;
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
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(wait_exit(), 0) << err_buf;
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
    ASSERT_EQ(kill(pid, SIGINT), 0);
    EXPECT_EQ(wait_exit(), 0) << err_buf;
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
        err_buf.clear();
        out_buf.clear();
        start(args);
        EXPECT_EQ(wait_exit(), 2);
        EXPECT_EQ(err_buf.rfind("linkpeer: ", 0), 0u) << err_buf;
        EXPECT_NE(err_buf.find(c.message), std::string::npos) << err_buf;
        EXPECT_NE(err_buf.find("\nusage: linkpeer "), std::string::npos)
            << err_buf;
        EXPECT_EQ(out_buf, "");
    }
    struct stat st;
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 5);
    EXPECT_NE(lstat(link.c_str(), &st), 0);
}

} // namespace
