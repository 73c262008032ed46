// The scene against the tracker's default thresholds and detector settings,
// rebuilt here as an independent oracle.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "scene.h"

namespace huespot::scene
{
// Readable parameter values in test listings.
void PrintTo(const Config &c, std::ostream *os)
{
    *os << c.width << "x" << c.height << ", " << c.frames << " frames, seed "
        << c.seed;
}
} // namespace huespot::scene

namespace scene = huespot::scene;

namespace
{

cv::Mat default_mask(const cv::Mat &bgr)
{
    cv::Mat hsv, mask;
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
    cv::inRange(hsv, cv::Scalar(152, 82, 79), cv::Scalar(179, 255, 255), mask);
    return mask;
}

std::vector<cv::KeyPoint> detect_default(const cv::Mat &mask)
{
    cv::SimpleBlobDetector::Params p;
    p.minDistBetweenBlobs = 40;
    p.filterByInertia = false;
    p.filterByConvexity = false;
    p.filterByColor = false;
    p.filterByCircularity = false;
    p.filterByArea = true;
    p.minArea = 35;
    p.maxArea = 100000;
    static const cv::Ptr<cv::SimpleBlobDetector> detector =
        cv::SimpleBlobDetector::create(p);
    std::vector<cv::KeyPoint> keypoints;
    detector->detect(mask, keypoints);
    return keypoints;
}

std::vector<scene::Disk> detectable_disks(const scene::Config &c, int k)
{
    std::vector<scene::Disk> out;
    for (const scene::Disk &d : scene::scene_disks(c, k))
        if (d.detectable)
            out.push_back(d);
    return out;
}

class SceneDetection : public ::testing::TestWithParam<scene::Config>
{
};

// Every disk meant to be found is found where the truth says (measured:
// within 0.21 px, size within 0.6 px), and nothing else is: not the red
// disk, not the specks.
TEST_P(SceneDetection, DetectorFindsExactlyTheDetectableDisks)
{
    const scene::Config c = GetParam();
    for (int k = 0; k < c.frames; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const cv::Mat frame = scene::render_frame(c, k);
        ASSERT_EQ(frame.size(), cv::Size(c.width, c.height));
        ASSERT_EQ(frame.type(), CV_8UC3);

        const std::vector<scene::Disk> disks = scene::scene_disks(c, k);
        for (const scene::Disk &d : disks) {
            // Each disk is drawn in its colour, so the distractors really
            // are in the picture that yields no keypoint for them.
            EXPECT_EQ(frame.at<cv::Vec3b>(cvRound(d.y), cvRound(d.x)), d.bgr)
                << scene::kind_name(d.kind);
            const float r = d.diameter / 2;
            EXPECT_TRUE(d.x - r >= 0 && d.x + r <= c.width - 1 &&
                        d.y - r >= 0 && d.y + r <= c.height - 1)
                << scene::kind_name(d.kind) << " crosses the border";
        }

        const std::vector<cv::KeyPoint> keypoints =
            detect_default(default_mask(frame));
        const std::vector<scene::Disk> wanted = detectable_disks(c, k);
        ASSERT_EQ(keypoints.size(), wanted.size());
        for (const scene::Disk &d : wanted) {
            const cv::KeyPoint *nearest = nullptr;
            double best = 1e9;
            for (const cv::KeyPoint &kp : keypoints) {
                const double dist = std::hypot(kp.pt.x - d.x, kp.pt.y - d.y);
                if (dist < best) {
                    best = dist;
                    nearest = &kp;
                }
            }
            ASSERT_NE(nearest, nullptr);
            EXPECT_LE(best, 0.5) << scene::kind_name(d.kind);
            EXPECT_NEAR(nearest->size, d.diameter, 1.0)
                << scene::kind_name(d.kind);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Configs, SceneDetection,
    ::testing::Values(scene::Config{160, 120, 120, 1},
                      scene::Config{160, 120, 30, 77},
                      scene::Config{160, 120, 600, 4},
                      scene::Config{320, 240, 90, 9},
                      scene::Config{640, 480, 24, 2}),
    [](const ::testing::TestParamInfo<scene::Config> &param_info) {
        const scene::Config &c = param_info.param;
        return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" +
               std::to_string(c.frames) + "frames_seed" +
               std::to_string(c.seed);
    });

// What real footage adds: the ball and the blob are still found where the
// truth says, and nothing else is, with each addition alone and all
// together. Noise moves the centres a little and soft edges shrink the
// mask of each disk.
struct RealismCase {
    const char *name;
    scene::Config config;
};

void PrintTo(const RealismCase &c, std::ostream *os) { *os << c.name; }

class SceneRealism : public ::testing::TestWithParam<RealismCase>
{
};

TEST_P(SceneRealism, DetectorStillFindsExactlyTheDetectableDisks)
{
    const scene::Config c = GetParam().config;
    long mask_pixels = 0;
    for (int k = 0; k < c.frames; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const cv::Mat mask = default_mask(scene::render_frame(c, k));
        mask_pixels += cv::countNonZero(mask);
        const std::vector<cv::KeyPoint> keypoints = detect_default(mask);
        const std::vector<scene::Disk> wanted = detectable_disks(c, k);
        ASSERT_EQ(keypoints.size(), wanted.size());
        for (const scene::Disk &d : wanted) {
            const auto near = [&](const cv::KeyPoint &kp) {
                return std::hypot(kp.pt.x - d.x, kp.pt.y - d.y) <= 1.0 &&
                       std::abs(kp.size - d.diameter) <= 3.0;
            };
            EXPECT_TRUE(std::any_of(keypoints.begin(), keypoints.end(), near))
                << scene::kind_name(d.kind) << " at " << d.x << "," << d.y;
        }
    }
    EXPECT_GT(mask_pixels, 0);
}

scene::Config realistic(int noise, bool shaded_red, int soft_edges,
                        cv::Size size = {160, 120})
{
    scene::Config c{size.width, size.height, 120, 5};
    c.noise = noise;
    c.shaded_red = shaded_red;
    c.soft_edges = soft_edges;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Configs, SceneRealism,
    ::testing::Values(RealismCase{"noise12", realistic(12, false, 0)},
                      RealismCase{"noise24", realistic(24, false, 0)},
                      RealismCase{"shaded_red", realistic(0, true, 0)},
                      RealismCase{"soft_edges3", realistic(0, false, 3)},
                      RealismCase{"soft_edges4", realistic(0, false, 4)},
                      RealismCase{"all", realistic(12, true, 3)},
                      RealismCase{"all_640x480",
                                  realistic(12, true, 3, {640, 480})}),
    [](const ::testing::TestParamInfo<RealismCase> &param_info) {
        return std::string(param_info.param.name);
    });

// The noise has the standard deviation asked for and no bias, on the
// background where nothing clips it.
TEST(SceneRealism, NoiseHasTheAskedSpreadAndNoBias)
{
    for (int sigma : {4, 12, 32}) {
        SCOPED_TRACE("noise " + std::to_string(sigma));
        scene::Config clean{160, 120, 120, 3};
        scene::Config noisy = clean;
        noisy.noise = sigma;
        cv::Mat a, b;
        scene::render_frame(clean, 5).convertTo(a, CV_32F);
        scene::render_frame(noisy, 5).convertTo(b, CV_32F);
        // Frame 5 holds only the red disk, on the right half of the frame.
        const cv::Rect left(0, 0, 60, 120);
        cv::Mat diff = b(left) - a(left);
        // Where the background is dark, clipping at 0 takes part of the
        // spread; keep the pixels far from it.
        cv::Mat unclipped = a(left) > 3.0 * sigma;
        cv::Scalar mean, dev;
        cv::meanStdDev(diff.reshape(1), mean, dev, unclipped.reshape(1));
        if (3 * sigma > 26) {
            // The background (26..42 grey) is too dark to be unclipped; the
            // noise must still add something, and cannot be negative there.
            EXPECT_GT(cv::norm(diff, cv::NORM_L1), 0.0);
            continue;
        }
        EXPECT_NEAR(mean[0], 0.0, 0.1 * sigma);
        EXPECT_NEAR(dev[0], sigma, 0.1 * sigma);
    }
}

// The shaded rim is in the default range, only on its lower left;
// without the option the red disk passes nowhere.
TEST(SceneRealism, ShadedRimPassesTheRangeOnItsLowerLeftOnly)
{
    scene::Config c{160, 120, 120, 1};
    for (bool shaded : {false, true}) {
        SCOPED_TRACE(shaded ? "shaded" : "flat");
        c.shaded_red = shaded;
        const int k = 3; // no blob and no speck yet
        const cv::Mat mask = default_mask(scene::render_frame(c, k));
        const std::vector<scene::Disk> disks = scene::scene_disks(c, k);
        ASSERT_EQ(disks.size(), 1u);
        ASSERT_EQ(disks[0].kind, scene::Kind::red);
        std::vector<cv::Point> passing;
        cv::findNonZero(mask, passing);
        if (!shaded) {
            EXPECT_TRUE(passing.empty());
            continue;
        }
        EXPECT_GE(passing.size(), 10u);
        for (const cv::Point &p : passing) {
            const double dx = p.x - disks[0].x;
            const double dy = p.y - disks[0].y;
            // The arc's ends are as thick as its line.
            EXPECT_LE(dx, 1.5) << p;
            EXPECT_GE(dy, -1.5) << p;
            // A band 2 px wide inside the edge; the arc is drawn as a
            // polygon, whose chords cut a little further in.
            const double r = std::hypot(dx, dy);
            EXPECT_LE(r, disks[0].diameter / 2 + 1.0) << p;
            EXPECT_GE(r, disks[0].diameter / 2 - 3.5) << p;
        }
    }
}

// Soft edges ramp from the background to the ball over several pixels
// where a hard edge steps in one, and leave the ball's middle as it was.
TEST(SceneRealism, SoftEdgesRampOverSeveralPixels)
{
    const auto ramp = [](int soft_edges) {
        scene::Config c{160, 120, 120, 1};
        c.soft_edges = soft_edges;
        const int k = 20;
        const cv::Mat frame = scene::render_frame(c, k);
        const scene::Disk ball = detectable_disks(c, k).at(0);
        const int y = cvRound(ball.y);
        const cv::Vec3b centre = frame.at<cv::Vec3b>(y, cvRound(ball.x));
        EXPECT_LE(cv::norm(cv::Vec3i(centre) - cv::Vec3i(ball.bgr)), 8.0);
        // Pixels along the row through the centre, left of it, whose red is
        // well between the background's and the ball's.
        int between = 0;
        for (int x = cvRound(ball.x); x >= 0; --x) {
            const int red = frame.at<cv::Vec3b>(y, x)[2];
            between += red > 70 && red < 190;
        }
        return between;
    };
    EXPECT_LE(ramp(0), 1);
    EXPECT_GE(ramp(3), 2);
    EXPECT_GT(ramp(4), ramp(1));
}

TEST(SceneRealism, OutOfRangeOptionsAreRefused)
{
    scene::Config c;
    c.noise = scene::kMaxNoise + 1;
    EXPECT_NE(scene::config_error(c).find("noise"), std::string::npos);
    c.noise = -1;
    EXPECT_NE(scene::config_error(c).find("noise"), std::string::npos);
    c.noise = 0;
    c.soft_edges = scene::kMaxSoftEdges + 1;
    EXPECT_NE(scene::config_error(c).find("soft edges"), std::string::npos);
    EXPECT_THROW(scene::render_frame(c, 0), std::invalid_argument);
}

// The frame ranges of the default scene, which end-to-end tests rely on.
TEST(SceneSchedule, DefaultSceneHasTheDocumentedBlobCounts)
{
    struct Range {
        int first;
        int last;
        std::size_t blobs;
        bool specks;
    };
    const Range ranges[] = {
        {0, 9, 0, false},    {10, 29, 1, true}, {30, 49, 2, true},
        {50, 64, 0, true},   {65, 84, 1, true}, {85, 104, 2, true},
        {105, 119, 0, true},
    };
    const scene::Config c;
    ASSERT_EQ(c.frames, 120);
    for (const Range &r : ranges) {
        for (int k = r.first; k <= r.last; ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const cv::Mat mask = default_mask(scene::render_frame(c, k));
            EXPECT_EQ(detect_default(mask).size(), r.blobs);
            // Without specks nothing at all may pass the thresholds.
            EXPECT_EQ(cv::countNonZero(mask) > 0, r.blobs > 0 || r.specks);
        }
    }
}

// minDistBetweenBlobs 40 would merge the two blobs; over a slow run, with
// every intermediate position, their centres stay well apart.
TEST(SceneSchedule, BallAndBlobStayApart)
{
    const scene::Config c{160, 120, 1000, 1};
    double closest = 1e9;
    int both = 0;
    for (int k = 0; k < c.frames; ++k) {
        const std::vector<scene::Disk> d = detectable_disks(c, k);
        if (d.size() == 2) {
            ++both;
            closest = std::min(
                closest, double{std::hypot(d[0].x - d[1].x, d[0].y - d[1].y)});
        }
    }
    EXPECT_GT(both, 0);
    EXPECT_GE(closest, 45.0);
}

TEST(SceneDeterminism, SameSeedSamePixelsOtherSeedOtherNoiseAndSpecks)
{
    const scene::Config a{160, 120, 120, 1};
    scene::Config b = a;
    b.seed = 2;
    for (int k : {0, 40, 57, 119}) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const cv::Mat first = scene::render_frame(a, k);
        EXPECT_EQ(cv::norm(first, scene::render_frame(a, k), cv::NORM_INF), 0);
        EXPECT_GT(cv::norm(first, scene::render_frame(b, k), cv::NORM_INF), 0);

        // The seed leaves the ball, the blob and the red disk in place.
        std::vector<scene::Disk> da = scene::scene_disks(a, k);
        std::vector<scene::Disk> db = scene::scene_disks(b, k);
        const auto not_speck = [](const scene::Disk &d) {
            return d.kind != scene::Kind::speck;
        };
        da.erase(std::stable_partition(da.begin(), da.end(), not_speck),
                 da.end());
        db.erase(std::stable_partition(db.begin(), db.end(), not_speck),
                 db.end());
        ASSERT_EQ(da.size(), db.size());
        for (std::size_t i = 0; i < da.size(); ++i) {
            EXPECT_EQ(da[i].x, db[i].x);
            EXPECT_EQ(da[i].y, db[i].y);
        }
    }
}

TEST(SceneConfig, RejectsSizesFramesAndIndicesOutOfRange)
{
    const scene::Config good;
    EXPECT_EQ(scene::config_error(good), "");
    const scene::Config bad[] = {
        {159, 120, 120, 1}, {160, 119, 120, 1},  {4097, 120, 120, 1},
        {160, 120, 0, 1},   {160, 120, 1001, 1},
    };
    for (const scene::Config &c : bad) {
        EXPECT_NE(scene::config_error(c), "");
        EXPECT_THROW(scene::render_frame(c, 0), std::invalid_argument);
    }
    EXPECT_THROW(scene::render_frame(good, -1), std::invalid_argument);
    EXPECT_THROW(scene::render_frame(good, good.frames), std::invalid_argument);
}

} // namespace
