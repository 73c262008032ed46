// The reply rule as the peers document it, for checking what a peer sends:
//   value1 = x1 - frame_width / 2
//   value2 = pan, where pan += gain * value1 within +-90 degrees, starting
//            at 0 and kept as it was when value1 is not finite.
// Computed in double and rounded to float, as linkpeer and the Cortex-M
// firmware compute it, so that their replies compare bit for bit. Written
// apart from peer/reply_rule.h on purpose: a fault there shows here.
#pragma once

#include <algorithm>
#include <cmath>

namespace test_support
{

struct Reply {
    float value1;
    float value2;
};

class ReplyOracle
{
  public:
    // linkpeer's defaults and the firmware's constants.
    explicit ReplyOracle(double frame_width = 160, double gain = 0.05)
        : frame_width_(frame_width), gain_(gain)
    {
    }

    Reply next(float x1)
    {
        const double offset = double(x1) - frame_width_ / 2;
        const float value1 = float(offset);
        if (std::isfinite(value1))
            pan_ = std::clamp(pan_ + gain_ * double(value1), -90.0, 90.0);
        return {value1, float(pan_)};
    }

  private:
    double frame_width_, gain_;
    double pan_ = 0;
};

} // namespace test_support
