// huespot-sim's live camera: which --video sources are cameras (told
// through sysfs, without opening them), which are refused, and how a camera
// that stops delivering frames is reported.
#include "fifo_and_socket.h"
#include "live_camera.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{

using Kind = huespot::SourceNode::Kind;

// Passed in as the highest camera number; video99 and video100 in the table below lie on either
// side of it.
constexpr int kMaxIndex = 99;
// The common tail of the refusals: the tests put the kind of node in front of it.
const char kNotASource[] = ", not a video file, an image sequence or a camera";

class Sources : public test_support::TempDirTest
{
  protected:
    // A sysfs tree under dir_ in which /dev/null's device number leads to
    // target, as /sys/dev/char/81:0 leads to .../video4linux/video0.
    std::string sysfs_with_null_as(const std::string &target) const
    {
        // /dev/null serves as the character device because it is there without any hardware. On
        // Linux its numbers are 1 and 3, so the link made below is sys/dev/char/1:3.
        struct stat st;
        EXPECT_EQ(stat("/dev/null", &st), 0);
        const std::string root = dir_ + "sys";
        const std::string char_dir = root + "/dev/char";
        std::filesystem::create_directories(char_dir);
        const std::string link = char_dir + "/" +
                                 std::to_string(major(st.st_rdev)) + ":" +
                                 std::to_string(minor(st.st_rdev));
        // symlink() fails when the name is taken, so a link left by an earlier call goes first.
        // Usually there is none, and the result is ignored.
        unlink(link.c_str());
        // The target's folders are never created, so the link dangles. The classification has to
        // work from the link's text and cannot follow it.
        EXPECT_EQ(symlink(target.c_str(), link.c_str()), 0);
        return root;
    }
};

TEST_F(Sources, RecordedSourcesAreLeftToTheCapture)
{
    const std::string file = dir_ + "clip.avi";
    // Only the file's presence matters here, so the pixels are left unset.
    ASSERT_TRUE(cv::imwrite(dir_ + "f_000.png", cv::Mat(4, 4, CV_8UC3)));
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // A missing file and a network address count as recorded too, with no reason given: reporting
    // them is left to whoever opens the source.
    for (const std::string &source :
         {file, dir_ + "f_%03d.png", dir_ + "missing.avi",
          std::string("rtsp://camera.local/stream")}) {
        const huespot::SourceNode node =
            huespot::classify_source(source, kMaxIndex);
        EXPECT_EQ(node.kind, Kind::recorded) << source;
        EXPECT_EQ(node.why, "") << source;
    }
}

TEST_F(Sources, RefusesWhatIsNeitherFileNorCameraWithoutOpeningIt)
{
    // Opening the FIFO for reading would block, as it has no writer.
    const test_support::FifoAndSocket files(dir_);
    // Without the two special files the first two rows would test missing paths, which are
    // classified as recorded.
    ASSERT_TRUE(files.made());
    const std::string &fifo = files.fifo;
    const std::string &socket_path = files.socket_path;

    const struct {
        std::string source;
        std::string why;
    } cases[] = {
        {fifo, "is a FIFO"},
        {socket_path, "is a socket"},
        {dir_, "is a directory"},
        {"/dev/null", "is a character device"},
    };
    for (const auto &c : cases) {
        // No sysfs root is passed, so /dev/null is looked up under the default one.
        const huespot::SourceNode node =
            huespot::classify_source(c.source, kMaxIndex);
        EXPECT_EQ(node.kind, Kind::refused) << c.source;
        EXPECT_EQ(node.why, c.why + kNotASource) << c.source;
    }
}

// Where sysfs says a character device leads: its kind, and the camera.
struct NodeCase {
    const char *name;
    const char *target; // of /sys/dev/char/MAJOR:MINOR
    Kind kind;
    int camera;
    const char *why;
};

// gtest finds this by the argument's type, so it has to stand in the same namespace as NodeCase.
void PrintTo(const NodeCase &c, std::ostream *os) { *os << c.name; }

// Must stay above kNodeCases, which keeps pointers into this string. Objects at file level are
// initialized in the order of their definition, so below the table it would not yet exist when
// c_str() is called.
const std::string kCharDevice =
    std::string("is a character device") + kNotASource;

// A camera needs both a parent folder named video4linux and a name made of "video" and digits
// alone. So video12 gives camera 12, while video1a fails by its letter and mem/video3 by its
// folder. A number too large for an int is held at 2147483647 instead of wrapping into the valid
// range. Refused nodes carry camera -1.
const NodeCase kNodeCases[] = {
    {"video0", "../../devices/platform/vivid.0/video4linux/video0",
     Kind::camera, 0, ""},
    {"video12", "../../devices/pci0000:00/usb1/1-1/video4linux/video12",
     Kind::camera, 12, ""},
    {"highest", "../../devices/virtual/video4linux/video99", Kind::camera, 99,
     ""},
    {"above_highest", "../../devices/virtual/video4linux/video100",
     Kind::refused, -1, "is camera 100, above the highest camera number, 99"},
    {"far_above_highest",
     "../../devices/virtual/video4linux/video99999999999999999999",
     Kind::refused, -1,
     "is camera 2147483647, above the highest camera number, 99"},
    {"subdevice", "../../devices/platform/v4l2/video4linux/v4l-subdev0",
     Kind::refused, -1, kCharDevice.c_str()},
    {"radio", "../../devices/platform/vivid.0/video4linux/radio0",
     Kind::refused, -1, kCharDevice.c_str()},
    {"video_without_number", "../../devices/virtual/video4linux/video",
     Kind::refused, -1, kCharDevice.c_str()},
    {"video_with_letters", "../../devices/virtual/video4linux/video1a",
     Kind::refused, -1, kCharDevice.c_str()},
    {"video_of_another_class", "../../devices/virtual/mem/video3",
     Kind::refused, -1, kCharDevice.c_str()},
    {"memory_device", "../../devices/virtual/mem/null", Kind::refused, -1,
     kCharDevice.c_str()},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from Sources.
class CharacterDevices : public Sources,
                         public testing::WithParamInterface<NodeCase>
{
};

TEST_P(CharacterDevices, AreCamerasWhenSysfsNamesAVideoNode)
{
    const NodeCase &c = GetParam();
    const std::string sysfs = sysfs_with_null_as(c.target);
    // By its own name and through a link, as /dev/v4l/by-id/ names nodes.
    const std::string link = dir_ + "by-id-camera";
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    // The link must give the same answer as the node, so it is the device behind the path that
    // counts and not the path's own name.
    for (const std::string &source : {std::string("/dev/null"), link}) {
        const huespot::SourceNode node =
            huespot::classify_source(source, kMaxIndex, sysfs);
        EXPECT_EQ(node.kind, c.kind) << source;
        EXPECT_EQ(node.camera, c.camera) << source;
        EXPECT_EQ(node.why, c.why) << source;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CharacterDevices, testing::ValuesIn(kNodeCases),
                         [](const testing::TestParamInfo<NodeCase> &param) {
                             // The name becomes part of the test's name, so it must be unique and
                             // hold only letters, digits and underscores.
                             return std::string(param.param.name);
                         });

// The folder given as sysfs does not exist. A failed lookup gives the same refusal as a device of
// another kind.
TEST_F(Sources, ACharacterDeviceThatSysfsDoesNotKnowIsRefused)
{
    const huespot::SourceNode node =
        huespot::classify_source("/dev/null", kMaxIndex, dir_ + "no-sysfs");
    EXPECT_EQ(node.kind, Kind::refused);
    EXPECT_EQ(node.why, kCharDevice);
}

// A camera that stops: an image sequence of three frames read through the
// live camera's reads stands in for one that is unplugged after three.
class StoppingCamera : public test_support::TempDirTest
{
  protected:
    void SetUp() override
    {
        // An override replaces the base's SetUp, so that has to be called by hand.
        TempDirTest::SetUp();
        // The frames have red values 0, 40 and 80, so that a skipped or repeated one shows. PNG
        // keeps them exactly.
        for (int n = 0; n < 3; n++)
            ASSERT_TRUE(cv::imwrite(
                dir_ + "f_00" + std::to_string(n) + ".png",
                cv::Mat(120, 160, CV_8UC3, cv::Scalar(0, 0, 40 * n))));
    }
};

TEST_F(StoppingCamera, NamesTheFirstFrameItDidNotDeliver)
{
    huespot::LiveCamera camera("camera 5");
    ASSERT_TRUE(camera.open(dir_ + "f_%03d.png", cv::CAP_IMAGES));
    cv::Mat frame;
    for (int n = 0; n < 3; n++) {
        camera >> frame;
        ASSERT_FALSE(frame.empty()) << "frame " << n;
        // Channel 2 is red, as OpenCV orders pixels blue, green, red.
        EXPECT_EQ(frame.at<cv::Vec3b>(0, 0)[2], 40 * n);
        EXPECT_EQ(camera.stopped(), "") << "frame " << n;
    }
    EXPECT_EQ(camera.frames_read(), 3);

    // Frames count from 0, so the fourth read misses frame 3, the same number as the count of
    // frames delivered.
    camera >> frame;
    EXPECT_TRUE(frame.empty());
    const std::string stopped = "frame 3 of camera 5 cannot be read: the "
                                "camera stopped delivering frames";
    EXPECT_EQ(camera.stopped(), stopped);
    // A later read keeps the first frame that was missing.
    EXPECT_FALSE(camera.read(frame));
    // The failure stays: another read changes neither the message nor the count.
    EXPECT_EQ(camera.stopped(), stopped);
    EXPECT_EQ(camera.frames_read(), 3);
}

TEST(LiveCamera, ThatNeverOpenedStopsAtFrameZero)
{
    huespot::LiveCamera camera("camera 0 (/dev/video0)");
    // The frame starts with pixels in it, so finding it empty afterwards shows that the failed
    // read cleared it.
    cv::Mat frame(2, 2, CV_8UC3);
    camera >> frame;
    EXPECT_TRUE(frame.empty());
    EXPECT_EQ(camera.stopped(), "frame 0 of camera 0 (/dev/video0) cannot be "
                                "read: the camera stopped delivering frames");
}

} // namespace
