// huespot-scene run as a program: what it writes, what it prints, how it
// refuses bad options.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "child_process.h"
#include "scene.h"
#include "temp_dir.h"
#include "text_lines.h"

namespace fs = std::filesystem;
namespace scene = huespot::scene;
using test_support::lines_of;

namespace
{

// A file that cannot be opened gives an empty string, not an error, so the caller has to check
// what came back.
std::string slurp(const fs::path &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own temporary directory and starts the tool as a child process. The tests
// then compare exit status, both output streams and the files written with what the scene
// functions compute inside the test process.
class SceneTool : public ::testing::Test
{
  protected:
    // A fatal failure here keeps the test body from running. With an empty tmp, a path such as tmp
    // / "seq" would land in the working directory.
    void SetUp() override { ASSERT_FALSE(tmp.empty()); }

    test_support::Finished run(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv{HUESPOT_SCENE_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        // The qualified name is needed, since plain run inside the class means this member.
        return test_support::run(test_support::Launch(argv),
                                 std::chrono::seconds(120));
    }

    test_support::TempDir dir_{"huespot-scene"};
    // Initialised from dir_, so it must stay declared after it.
    const fs::path tmp = dir_.path();
};

TEST_F(SceneTool, WritesFramesTheCaptureReadsAndTheirTruth)
{
    const fs::path dir = tmp / "seq";
    // Frames from an earlier, longer run must not extend this sequence.
    fs::create_directories(dir);
    const cv::Mat stale(150, 200, CV_8UC3, cv::Scalar::all(0));
    // Numbers 7 and 8 directly follow frames 0 to 6 of this run. If they were left in place, the
    // capture would read on and the ASSERT_LT below would fail at 7.
    ASSERT_TRUE(cv::imwrite((dir / "frame_007.png").string(), stale));
    ASSERT_TRUE(cv::imwrite((dir / "frame_008.png").string(), stale));

    // Must match the options passed below, because the expected frames and disks are computed from
    // it.
    const scene::Config c{200, 150, 7, 3};
    const test_support::Finished r =
        run({"--out", dir.string(), "--frames", "7", "--width", "200",
             "--height", "150", "--seed", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string pattern = (dir / "frame_%03d.png").string();
    EXPECT_EQ(r.out, pattern + "\n");

    cv::VideoCapture capture(pattern, cv::CAP_IMAGES);
    ASSERT_TRUE(capture.isOpened());
    int frames = 0;
    // The count goes up only after a frame is compared, so it serves as the index inside the loop
    // and as the total after it.
    for (cv::Mat frame; capture.read(frame) && !frame.empty(); ++frames) {
        SCOPED_TRACE("frame " + std::to_string(frames));
        ASSERT_LT(frames, c.frames);
        ASSERT_EQ(frame.size(), cv::Size(200, 150));
        // NORM_INF is the largest single difference, so 0 means identical pixels. PNG is lossless,
        // which makes that a fair demand.
        EXPECT_EQ(cv::norm(frame, scene::render_frame(c, frames), cv::NORM_INF),
                  0);
    }
    EXPECT_EQ(frames, c.frames);

    const std::vector<std::string> truth = lines_of(slurp(dir / "truth.csv"));
    ASSERT_FALSE(truth.empty());
    EXPECT_EQ(truth[0], "frame,x,y,diameter,kind,detectable");
    // Row 0 is the header. The row runs on across frames, so with two disks in frame 0, frame 1
    // starts at row 3.
    std::size_t row = 1;
    for (int k = 0; k < c.frames; ++k) {
        for (const scene::Disk &d : scene::scene_disks(c, k)) {
            ASSERT_LT(row, truth.size()) << "truth.csv ends early";
            std::istringstream fields(truth[row++]);
            std::string frame, x, y, diameter, kind, detectable;
            std::getline(fields, frame, ',');
            std::getline(fields, x, ',');
            std::getline(fields, y, ',');
            std::getline(fields, diameter, ',');
            std::getline(fields, kind, ',');
            // Reads to the end of the line, so a surplus column would end up in this field and
            // fail the comparison.
            std::getline(fields, detectable);
            EXPECT_EQ(std::stoi(frame), k);
            EXPECT_NEAR(std::stod(x), d.x, 1e-4);
            EXPECT_NEAR(std::stod(y), d.y, 1e-4);
            EXPECT_NEAR(std::stod(diameter), d.diameter, 1e-4);
            EXPECT_EQ(kind, scene::kind_name(d.kind));
            EXPECT_EQ(detectable, d.detectable ? "1" : "0");
        }
    }
    EXPECT_EQ(row, truth.size()) << "truth.csv has extra rows";
}

// The options of real footage reach the frames, each as its own setting.
TEST_F(SceneTool, RealFootageOptionsReachTheFrames)
{
    const fs::path dir = tmp / "real";
    // Size and seed are not passed to the tool, so this also pins its defaults: 160 by 120, seed
    // 1.
    scene::Config c{160, 120, 3, 1};
    c.noise = 7;
    c.shaded_red = true;
    c.soft_edges = 2;
    const test_support::Finished r =
        run({"--out", dir.string(), "--frames", "3", "--noise", "7",
             "--shaded-red", "--soft-edges", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    scene::Config plain{160, 120, 3, 1};
    for (int k = 0; k < c.frames; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        char name[32];
        std::snprintf(name, sizeof name, "frame_%03d.png", k);
        const cv::Mat frame = cv::imread((dir / name).string());
        ASSERT_FALSE(frame.empty());
        EXPECT_EQ(cv::norm(frame, scene::render_frame(c, k), cv::NORM_INF), 0);
        // Guards against options that are accepted but change nothing.
        EXPECT_GT(cv::norm(frame, scene::render_frame(plain, k), cv::NORM_INF),
                  0);
    }
}

TEST_F(SceneTool, BadOptionsNameTheProblemAndExitTwo)
{
    const std::string dir = (tmp / "never").string();
    struct Case {
        std::vector<std::string> args;
        const char *named; // must appear in the message line
    };
    // 4294967296 is 2^32, one more than 32 unsigned bits hold. --shaded-red takes no value, so the
    // message must name the stray "yes".
    const Case cases[] = {
        {{}, "--out"},
        {{"--out"}, "--out"},
        {{"--out", dir, "--frames", "0"}, "--frames"},
        {{"--out", dir, "--frames", "1001"}, "--frames"},
        {{"--out", dir, "--frames", "12x"}, "--frames"},
        {{"--out", dir, "--width", "159"}, "--width"},
        {{"--out", dir, "--height", "-5"}, "--height"},
        {{"--out", dir, "--seed", "4294967296"}, "--seed"},
        {{"--out", dir, "--seed"}, "--seed"},
        {{"--out", dir, "--fps", "3"}, "--fps"},
        {{"--out", dir, "--noise", "33"}, "--noise"},
        {{"--out", dir, "--noise", "-1"}, "--noise"},
        {{"--out", dir, "--soft-edges", "5"}, "--soft-edges"},
        {{"--out", dir, "--soft-edges"}, "--soft-edges"},
        {{"--out", dir, "--shaded-red", "yes"}, "yes"},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const std::string &a : c.args)
            shown += " " + a;
        SCOPED_TRACE("args:" + shown);
        const test_support::Finished r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        const std::vector<std::string> err = lines_of(r.err);
        ASSERT_EQ(err.size(), 3u) << r.err; // the message, two of usage
        EXPECT_NE(err[0].find(c.named), std::string::npos) << err[0];
        // rfind from position 0 can match only at the start of the line.
        EXPECT_EQ(err[1].rfind("usage: huespot-scene --out DIR", 0), 0u);
        // A refused run must not even create the output directory.
        EXPECT_FALSE(fs::exists(dir));
    }
}

TEST_F(SceneTool, UnwritableOutputExitsOne)
{
    // A plain file where the directory should go makes the output fail although the options are
    // valid, hence status 1 and not 2.
    const fs::path file = tmp / "plain-file";
    std::ofstream(file) << "x";
    const test_support::Finished r =
        run({"--out", file.string(), "--frames", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(file.string()), std::string::npos) << r.err;
}

} // namespace
