// The reply rule that linkpeer and the Cortex-M firmware are built on,
// against the documented rule, bit for bit: the float and double roundings,
// the clamp at both limits, the pan kept on non-finite input, and the
// overflows at the far ends of float and double.
#include "float_bits.h"
#include "reply_oracle.h"
#include "reply_rule.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

using test_support::bits_of;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct RuleCase {
    const char *name;
    double frame_width, gain;
    std::vector<float> xs; // one frame each, in order
};

const RuleCase kCases[] = {
    // 0.05 is not a float: a rule that multiplied in float would drift.
    {"defaults", 160, 0.05, {100, 80, 160, 0, 95.5f, 33.25f, 79.99f, 1e-3f}},
    {"to both limits",
     200,
     0.5,
     {400, 400, 400, 400, -300, -300, -300, -300, 150}},
    {"non-finite x keeps the pan",
     160,
     0.05,
     {120, kNaN, kInf, -kInf, -kNaN, 40}},
    // gain * value1 beyond double: the pan goes to the limit, never NaN.
    {"product overflows double", 160, 1e300, {1e30f, -1e30f, 81}},
    // x1 - frame_width / 2 beyond float: value1 is -inf, the pan stays.
    {"offset overflows float", 1e308, 0.05, {0, FLT_MAX, -FLT_MAX}},
    {"float extremes", 160, 0.05, {FLT_MAX, -FLT_MAX, FLT_MIN, 1e-45f, -0.0f}},
    {"negative gain", 160, -2, {100, 100, 0, 0}},
};

TEST(ReplyRule, AnswersAsTheDocumentedRuleBitForBit)
{
    for (const RuleCase &c : kCases) {
        SCOPED_TRACE(c.name);
        reply_rule rule;
        reply_rule_init(&rule, c.frame_width, c.gain);
        test_support::ReplyOracle oracle(c.frame_width, c.gain);
        for (size_t i = 0; i < c.xs.size(); i++) {
            SCOPED_TRACE("frame " + std::to_string(i) + ", x1 " +
                         std::to_string(c.xs[i]));
            float value1 = 0, value2 = 0;
            reply_rule_answer(&rule, c.xs[i], &value1, &value2);
            const test_support::Reply want = oracle.next(c.xs[i]);
            if (std::isnan(want.value1))
                EXPECT_TRUE(std::isnan(value1)) << value1;
            else
                EXPECT_EQ(bits_of(value1), bits_of(want.value1))
                    << value1 << ", want " << want.value1;
            EXPECT_EQ(bits_of(value2), bits_of(want.value2))
                << value2 << ", want " << want.value2;
            EXPECT_LE(std::fabs(rule.pan), REPLY_PAN_LIMIT_DEG);
        }
    }
}

// The rule's own examples: 20 px right of centre turns the pan by 1 degree
// at the default gain; a NaN between frames changes nothing.
TEST(ReplyRule, StartsAtZeroAndFollowsTheOffset)
{
    reply_rule rule;
    reply_rule_init(&rule, 160, 0.05);
    float value1 = NAN, value2 = NAN;
    reply_rule_answer(&rule, 100, &value1, &value2);
    EXPECT_EQ(value1, 20.0f);
    EXPECT_EQ(value2, 1.0f);
    reply_rule_answer(&rule, kNaN, &value1, &value2);
    EXPECT_TRUE(std::isnan(value1));
    EXPECT_EQ(value2, 1.0f);
    reply_rule_answer(&rule, 60, &value1, &value2);
    EXPECT_EQ(value1, -20.0f);
    EXPECT_EQ(value2, 0.0f);
}

} // namespace
