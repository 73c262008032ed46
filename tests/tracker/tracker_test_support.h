// Helpers shared by the tracker's tests: console capture, keypoint lists and
// a pseudo-terminal standing in for the UART.
#pragma once

#include "text_lines.h"
#include "uartlink.h"

#include <gtest/gtest.h>
#include <opencv2/core/types.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace huespot_test
{

// A FILE* whose output the test reads back as a string.
class CapturedOutput
{
  public:
    CapturedOutput() : file_(open_memstream(&buffer_, &length_)) {}
    ~CapturedOutput()
    {
        std::fclose(file_);
        std::free(buffer_);
    }
    CapturedOutput(const CapturedOutput &) = delete;
    CapturedOutput &operator=(const CapturedOutput &) = delete;

    std::FILE *file() { return file_; }
    std::string text()
    {
        std::fflush(file_);
        return std::string(buffer_, length_);
    }

  private:
    char *buffer_ = nullptr;
    size_t length_ = 0;
    std::FILE *file_;
};

using test_support::lines_of;

// Keypoints with the given sizes, each at its own position.
inline std::vector<cv::KeyPoint> keypoints_sized(std::vector<float> sizes)
{
    std::vector<cv::KeyPoint> kps;
    kps.reserve(sizes.size());
    for (size_t i = 0; i < sizes.size(); i++)
        kps.emplace_back(10.0f + 20.0f * i, 5.0f + 3.0f * i, sizes[i]);
    kps.shrink_to_fit(); // a read past the end is then a heap overflow
    return kps;
}

inline std::vector<unsigned char> bytes_of(const float (&values)[2])
{
    std::vector<unsigned char> bytes(sizeof values);
    std::memcpy(bytes.data(), values, sizeof values);
    return bytes;
}

// Opens a pseudo-terminal and sets the serial module up on its slave; the
// test plays the peer at the master. The module's state is program-wide, so
// one port per test.
class PtyPeerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char name[128];
        int slave = -1;
        ASSERT_EQ(openpty(&master_, &slave, name, nullptr, nullptr), 0)
            << std::strerror(errno);
        close(slave);
        ASSERT_NE(fcntl(master_, F_SETFL, O_NONBLOCK), -1);
        sd_setup(name);
    }

    void TearDown() override
    {
        sd_kill();
        if (master_ >= 0)
            close(master_);
    }

    void peer_sends(const std::vector<unsigned char> &bytes)
    {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }

    // Everything the tracker wrote that reaches the master within a short
    // bounded wait after the last byte.
    std::vector<unsigned char> peer_receives()
    {
        std::vector<unsigned char> got;
        pollfd pfd{master_, POLLIN, 0};
        while (poll(&pfd, 1, 200) == 1 && (pfd.revents & POLLIN)) {
            unsigned char buf[256];
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    int master_ = -1;
};

} // namespace huespot_test
