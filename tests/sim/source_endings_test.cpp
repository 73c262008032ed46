// How huespot-sim's recorded camera judges the end of real-world sources:
// each case of the endings table (fixtures/endings.h) read to its end, with
// the status the program derives and the frame or file it names.
#include "endings.h"
#include "source_capture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

class SourceEndings : public test_support::TempDirTest
{
};

// A FIFO that is opened blocks for good: the alarm ends the test's process
// instead (its default action), so a hang fails and leaves nothing behind.
class HangGuard
{
  public:
    HangGuard() { ::alarm(60); }
    ~HangGuard() { ::alarm(0); }
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;
};

// What huespot-sim makes of source: the status and the message it prints.
struct Verdict {
    int status;
    std::string message;
    long frames;
};

Verdict judge(const std::string &source)
{
    const std::string no_frame = huespot::why_no_first_frame(source);
    if (!no_frame.empty())
        return {2, no_frame, 0};
    huespot::SourceCapture capture;
    if (!capture.open_source(source))
        return {-1, "opened for the probe but not for the run", 0};
    cv::Mat frame;
    while (capture.read(frame)) {
    }
    EXPECT_FALSE(capture.read(frame)) << "a frame after the end";
    return {capture.early_end().empty() ? 0 : 3, capture.early_end(),
            capture.frames_read()};
}

TEST_F(SourceEndings, EveryCaseGivesItsStatusAndNamesItsFrame)
{
    const HangGuard guard;
    const std::vector<test_fixtures::Ending> endings =
        test_fixtures::write_endings(dir_);
    ASSERT_GE(endings.size(), 30u);
    for (const test_fixtures::Ending &e : endings) {
        SCOPED_TRACE(e.name);
        const Verdict got = judge(e.source);
        EXPECT_EQ(got.status, e.status);
        EXPECT_EQ(got.message, e.message);
        EXPECT_EQ(got.frames, e.frames);
    }
}

TEST_F(SourceEndings, ADamagedChunkIsNamedAlthoughLaterFramesAreDelivered)
{
    const std::vector<test_fixtures::Ending> endings =
        test_fixtures::write_endings(dir_);
    for (const test_fixtures::Ending &e : endings) {
        if (e.name != "avi_chunk_header_damaged")
            continue;
        const Verdict got = judge(e.source);
        EXPECT_EQ(got.frames, 29) << "the backend skips the damaged picture";
        EXPECT_EQ(got.message.rfind("frame 12 ", 0), 0u) << got.message;
        return;
    }
    FAIL() << "no damaged-chunk case in the table";
}

} // namespace
