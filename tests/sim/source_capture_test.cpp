// huespot-sim's recorded camera: image sequences whose frame size changes,
// frames that cannot be read in the middle of a source, files of other pixel
// formats, and videos cut short; and the helpers that name a sequence's
// files.
#include "image_sequence.h"
#include "image_stages.h"
#include "scene.h"
#include "source_capture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace scene = huespot::scene;

namespace
{

class SequenceDir : public test_support::TempDirTest
{
  protected:
    // dir_ is joined without a slash, so it has to end in one.
    std::string pattern() const { return dir_ + "f_%03d.png"; }
    std::string file(long n) const
    {
        // Names come from the same function that the SequencePattern test below checks on its own,
        // so a fault there would show in these tests too.
        return huespot::sequence_file(pattern(), n);
    }

    void write_text(const std::string &path, const std::string &text) const
    {
        // The stream is a temporary: it is flushed and closed at the end of the statement, so the
        // file is complete for whatever reads it next.
        std::ofstream(path, std::ios::binary) << text;
    }
};

// A frame of the synthetic scene with its two detectable disks (the scene
// schedule puts the ball and the blob in frames 30..49 of 120).
struct SceneFrame {
    // The config and the frame number together settle both the picture and the disks in it, so the
    // truth can be computed again after the image went through a file.
    scene::Config config;
    int k;
};

SceneFrame scene_frame(int width, int height, int k)
{
    scene::Config config;
    config.width = width;
    config.height = height;
    return {config, k};
}

// Every detectable disk of the frame is found, at its centre within half a
// pixel, and nothing else is.
void expect_blobs_of(const SceneFrame &truth, const cv::Mat &frame)
{
    // ASSERT leaves only this helper, not the test that called it. The type comes first because
    // the stages below expect 8-bit BGR.
    ASSERT_EQ(frame.type(), CV_8UC3);
    ASSERT_EQ(frame.cols, truth.config.width);
    ASSERT_EQ(frame.rows, truth.config.height);
    cv::Mat hsv, mask;
    std::vector<cv::KeyPoint> keypoints;
    auto detector = huespot::create_blob_detector();
    // The same two stages for every frame: the default thresholds turn it into a mask, and the
    // detector turns the mask into keypoints.
    huespot::threshold_hsv(frame, huespot::HsvThresholds{}, hsv, mask);
    huespot::detect_blobs(*detector, mask, keypoints);

    std::vector<scene::Disk> disks;
    for (const scene::Disk &d : scene::scene_disks(truth.config, truth.k))
        if (d.detectable)
            disks.push_back(d);
    // Equal counts, together with a match for each disk below, leave no room for an extra blob, as
    // long as no two disks lie within a pixel of each other.
    ASSERT_EQ(keypoints.size(), disks.size());
    for (const scene::Disk &d : disks) {
        bool found = false;
        for (const cv::KeyPoint &kp : keypoints)
            found = found || (std::abs(kp.pt.x - d.x) < 0.5f &&
                              std::abs(kp.pt.y - d.y) < 0.5f);
        EXPECT_TRUE(found) << "no blob at " << d.x << "," << d.y << " in a "
                           << frame.cols << "x" << frame.rows << " frame";
    }
}

// One file is written per entry, in this order, so a size that appears twice means two frames of
// that size.
struct SizeChange {
    const char *name;
    std::vector<cv::Size> sizes;
};

// Named in test listings by its case name.
void PrintTo(const SizeChange &c, std::ostream *os) { *os << c.name; }

class ChangingSizes : public SequenceDir,
                      public ::testing::WithParamInterface<SizeChange>
{
};

TEST_P(ChangingSizes, EveryFrameKeepsItsOwnSizeAndBlobs)
{
    std::vector<SceneFrame> truth;
    for (const cv::Size &size : GetParam().sizes) {
        // Four sizes give scene frames 30, 33, 36 and 39, all in the range that holds both disks.
        // A list of more than seven would leave it, as 30 + 7 * 3 is 51.
        const int k = 30 + static_cast<int>(truth.size()) * 3;
        truth.push_back(scene_frame(size.width, size.height, k));
        // The entry was added just before, so the file number is the size less one, and the files
        // start at 0.
        ASSERT_TRUE(cv::imwrite(file(static_cast<long>(truth.size()) - 1),
                                scene::render_frame(truth.back().config, k)));
    }

    huespot::SourceCapture capture;
    ASSERT_TRUE(capture.open_source(pattern()));
    cv::Mat frame;
    for (const SceneFrame &expected : truth) {
        // Reading through the base class shows that the capture's own reading is reached by a
        // virtual call. Without that, the base's reader would run instead.
        cv::VideoCapture &camera = capture; // as the frame loop reads it
        camera >> frame;
        expect_blobs_of(expected, frame);
    }
    // A read past the last file fails and empties the frame, but it is no early end, because no
    // later file of the sequence exists.
    EXPECT_FALSE(capture.read(frame));
    EXPECT_TRUE(frame.empty());
    EXPECT_EQ(capture.early_end(), "") << "the sequence simply ended";
}

// Every case goes through a single open capture, so the size has to change between two reads
// without opening it again. The TEST_P below is run for these cases too, although it comes later,
// because gtest pairs tests and values when the program starts.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ChangingSizes,
    ::testing::Values(
        SizeChange{"shrink", {{640, 480}, {640, 480}, {160, 120}, {160, 120}}},
        SizeChange{"grow", {{160, 120}, {320, 240}, {320, 240}, {160, 120}}},
        SizeChange{"alternate",
                   {{160, 120}, {640, 480}, {160, 120}, {640, 480}}}),
    [](const auto &named) { return std::string(named.param.name); });

// The frames are the very pixels OpenCV's image-sequence reader gives for
// the same files, at every size and in either encoding.
TEST_P(ChangingSizes, FramesAreThoseOfOpenCvsSequenceReader)
{
    // PNG is exact, while JPEG is not: there the pixels agree only if both readers decode the file
    // in the same way.
    for (const char *extension : {".png", ".jpg"}) {
        // The prefix differs from the fixture's f_ files, and this name hides the fixture's
        // pattern() method inside the loop.
        const std::string pattern = dir_ + "g_%03d" + extension;
        int n = 0;
        for (const cv::Size &size : GetParam().sizes) {
            scene::Config config;
            config.width = size.width;
            config.height = size.height;
            ASSERT_TRUE(cv::imwrite(huespot::sequence_file(pattern, n),
                                    scene::render_frame(config, 30 + 3 * n)));
            n++;
        }
        huespot::SourceCapture capture;
        // The backend is named, so that the reference is the image-sequence reader and not
        // whichever backend would accept the pattern first.
        cv::VideoCapture reference(pattern, cv::CAP_IMAGES);
        ASSERT_TRUE(capture.open_source(pattern));
        ASSERT_TRUE(reference.isOpened());
        cv::Mat got, want;
        for (int k = 0; k < n; k++) {
            ASSERT_TRUE(capture.read(got)) << extension << " frame " << k;
            ASSERT_TRUE(reference.read(want)) << extension << " frame " << k;
            // Size and type are asserted before the norm, because cv::norm throws when they
            // differ.
            ASSERT_EQ(got.size(), want.size());
            ASSERT_EQ(got.type(), want.type());
            // NORM_INF is the largest difference of any channel of any pixel, so 0 means that the
            // images are identical.
            EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0)
                << extension << " frame " << k;
        }
        EXPECT_FALSE(capture.read(got));
    }
}

// How the third file of a five-file sequence is spoiled, and what the
// capture then says about frame 2.
struct BrokenFrame {
    const char *name;
    // Called with the path of file 2 once the whole sequence has been written.
    void (*spoil)(const std::string &path);
    // Only the end of the message; the test puts the frame number and the path before it.
    const char *says;
};

void PrintTo(const BrokenFrame &c, std::ostream *os) { *os << c.name; }

void truncate_half(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being read as the declaration of a function. The file
    // is read in full here, before the next statement opens it again and empties it.
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << bytes.substr(0, bytes.size() / 2);
}
void corrupt_body(const std::string &path)
{
    // Opening for both input and output keeps the contents; output alone would empty the file.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    // A PNG's signature and header chunk end at byte 33, so the size still reads well and the
    // damage falls on what follows. The 200 bytes replace others in a file longer than 240 bytes,
    // so its length stays the same and it is not reported as cut.
    f.seekp(40);
    f << std::string(200, '\x5A');
}
void empty_file(const std::string &path)
{
    // Opening with trunc is what empties the file, and nothing is written to it.
    std::ofstream(path, std::ios::trunc);
}
void text_file(const std::string &path)
{
    // Creates the file when there is none, so later tests also use this where a name only has to
    // exist.
    std::ofstream(path, std::ios::trunc) << "not an image\n";
}
void remove_file(const std::string &path) { unlink(path.c_str()); }
// A whole image of two channels (grey and alpha, as a PAM file holds it),
// which the decoder delivers as such and no camera does.
void two_channels(const std::string &path)
{
    // The 32 bytes are all the pixels of a 4 x 4 image with two channels, so nothing is missing
    // and the channel count is the only reason to refuse it. The file keeps its .png name, so the
    // format has to be told from the contents.
    std::ofstream(path, std::ios::trunc)
        << "P7\nWIDTH 4\nHEIGHT 4\nDEPTH 2\nMAXVAL 255\n"
           "TUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n"
        << std::string(32, '\x40');
}

class BrokenInTheMiddle : public SequenceDir,
                          public ::testing::WithParamInterface<BrokenFrame>
{
};

TEST_P(BrokenInTheMiddle, EndsThereAndNamesTheFrame)
{
    // All five files hold the same picture, since only the order of success and failure matters
    // here.
    for (int n = 0; n < 5; n++)
        ASSERT_TRUE(cv::imwrite(
            file(n),
            scene::render_frame(scene_frame(160, 120, 30).config, 30)));
    // Files 3 and 4 stay whole. For the removed file they are what turns a plain end of the
    // sequence into a gap.
    GetParam().spoil(file(2));

    huespot::SourceCapture capture;
    ASSERT_TRUE(capture.open_source(pattern()));
    cv::Mat frame;
    EXPECT_TRUE(capture.read(frame));
    EXPECT_TRUE(capture.read(frame));
    // Nothing is said about file 2 while the frames before it are still being read.
    EXPECT_EQ(capture.early_end(), "");
    EXPECT_FALSE(capture.read(frame));
    // The count of good frames, 2, is also the number of the first bad one, as frames count from
    // 0.
    EXPECT_EQ(capture.frames_read(), 2);
    EXPECT_EQ(capture.early_end(),
              "frame 2 (" + file(2) + ") " + GetParam().says);
}

// The reason after the colon appears only where one is known. Overwritten bytes and plain text get
// the general message alone, so these rows change if the structure check learns to say more.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenInTheMiddle,
    ::testing::Values(
        BrokenFrame{"truncated", truncate_half,
                    "cannot be read as an image: the file ends before the "
                    "image does"},
        BrokenFrame{"corrupt", corrupt_body, "cannot be read as an image"},
        BrokenFrame{"empty", empty_file,
                    "cannot be read as an image: it is empty"},
        BrokenFrame{"text", text_file, "cannot be read as an image"},
        BrokenFrame{"two_channels", two_channels,
                    "cannot be read as an image: it has 2 channels"},
        BrokenFrame{"missing", remove_file,
                    "is missing, and the sequence goes on after it"}),
    [](const auto &named) { return std::string(named.param.name); });

using SequenceStart = SequenceDir;

// File numbers and frame numbers part here: files 1 to 3 are frames 0 to 2, so the message must
// speak of frame 3 while it names file 4.
TEST_F(SequenceStart, NumbersFromOneWhenThereIsNoFileZero)
{
    const cv::Mat frame = scene::render_frame(scene::Config{}, 30);
    for (int n = 1; n <= 3; n++)
        ASSERT_TRUE(cv::imwrite(file(n), frame));
    text_file(file(4));
    // A good file after the bad one shows that reading stops there and does not skip ahead.
    ASSERT_TRUE(cv::imwrite(file(5), frame));

    huespot::SourceCapture capture;
    ASSERT_TRUE(capture.open_source(pattern()));
    cv::Mat got;
    // The condition does all the work, and the loop ends at the first read that fails.
    while (capture.read(got)) {
    }
    EXPECT_EQ(capture.frames_read(), 3);
    EXPECT_EQ(capture.early_end(),
              "frame 3 (" + file(4) + ") cannot be read as an image");
}

// Files of other pixel formats come out as the camera's 8-bit BGR.
struct PixelFormat {
    const char *name;
    int type;
    // Channel values in the order blue, green, red, alpha. Types with fewer channels use only the
    // first ones.
    cv::Scalar value;
    cv::Vec3b bgr;
};

void PrintTo(const PixelFormat &c, std::ostream *os) { *os << c.name; }

class OtherPixelFormats : public SequenceDir,
                          public ::testing::WithParamInterface<PixelFormat>
{
};

TEST_P(OtherPixelFormats, ComeOutAsEightBitBgr)
{
    const PixelFormat &format = GetParam();
    // cv::Mat takes rows before columns, so this is 40 wide and 30 high, which the cv::Size(40,
    // 30) below states the other way round.
    ASSERT_TRUE(
        cv::imwrite(file(0), cv::Mat(30, 40, format.type, format.value)));
    huespot::SourceCapture capture;
    ASSERT_TRUE(capture.open_source(pattern()));
    cv::Mat frame;
    ASSERT_TRUE(capture.read(frame));
    ASSERT_EQ(frame.type(), CV_8UC3);
    EXPECT_EQ(frame.size(), cv::Size(40, 30));
    // The picture is one solid colour, so a single pixel speaks for all of them.
    EXPECT_EQ(frame.at<cv::Vec3b>(10, 10), format.bgr);
}

// Grey is repeated in three channels. Alpha is dropped and not blended in, so 200 stays 200 at an
// alpha of 128. Sixteen bits are scaled down to eight and not clipped: 32768 / 256 is 128, where
// clipping would give 255.
INSTANTIATE_TEST_SUITE_P(
    Png, OtherPixelFormats,
    ::testing::Values(
        PixelFormat{"grey", CV_8UC1, cv::Scalar(90), {90, 90, 90}},
        PixelFormat{
            "alpha", CV_8UC4, cv::Scalar(200, 0, 180, 128), {200, 0, 180}},
        PixelFormat{
            "deep", CV_16UC3, cv::Scalar(65535, 0, 32768), {255, 0, 128}}),
    [](const auto &named) { return std::string(named.param.name); });

// Whole and cut videos written by OpenCV's own writer, as a container
// names them. An AVI's cut falls inside a picture, which the decoder may
// still deliver in part, and its chunks name that picture; a container
// judged by its timing names the frame after the last one delivered.
struct Container {
    const char *extension;
    // When set, the test accepts either of two frame numbers at the cut; otherwise exactly one.
    bool names_the_cut_picture;
};

void PrintTo(const Container &c, std::ostream *os) { *os << c.extension; }

class VideoContainers : public SequenceDir,
                        public ::testing::WithParamInterface<Container>
{
  protected:
    // Reads source to its end.
    static void read_to_end(huespot::SourceCapture &capture)
    {
        // The frames are thrown away, because the callers ask the capture itself how many it read
        // and how it ended.
        cv::Mat frame;
        while (capture.read(frame)) {
        }
    }
};

TEST_P(VideoContainers, EndOfAWholeVideoIsNoEarlyEndButACutOneIs)
{
    const std::string whole = dir_ + "whole" + GetParam().extension;
    {
        // The inner block matters: the writer's destructor finishes the file, and without it the
        // video would be read back while still incomplete. Frames must have the size given here,
        // as OpenCV's writer does not resize them.
        cv::VideoWriter writer(whole,
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                               cv::Size(160, 120));
        ASSERT_TRUE(writer.isOpened());
        for (int k = 0; k < 30; k++)
            writer << scene::render_frame(scene::Config{}, k + 30);
    }
    huespot::SourceCapture capture;
    ASSERT_TRUE(capture.open_source(whole));
    read_to_end(capture);
    // The whole video comes first. It shows that all 30 frames can be read, so a lower count
    // further down is due to the cut.
    EXPECT_EQ(capture.frames_read(), 30);
    EXPECT_EQ(capture.early_end(), "");

    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string cut = dir_ + "cut" + GetParam().extension;
    // Half of the bytes keeps the start of the file, with the stated number of frames, and loses
    // the later pictures.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    huespot::SourceCapture cut_capture;
    ASSERT_TRUE(cut_capture.open_source(cut));
    read_to_end(cut_capture);
    const long read = cut_capture.frames_read();
    // At least one frame must come out and at least one must be missing, or the message checked
    // below would prove nothing about a cut.
    EXPECT_GT(read, 0);
    EXPECT_LT(read, 30);
    const std::string says = " cannot be read, but the video states 30 frames";
    const std::string at_the_cut = "frame " + std::to_string(read) + says;
    // If 15 frames were read, an AVI may name frame 15, or frame 14 when the cut picture was
    // itself delivered in part and counted. The other container must name frame 15.
    if (GetParam().names_the_cut_picture)
        EXPECT_TRUE(cut_capture.early_end() == at_the_cut ||
                    cut_capture.early_end() ==
                        "frame " + std::to_string(read - 1) + says)
            << cut_capture.early_end() << " after " << read << " frames";
    else
        EXPECT_EQ(cut_capture.early_end(), at_the_cut);
}

INSTANTIATE_TEST_SUITE_P(Writer, VideoContainers,
                         ::testing::Values(Container{".avi", true},
                                           Container{".mkv", false}),
                         [](const auto &named) {
                             // Skips the dot of the extension, which a test name may not contain:
                             // ".avi" becomes "avi".
                             return std::string(named.param.extension + 1);
                         });

using VideoFiles = SequenceDir;

TEST_F(VideoFiles, TextFileNamedAsAnImageGivesNoFrame)
{
    const std::string fake = dir_ + "x.png";
    text_file(fake);
    huespot::SourceCapture capture;
    cv::Mat frame;
    // It may fail at opening or at the first read. The && keeps read() from being called on a
    // source that did not open.
    EXPECT_FALSE(capture.open_source(fake) && capture.read(frame));
}

TEST(SequencePattern, TellsSequencesFromFilesAndNamesTheirFiles)
{
    struct Case {
        const char *source;
        bool sequence;
        long number;
        const char *file;
    };
    // A pattern has exactly one decimal number, with a width of at most one digit. The width is a
    // minimum, so 1234 in %03d is not shortened, and without the zero the padding is spaces. Two
    // numbers, a two-digit width, a doubled percent sign and conversions that take a pointer, such
    // as %s and %n, are not sequences.
    const Case cases[] = {
        {"d/frame_%03d.png", true, 7, "d/frame_007.png"},
        {"d/frame_%03d.png", true, 1234, "d/frame_1234.png"},
        {"%d.png", true, 12, "12.png"},
        {"a%u.tif", true, 5, "a5.tif"},
        {"a%1d.png", true, 3, "a3.png"},
        {"a%0d.png", true, 3, "a3.png"},
        {"a%4d.png", true, 3, "a   3.png"},
        {"clip.avi", false, 0, ""},
        {"100%.avi", false, 0, ""},
        {"a%s.png", false, 0, ""},
        {"a%n.png", false, 0, ""},
        {"a%12d.png", false, 0, ""},
        {"a%03d_%03d.png", false, 0, ""},
        {"a%%%d.png", false, 0, ""},
        {"a%", false, 0, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(huespot::is_sequence_pattern(c.source), c.sequence)
            << c.source;
        // A file name is asked for only where the source is a pattern; for the other rows number
        // and file are unused.
        if (c.sequence) {
            EXPECT_EQ(huespot::sequence_file(c.source, c.number), c.file);
        }
    }
}

using SequenceFolder = SequenceDir;

TEST_F(SequenceFolder, RefusesOtherPatternsButNotFilesWithAPercentSign)
{
    const std::string percent_file = dir_ + "100%.avi";
    // The file has to exist: the name holds a percent sign, and being a real file is what sets it
    // apart from a mistaken pattern.
    text_file(percent_file);
    EXPECT_FALSE(huespot::is_unreadable_pattern(percent_file));
    EXPECT_FALSE(huespot::is_unreadable_pattern(pattern()));
    EXPECT_FALSE(huespot::is_unreadable_pattern(dir_ + "clip.avi"));
    // No file has this name or the next two, and each holds a percent sign without being a pattern
    // that can be read: a two-digit width, two numbers, a doubled percent sign.
    EXPECT_TRUE(huespot::is_unreadable_pattern(dir_ + "f_%010d.png"));
    EXPECT_TRUE(huespot::is_unreadable_pattern(dir_ + "a%03d_%03d.png"));
    EXPECT_TRUE(huespot::is_unreadable_pattern(dir_ + "a%%%d.png"));
}

TEST_F(SequenceFolder, GoesOnAfterOnlyForALaterFileOfTheSamePattern)
{
    // Only this file fits the pattern. The other three each miss in one way: text after the
    // extension, another prefix, and a letter among the digits. So the sequence goes on after 0
    // but not after 1.
    text_file(dir_ + "f_001.png");
    text_file(dir_ + "f_009.png.bak");
    text_file(dir_ + "g_010.png");
    text_file(dir_ + "f_x12.png");
    EXPECT_TRUE(huespot::sequence_goes_on_after(pattern(), 0));
    EXPECT_FALSE(huespot::sequence_goes_on_after(pattern(), 1));
    // The pattern itself would write 100 as f_100.png. The extra zero still counts, because the
    // number is compared and not the spelling: 100 comes after 99, but not after 100.
    text_file(dir_ + "f_0100.png");
    EXPECT_TRUE(huespot::sequence_goes_on_after(pattern(), 99));
    EXPECT_FALSE(huespot::sequence_goes_on_after(pattern(), 100));
}

} // namespace
