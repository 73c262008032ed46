// The huespot program itself, at its fixed device path: without the device,
// and with a pseudo-terminal bound there in a private mount namespace.
#include "child_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <regex>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

using test_support::Finished;

// The environment of a run: a plain path and, if the test has one, its
// sanitizer options; no display and no Qt platform.
std::vector<std::string> clean_environment()
{
    std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                    "HOME=/tmp", "LANG=C"};
    if (const char *asan = std::getenv("ASAN_OPTIONS"))
        env.push_back(std::string("ASAN_OPTIONS=") + asan);
    if (const char *ubsan = std::getenv("UBSAN_OPTIONS"))
        env.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
    return env;
}

// Runs argv in that environment with stdin from /dev/null, collecting both
// outputs. A run that outlives the timeout is killed with its process group.
Finished run(const std::vector<std::string> &argv, std::chrono::seconds timeout)
{
    test_support::Launch launch(argv);
    launch.env = clean_environment();
    return test_support::run(launch, timeout);
}

bool command_exists(const char *name)
{
    return run({"sh", "-c", "command -v \"$1\"", "sh", name},
               std::chrono::seconds(10))
               .status == 0;
}

std::string file_text(const fs::path &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(HuespotProgram, WithoutTheSerialDeviceStopsBeforeCameraAndWindows)
{
    if (access("/dev/ttyAMA1", F_OK) == 0)
        GTEST_SKIP() << "this machine has /dev/ttyAMA1";

    // No display and no Qt platform: touching the windows would abort the
    // process (status 134) instead of the serial failure's 255.
    const Finished f = run({HUESPOT_BIN}, std::chrono::seconds(60));

    ASSERT_FALSE(f.timed_out) << f.err;
    EXPECT_EQ(f.out, "Initializing serial port driver /dev/ttyAMA1...\n");
    EXPECT_NE(f.err.find("/dev/ttyAMA1: No such file or directory\n"),
              std::string::npos)
        << f.err;
    EXPECT_EQ(f.status, 255);
    // Opening the camera warns on standard error; Qt complains of no display.
    EXPECT_EQ(f.err.find("VIDEOIO"), std::string::npos) << f.err;
    EXPECT_EQ(f.err.find("qt."), std::string::npos) << f.err;
}

// The start-up lines with no camera, whatever frame rate the library reports
// for an unopened capture.
const std::regex kStartupLines("Initializing serial port driver "
                               "/dev/ttyAMA1\\.\\.\\.\n"
                               "set\n"
                               "\\.\\.\\.OK\n"
                               "\\.\n"
                               "Starting\n"
                               "fps= -?[0-9]+\\.[0-9]{3} \n");

class HuespotOnPty : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "binding a pseudo-terminal at /dev/ttyAMA1 needs "
                            "root for a private mount namespace";
        if (run({"unshare", "--mount", "--propagation", "private", "true"},
                std::chrono::seconds(10))
                .status != 0)
            GTEST_SKIP() << "unshare --mount is not permitted here";
        for (const char *tool : {"Xvfb", "xdotool", "gdb"})
            ASSERT_TRUE(command_exists(tool))
                << tool << " is missing: run scripts/install-deps";

        char name[128];
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0)
            << std::strerror(errno);
        slave_name_ = name;
        for (int fd : {master_, slave_}) {
            ASSERT_NE(fcntl(fd, F_SETFL, O_NONBLOCK), -1);
            ASSERT_NE(fcntl(fd, F_SETFD, FD_CLOEXEC), -1);
        }
        termios raw;
        ASSERT_EQ(tcgetattr(slave_, &raw), 0);
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(slave_, TCSANOW, &raw), 0);

        const std::string dir = test_support::make_temp_dir("huespot-pty");
        ASSERT_NE(dir, "") << std::strerror(errno);
        work_ = dir;
    }

    void TearDown() override
    {
        if (master_ >= 0)
            close(master_);
        if (slave_ >= 0)
            close(slave_);
        if (work_.empty())
            return;
        // One by one and never recursively: host-dev is a mount point inside
        // the namespace, an empty directory out here.
        std::error_code ignored;
        for (const char *name :
             {"host-dev", "stderr", "status", "stdout.fifo", "stdout",
              "snapshot.sh", "gdb-commands", "at-camera", "at-exit",
              "trackbars", "frame-windows", "gdb.log"})
            fs::remove(work_ / name, ignored);
        fs::remove(work_, ignored);
    }

    bool queue_empty(int fd)
    {
        char c;
        errno = 0;
        return read(fd, &c, 1) == -1 && errno == EAGAIN;
    }

    int master_ = -1;
    int slave_ = -1;
    std::string slave_name_;
    fs::path work_;
};

TEST_F(HuespotOnPty, StartsWithoutCameraAndStopsCleanly)
{
    // Stale input that start-up must flush away.
    ASSERT_EQ(write(master_, "stale", 5), 5);

    const Finished f =
        run({"unshare", "--mount", "--propagation", "private", "sh",
             HUESPOT_ON_PTY_SCRIPT, slave_name_, HUESPOT_BIN, work_.string()},
            std::chrono::seconds(240));
    ASSERT_FALSE(f.timed_out) << f.err;
    ASSERT_EQ(f.status, 0) << "namespace script failed:\n" << f.err;

    // Run 1, standard output a pipe.
    EXPECT_TRUE(std::regex_match(f.out, kStartupLines)) << f.out;
    EXPECT_EQ(file_text(work_ / "status"), "0\n")
        << file_text(work_ / "stderr");

    // Run 2, stopped where the camera opens: the lines printed so far have
    // reached the pipe (later, the libraries' own logging flushes it anyway).
    const std::string gdb_log = file_text(work_ / "gdb.log");
    EXPECT_EQ(file_text(work_ / "at-camera"),
              "Initializing serial port driver /dev/ttyAMA1...\n"
              "set\n...OK\n.\nStarting\n")
        << "gdb:\n"
        << gdb_log;
    // Stopped in exit(): every line is out, the tuning window exists and no
    // frame window was ever shown.
    EXPECT_TRUE(std::regex_match(file_text(work_ / "at-exit"), kStartupLines))
        << file_text(work_ / "at-exit");
    EXPECT_NE(file_text(work_ / "trackbars"), "") << gdb_log;
    EXPECT_EQ(file_text(work_ / "frame-windows"), "");

    // The line was set up raw at 115200 baud, the stale input flushed, and
    // nothing sent with no frame to send about.
    termios line;
    ASSERT_EQ(tcgetattr(slave_, &line), 0);
    EXPECT_EQ(line.c_cflag, 0x18B2u);
    EXPECT_TRUE(queue_empty(slave_)) << "stale input was not flushed";
    EXPECT_TRUE(queue_empty(master_)) << "huespot wrote to the serial line";
}

} // namespace
