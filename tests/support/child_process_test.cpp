// The child-process helper that every test running a program relies on:
// its statuses, its outputs, and above all that it leaves no process
// behind.
#include "child_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using test_support::Child;
using test_support::Launch;

Launch shell(const std::string &script) { return Launch({"sh", "-c", script}); }

// Whether pid names a live process (a zombie counts as gone).
bool alive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return false;
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() &&
           text[close + 2] != 'Z';
}

// Whether pid is gone within a few seconds: a killed process that its
// parent no longer waits for is reaped by init, not at once.
bool gone_soon(pid_t pid)
{
    for (int i = 0; i < 500 && alive(pid); i++)
        std::this_thread::sleep_for(10ms);
    return !alive(pid);
}

TEST(ChildProcess, StatusIsTheExitCodeOr128PlusTheSignal)
{
    const struct {
        const char *script;
        int status;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -TERM $$", 128 + SIGTERM},
        {"kill -KILL $$", 128 + SIGKILL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        const test_support::Finished f =
            test_support::run(shell(c.script), 10s);
        EXPECT_FALSE(f.timed_out);
        EXPECT_EQ(f.status, c.status) << f.err;
    }
}

TEST(ChildProcess, ATimeoutKillsTheWholeGroup)
{
    Child child;
    ASSERT_TRUE(child.start(shell("sleep 60 & echo $!; sleep 60")))
        << child.error();
    const pid_t grandchild = std::stoi(child.next_line(10s));
    ASSERT_TRUE(alive(grandchild));

    EXPECT_EQ(child.wait(100ms), test_support::kTimedOut);
    EXPECT_FALSE(child.running());
    EXPECT_TRUE(gone_soon(grandchild)) << "the child's own child was left";
}

// A signal goes to the child alone, as a user's kill does, so a script's
// own clean-up is what is tested; what the script then leaves behind goes
// with the Child.
TEST(ChildProcess, SignalsReachTheChildAloneAndLeftoversGoAtTheEnd)
{
    Child child;
    ASSERT_TRUE(child.start(shell("trap 'echo stopping; exit 5' TERM; "
                                  "sleep 60 & echo $!; wait")))
        << child.error();
    const pid_t grandchild = std::stoi(child.next_line(10s));

    EXPECT_EQ(child.stop(SIGTERM, 10s), 5);
    EXPECT_EQ(child.next_line(0ms), "stopping");
    EXPECT_TRUE(alive(grandchild)) << "the signal went to the whole group";

    child.end();
    EXPECT_TRUE(gone_soon(grandchild)) << "end() left the child's own child";
}

// With a grace period the child is asked to stop first, so a script can
// clean up; one that ignores the request is killed when the grace is over.
TEST(ChildProcess, EndGivesAGraceToStopOnSigtermThenKills)
{
    test_support::TempDir dir("child-process");
    ASSERT_FALSE(dir.path().empty());
    const std::string mark = dir.path() + "/cleaned";
    Launch polite =
        shell("trap 'echo done >\"" + mark +
              "\"; exit 0' TERM; echo up; while :; do sleep 0.1; done");
    polite.stop_grace = 10s;
    {
        Child child;
        ASSERT_TRUE(child.start(polite)) << child.error();
        ASSERT_EQ(child.next_line(10s), "up");
    }
    std::ifstream cleaned(mark);
    std::string text;
    EXPECT_TRUE(std::getline(cleaned, text)) << "no clean-up on SIGTERM";
    EXPECT_EQ(text, "done");

    Launch stubborn =
        shell("trap '' TERM; echo $$; while :; do sleep 0.1; done");
    stubborn.stop_grace = 200ms;
    pid_t pid;
    {
        Child child;
        ASSERT_TRUE(child.start(stubborn)) << child.error();
        pid = std::stoi(child.next_line(10s));
    }
    EXPECT_FALSE(alive(pid));
}

// A test process killed outright (a ctest timeout, a crash) runs no
// destructor: its children are told by the kernel instead.
TEST(ChildProcess, AChildEndsWhenTheTestProcessDies)
{
    Child test_process;
    ASSERT_TRUE(test_process.start(
        [] {
            Child child;
            if (!child.start(shell("exec sleep 60")))
                _exit(1);
            std::printf("%d\n", int(child.pid()));
            std::fflush(stdout);
            pause();
        },
        Launch()))
        << test_process.error();
    const std::string line = test_process.next_line(10s);
    ASSERT_FALSE(line.empty());
    const pid_t child = std::stoi(line);
    ASSERT_TRUE(alive(child));

    ASSERT_TRUE(test_process.signal(SIGKILL));
    EXPECT_EQ(test_process.wait(10s), 128 + SIGKILL);
    EXPECT_TRUE(gone_soon(child)) << "the child outlived the test process";
}

TEST(ChildProcess, RunKillsWhatAFinishedChildLeftBehind)
{
    const test_support::Finished f = test_support::run(
        shell("sleep 60 </dev/null >/dev/null 2>&1 & echo $!"), 10s);
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_FALSE(f.timed_out);
    EXPECT_TRUE(gone_soon(std::stoi(f.out)));
}

TEST(ChildProcess, AProgramThatCannotRunIsNamedWithTheReason)
{
    Child child;
    EXPECT_FALSE(child.start(Launch({"/nonexistent/huespot-tool", "--help"})));
    EXPECT_EQ(
        child.error(),
        "cannot run /nonexistent/huespot-tool: No such file or directory");
    EXPECT_EQ(child.pid(), -1);

    Launch bad_stream = shell("true");
    bad_stream.out = test_support::to_fd(9999); // no such descriptor
    EXPECT_FALSE(child.start(bad_stream));
    EXPECT_EQ(child.error(),
              "cannot set up the streams of sh: Bad file descriptor");
    EXPECT_FALSE(child.start([] {}, bad_stream));
    EXPECT_EQ(child.error(),
              "cannot set up the streams of the function: Bad file descriptor");

    const test_support::Finished f =
        test_support::run(Launch({"no-such-program-of-huespot"}), 10s);
    EXPECT_EQ(f.status, -1);
    EXPECT_NE(f.err.find("cannot run no-such-program-of-huespot"),
              std::string::npos)
        << f.err;
}

// Standard error far beyond a pipe's capacity while the test waits for a
// line on standard output: reading one stream alone would hang both.
TEST(ChildProcess, ReadsBothOutputsAtOnce)
{
    Child child;
    ASSERT_TRUE(child.start(shell("head -c 300000 /dev/zero >&2; echo done; "
                                  "printf 'no newline'")))
        << child.error();
    EXPECT_EQ(child.next_line(10s), "done");
    EXPECT_EQ(child.wait(10s), 0);
    EXPECT_EQ(child.err().size(), 300000u);
    EXPECT_EQ(child.next_line(0ms), "") << "a line without its end is none";
    EXPECT_EQ(child.out(), "no newline");
}

TEST(ChildProcess, StandardInputIsEmptyAndTheEnvironmentAsGiven)
{
    Launch launch(
        {"sh", "-c", "cat; echo \"read=$? only=$ONLY home=${HOME-unset}\""});
    launch.env = std::vector<std::string>{"PATH=/usr/bin:/bin", "ONLY=1"};
    const test_support::Finished f = test_support::run(launch, 10s);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, "read=0 only=1 home=unset\n");
}

TEST(ChildProcess, StreamsGoToFilesAndDescriptorsAsAsked)
{
    test_support::TempDir dir("child-process");
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.path() + "/both.log";
    const int log = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(log, 0);
    Launch launch = shell("echo out; echo err >&2");
    launch.out = test_support::to_fd(log);
    launch.err = test_support::to_fd(log);
    const test_support::Finished f = test_support::run(launch, 10s);
    ::close(log);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out + f.err, "");
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "out\nerr\n");
}

TEST(ChildProcess, BeforeStartRunsWithThePidBeforeTheProgram)
{
    test_support::TempDir dir("child-process");
    ASSERT_FALSE(dir.path().empty());
    const std::string mark = dir.path() + "/mark";
    Child child;
    pid_t seen = -1;
    Launch launch = shell("cat '" + mark + "'; echo \" $$\"");
    launch.before_start = [&](pid_t pid) {
        seen = pid;
        std::ofstream(mark) << "written first";
    };
    ASSERT_TRUE(child.start(launch)) << child.error();
    EXPECT_EQ(seen, child.pid());
    EXPECT_EQ(child.next_line(10s), "written first " + std::to_string(seen));
    EXPECT_EQ(child.wait(10s), 0);
}

TEST(ChildProcess, RunsAFunctionInAForkedCopy)
{
    const test_support::Finished ok = test_support::run(
        [] {
            std::printf("to out\n");
            std::fprintf(stderr, "to err\n");
        },
        Launch{}, 10s);
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "to out\n");
    EXPECT_EQ(ok.err, "to err\n");

    // Without a group of its own the child may start a session.
    Launch no_group;
    no_group.own_group = false;
    const test_support::Finished session =
        test_support::run([] { _exit(setsid() < 0 ? 1 : 4); }, no_group, 10s);
    EXPECT_EQ(session.status, 4);
}

} // namespace
