// The tracker's fixed settings: colour range, slider table, detector tuning,
// window titles and key waits. Nothing here is read at run time.
#pragma once

namespace huespot
{

// Colour range in OpenCV's 8-bit HSV scale (hue 0..179, two degrees a unit;
// saturation and value 0..255). The trackbars write these fields directly.
struct HsvThresholds {
    int hue_min = 152;
    int hue_max = 179;
    int sat_min = 82;
    int sat_max = 255;
    int val_min = 79;
    int val_max = 255;
};

struct Slider {
    const char *label;
    int HsvThresholds::*value;
    int maximum;
};

// Trackbars of the tuning window, in the order they are created.
inline constexpr Slider kSliders[] = {
    {"Hue Min", &HsvThresholds::hue_min, 179},
    {"Hue Max", &HsvThresholds::hue_max, 179},
    {"Sat Min", &HsvThresholds::sat_min, 255},
    {"Sat Max", &HsvThresholds::sat_max, 255},
    {"Val Min", &HsvThresholds::val_min, 255},
    {"Val Max", &HsvThresholds::val_max, 255},
};

inline constexpr int kFrameWidth = 160;
inline constexpr int kFrameHeight = 120;

inline constexpr const char *kTuningWindow = "Trackbars";
inline constexpr const char *kMaskWindow = "mask1";
inline constexpr const char *kMarkedWindow = "mark1";
// Sets no defined window flag: the tuning window is an ordinary resizable one.
inline constexpr int kTuningWindowFlags = 200;

// The short wait only lets the window system catch up; its key is dropped.
// Only the key of the long wait is tested.
inline constexpr int kEventWaitMs = 1;
inline constexpr int kKeyWaitMs = 30;
inline constexpr unsigned char kQuitKey = 'q';
inline constexpr unsigned char kEscKey = 27;

} // namespace huespot
