#include "scene.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace huespot::scene
{
namespace
{

// Sub-pixel bits handed to cv::circle: coordinates are in 1/16 px.
constexpr int kShift = 4;
constexpr std::int64_t kOne = 1 << kShift;

// The schedule has this many steps; frame k sits at step k * kSteps / frames.
constexpr int kSteps = 120;

// Hue about 162 and 157 on the 0..179 scale, saturation about 209 and 188,
// value 220 and 230: well inside the default thresholds.
const cv::Vec3b kMagenta(150, 40, 220);
const cv::Vec3b kPink(190, 60, 230);
const cv::Vec3b kRed(0, 0, 255);
// Hue about 8, for noisy frames: green stays above blue under the noise.
const cv::Vec3b kNoisyRed(0, 72, 255);
// Hue about 167, saturation 238, value 150: inside the default range.
const cv::Vec3b kShadedRim(70, 10, 150);
constexpr int kRimWidth = 2; // px

constexpr int kBallDiameter = 22;
constexpr int kBlobDiameter = 13;
constexpr int kRedDiameter = 20;
constexpr int kSpecksPerFrame = 4;
constexpr int kSpeckFirstStep = 10;
constexpr int kSpeckMargin = 4;    // px from the frame border
constexpr int kSpeckClearance = 8; // px between a speck and a disk edge
constexpr int kSpeckSpacing = 10;  // px between two speck centres
constexpr int kSpeckAttempts = 100;

// One stretch of a disk's path, in schedule steps [first, end).  Positions
// are in thousandths of the frame width and height; the centre moves in a
// straight line in x while y follows half_waves parabolic half-waves of the
// given amplitude around y_mid.
struct Leg {
    int first;
    int end;
    int x_from;
    int x_to;
    int y_mid;
    int y_amplitude;
    int half_waves;
};

// The ball rides the upper band (y 0.20..0.36 of the height), the blob the
// lower one (0.76..0.84): at 120 px high their centres are at least 48 px
// apart, and the red disk's row (0.55) lies between them without touching.
const Leg kBallLegs[] = {
    {10, 50, 100, 900, 280, 80, 3},
    {85, 105, 100, 900, 280, 80, 2},
};
const Leg kBlobLegs[] = {
    {30, 50, 850, 450, 800, 40, 2},
    {65, 105, 120, 880, 800, 40, 4},
};
const Leg kRedLegs[] = {
    {0, kSteps, 850, 150, 550, 0, 0},
};

struct Fixed {
    std::int64_t x;
    std::int64_t y;
};

std::int64_t scaled(int side, int thousandths)
{
    return side * kOne * thousandths / 1000;
}

// Centre of frame k on leg, or false when k is outside the leg.  Progress
// through the leg is the fraction num / den, kept exact.
bool leg_centre(const Leg &leg, const Config &c, int k, Fixed &centre)
{
    const std::int64_t at = std::int64_t{k} * kSteps;
    const std::int64_t first = std::int64_t{leg.first} * c.frames;
    const std::int64_t end = std::int64_t{leg.end} * c.frames;
    if (at < first || at >= end)
        return false;
    const std::int64_t num = at - first;
    const std::int64_t den = end - first;

    const std::int64_t x0 = scaled(c.width, leg.x_from);
    const std::int64_t x1 = scaled(c.width, leg.x_to);
    centre.x = x0 + (x1 - x0) * num / den;

    // Parabolic half-waves 4v(1-v), alternating in sign: a sine-like path
    // without floating-point functions.
    const std::int64_t wave = num * leg.half_waves;
    const std::int64_t v = wave % den;
    const std::int64_t bump =
        scaled(c.height, leg.y_amplitude) * 4 * v * (den - v) / (den * den);
    const bool upper = (wave / den) % 2 == 0;
    centre.y = scaled(c.height, leg.y_mid) + (upper ? -bump : bump);
    return true;
}

Disk make_disk(Fixed centre, int diameter, cv::Vec3b bgr, Kind kind,
               bool detectable)
{
    return Disk{static_cast<float>(centre.x) / kOne,
                static_cast<float>(centre.y) / kOne,
                static_cast<float>(diameter),
                bgr,
                kind,
                detectable};
}

template <std::size_t N>
void add_legs(const Leg (&legs)[N], const Config &c, int k, int diameter,
              cv::Vec3b bgr, Kind kind, bool detectable,
              std::vector<Disk> &disks)
{
    for (const Leg &leg : legs) {
        Fixed centre;
        if (leg_centre(leg, c, k, centre))
            disks.push_back(make_disk(centre, diameter, bgr, kind, detectable));
    }
}

// A whole number 0..n-1 from the generator's raw 32-bit output, the same on
// every standard library (std::uniform_int_distribution is not).
int pick(std::mt19937 &rng, int n)
{
    return static_cast<int>(static_cast<std::uint32_t>(rng()) %
                            static_cast<std::uint32_t>(n));
}

bool too_close(Fixed a, float bx, float by, double distance_px)
{
    const double dx = static_cast<double>(a.x) / kOne - bx;
    const double dy = static_cast<double>(a.y) / kOne - by;
    return dx * dx + dy * dy < distance_px * distance_px;
}

// Specks sit at whole pixels drawn from the frame's own generator; a spot
// too near a disk or another speck is drawn again, and after too many tries
// the speck is left out.
void add_specks(const Config &c, int k, std::vector<Disk> &disks)
{
    if (std::int64_t{k} * kSteps < std::int64_t{kSpeckFirstStep} * c.frames)
        return;
    std::seed_seq seq{c.seed, static_cast<std::uint32_t>(k), 1u};
    std::mt19937 rng(seq);
    const std::size_t disks_before = disks.size();
    for (int n = 0; n < kSpecksPerFrame; ++n) {
        for (int attempt = 0; attempt < kSpeckAttempts; ++attempt) {
            const int x = kSpeckMargin + pick(rng, c.width - 2 * kSpeckMargin);
            const int y = kSpeckMargin + pick(rng, c.height - 2 * kSpeckMargin);
            const Fixed at{x * kOne, y * kOne};
            const int diameter = 3 + pick(rng, 2);
            bool clear = true;
            for (std::size_t i = 0; i < disks.size() && clear; ++i) {
                const Disk &d = disks[i];
                const double gap = i < disks_before
                                       ? d.diameter / 2 + kSpeckClearance
                                       : kSpeckSpacing;
                clear = !too_close(at, d.x, d.y, gap);
            }
            if (clear) {
                disks.push_back(
                    make_disk(at, diameter, kMagenta, Kind::speck, false));
                break;
            }
        }
    }
}

void check(const Config &c, int k)
{
    const std::string error = config_error(c);
    if (!error.empty())
        throw std::invalid_argument(error);
    if (k < 0 || k >= c.frames)
        throw std::invalid_argument("frame index " + std::to_string(k) +
                                    " is outside 0.." +
                                    std::to_string(c.frames - 1));
}

// Grey from 26 at the top to 42 at the bottom, plus a little noise per
// pixel: saturation stays below 40 and value below 50, far from passing.
void paint_background(const Config &c, int k, cv::Mat &frame)
{
    std::seed_seq seq{c.seed, static_cast<std::uint32_t>(k), 2u};
    std::mt19937 rng(seq);
    for (int y = 0; y < frame.rows; ++y) {
        const int base = 26 + 16 * y / (frame.rows - 1);
        auto *row = frame.ptr<cv::Vec3b>(y);
        for (int x = 0; x < frame.cols; ++x) {
            const std::uint32_t bits = rng();
            const int grey = base + static_cast<int>((bits >> 6) & 3);
            for (int ch = 0; ch < 3; ++ch)
                row[x][ch] = static_cast<uchar>(
                    grey + static_cast<int>((bits >> (2 * ch)) & 3) - 1);
        }
    }
}

// The shaded part of the red disk's rim, 60 degrees facing down and left,
// from the disk's edge kRimWidth px inwards: too little area for a blob.
void shade_rim(const Disk &d, cv::Mat &frame)
{
    const cv::Point centre(static_cast<int>(d.x * kOne),
                           static_cast<int>(d.y * kOne));
    const int radius = static_cast<int>(d.diameter * kOne / 2);
    const int inner = radius - kRimWidth * static_cast<int>(kOne) / 2;
    cv::ellipse(frame, centre, cv::Size(inner, inner), 0, 105, 165,
                cv::Scalar(kShadedRim), kRimWidth, cv::LINE_8, kShift);
}

// A near-Gaussian step of standard deviation sigma from one 32-bit draw:
// the sum of its four bytes (mean 510, standard deviation 147.8), scaled.
int noise_step(std::uint32_t bits, int sigma)
{
    const int sum = static_cast<int>((bits & 255) + (bits >> 8 & 255) +
                                     (bits >> 16 & 255) + (bits >> 24));
    return static_cast<int>(std::lround((sum - 510) * sigma / 147.8));
}

void add_noise(const Config &c, int k, cv::Mat &frame)
{
    std::seed_seq seq{c.seed, static_cast<std::uint32_t>(k), 3u};
    std::mt19937 rng(seq);
    for (int y = 0; y < frame.rows; ++y) {
        auto *row = frame.ptr<cv::Vec3b>(y);
        for (int x = 0; x < frame.cols; ++x)
            for (int ch = 0; ch < 3; ++ch)
                row[x][ch] = cv::saturate_cast<uchar>(
                    row[x][ch] + noise_step(rng(), c.noise));
    }
}

std::string frame_path(const std::string &dir, int k)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%03d.png", k);
    return (std::filesystem::path(dir) / name).string();
}

} // namespace

std::string config_error(const Config &c)
{
    if (c.width < kMinWidth || c.width > kMaxSide)
        return "width must be " + std::to_string(kMinWidth) + ".." +
               std::to_string(kMaxSide);
    if (c.height < kMinHeight || c.height > kMaxSide)
        return "height must be " + std::to_string(kMinHeight) + ".." +
               std::to_string(kMaxSide);
    if (c.frames < 1 || c.frames > kMaxFrames)
        return "frames must be 1.." + std::to_string(kMaxFrames);
    if (c.noise < 0 || c.noise > kMaxNoise)
        return "noise must be 0.." + std::to_string(kMaxNoise);
    if (c.soft_edges < 0 || c.soft_edges > kMaxSoftEdges)
        return "soft edges must be 0.." + std::to_string(kMaxSoftEdges);
    return {};
}

std::vector<Disk> scene_disks(const Config &c, int k)
{
    check(c, k);
    std::vector<Disk> disks;
    add_legs(kBallLegs, c, k, kBallDiameter, kMagenta, Kind::ball, true, disks);
    add_legs(kBlobLegs, c, k, kBlobDiameter, kPink, Kind::blob, true, disks);
    add_legs(kRedLegs, c, k, kRedDiameter, c.noise > 0 ? kNoisyRed : kRed,
             Kind::red, false, disks);
    add_specks(c, k, disks);
    return disks;
}

cv::Mat render_frame(const Config &c, int k)
{
    const std::vector<Disk> disks = scene_disks(c, k);
    cv::Mat frame(c.height, c.width, CV_8UC3);
    paint_background(c, k, frame);
    for (const Disk &d : disks) {
        const cv::Point centre(static_cast<int>(d.x * kOne),
                               static_cast<int>(d.y * kOne));
        const int radius = static_cast<int>(d.diameter * kOne / 2);
        cv::circle(frame, centre, radius, cv::Scalar(d.bgr), cv::FILLED,
                   cv::LINE_8, kShift);
    }
    if (c.soft_edges > 0)
        cv::GaussianBlur(frame, frame, cv::Size(), c.soft_edges / 2.0);
    // After the blur: blurred into the red, the rim's purple would widen
    // into a band of in-between hues that the range takes too.
    for (const Disk &d : disks)
        if (c.shaded_red && d.kind == Kind::red)
            shade_rim(d, frame);
    if (c.noise > 0)
        add_noise(c, k, frame);
    return frame;
}

const char *kind_name(Kind kind)
{
    switch (kind) {
    case Kind::ball:
        return "ball";
    case Kind::blob:
        return "blob";
    case Kind::red:
        return "red";
    case Kind::speck:
        return "speck";
    }
    return "?";
}

std::string frame_pattern(const std::string &dir)
{
    return (std::filesystem::path(dir) / "frame_%03d.png").string();
}

bool write_scene(const Config &c, const std::string &dir, std::string &error)
{
    error = config_error(c);
    if (!error.empty())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot create " + dir + ": " + ec.message();
        return false;
    }
    for (int k = c.frames; k < kMaxFrames; ++k) {
        std::filesystem::remove(frame_path(dir, k), ec);
        if (ec) {
            error = "cannot remove " + frame_path(dir, k) + ": " + ec.message();
            return false;
        }
    }

    const std::string truth_path =
        (std::filesystem::path(dir) / "truth.csv").string();
    std::FILE *truth = std::fopen(truth_path.c_str(), "w");
    if (!truth) {
        error = "cannot write " + truth_path;
        return false;
    }
    std::fprintf(truth, "frame,x,y,diameter,kind,detectable\n");
    bool ok = true;
    for (int k = 0; k < c.frames && ok; ++k) {
        for (const Disk &d : scene_disks(c, k))
            std::fprintf(truth, "%d,%.4f,%.4f,%.1f,%s,%d\n", k, d.x, d.y,
                         d.diameter, kind_name(d.kind), d.detectable ? 1 : 0);
        const std::string path = frame_path(dir, k);
        try {
            ok = cv::imwrite(path, render_frame(c, k));
        } catch (const cv::Exception &) {
            ok = false;
        }
        if (!ok)
            error = "cannot write " + path;
    }
    if (std::fclose(truth) != 0 && ok) {
        error = "cannot write " + truth_path;
        ok = false;
    }
    return ok;
}

} // namespace huespot::scene
