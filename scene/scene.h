// Synthetic camera scene: coloured disks on a dark background, rendered
// frame by frame so that the tracker can run without a camera.
//
//   scene_disks      the disks of frame k, with their true centre and size
//   render_frame     frame k as an 8-bit BGR image
//   write_scene      every frame as DIR/frame_%03d.png, plus DIR/truth.csv
//   kind_name        "ball", "blob", "red" or "speck"
//
// The scene follows a fixed schedule of 120 steps, stretched over the frame
// count.  With 120 frames (the default) the frame ranges are:
//
//   0..9     no blob; only the red disk, so the mask is all black
//   10..29   one blob (ball)
//   30..49   two blobs (ball and blob)
//   50..64   no blob; specks only
//   65..84   one blob (blob)
//   85..104  two blobs (ball and blob)
//   105..119 no blob; specks only
//
// The red disk is in every frame, specks in every frame from 10 on.  Disks
// never cross the frame border and never touch each other; the ball and the
// blob stay at least 45 px apart.  Positions scale with the frame size, the
// diameters do not.  The seed moves the specks and changes the background
// noise; the ball, the blob and the red disk do not depend on it.
//
// Positions are computed in integer 1/16-pixel units and the noise comes
// from std::mt19937 bits, so every platform draws the same pixels.
//
// Three options add what real footage has, each off by default:
//   noise        sensor noise: every channel of every pixel moves by a
//                near-Gaussian amount of this standard deviation, in grey
//                levels; the red disk then leans towards orange (hue 8
//                instead of 0), so that noise does not wrap its hue round
//                into the default range
//   shaded_red   the red disk lit from the upper right: a 60-degree arc of
//                its lower-left rim darkens to a purple red (hue 167) that the
//                default range takes; too thin to make a blob, and
//                drawn after the blur, sharp
//   soft_edges   edges blurred over about this many pixels (a Gaussian
//                blur of half that sigma before the noise), as a lens and
//                motion leave them; disks keep their centres
// Even with all three the ball and the blob are found where the truth says
// and nothing else is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace huespot::scene
{

constexpr int kMinWidth = 160;
constexpr int kMinHeight = 120;
constexpr int kMaxSide = 4096;
// frame_%03d.png numbers at most 1000 frames.
constexpr int kMaxFrames = 1000;
constexpr int kMaxNoise = 32;
constexpr int kMaxSoftEdges = 4;

struct Config {
    int width = 160;
    int height = 120;
    int frames = 120;
    std::uint32_t seed = 1;
    int noise = 0; // standard deviation in grey levels, 0..kMaxNoise
    bool shaded_red = false;
    int soft_edges = 0; // px, 0..kMaxSoftEdges
};

enum class Kind { ball, blob, red, speck };

struct Disk {
    float x; // centre in frame pixels, origin at the top-left pixel's centre
    float y;
    float diameter;
    cv::Vec3b bgr;
    Kind kind;
    // Meant to pass the tracker's default thresholds and detector: the
    // ball and the blob are; the red disk (hue 0) and the specks (smaller
    // than the detector's minimum area) are not.
    bool detectable;
};

// Empty when the config is usable, else a sentence naming what is wrong.
std::string config_error(const Config &config);

// The disks of frame k, in drawing order.  Throws std::invalid_argument for
// a bad config or k outside 0..frames-1.
std::vector<Disk> scene_disks(const Config &config, int k);

// Frame k: CV_8UC3, width x height, disks filled without antialiasing.
cv::Mat render_frame(const Config &config, int k);

const char *kind_name(Kind kind);

// Writes dir/frame_000.png ... and dir/truth.csv, creating dir if needed,
// and deletes frame files numbered frames..999 left from a longer run, so
// that an image-sequence capture stops after the last frame.  truth.csv
// holds the header "frame,x,y,diameter,kind,detectable" and one row per
// disk per frame.  Returns false with a message in error on failure.
bool write_scene(const Config &config, const std::string &dir,
                 std::string &error);

// The frame file name pattern inside dir, as an image-sequence capture
// takes it: dir + "/frame_%03d.png".
std::string frame_pattern(const std::string &dir);

} // namespace huespot::scene
