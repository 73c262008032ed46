// Line speed: numbers of bits per second to speed codes and back, read from
// the line itself.
#include "pty_fixture.h"

#include <climits>
#include <cstdlib>

using namespace uartlink_test;

namespace
{

// Checks the speed in both directions: the module sets it and the test reads the line through its
// own descriptor, or the test sets a code on the line and asks the module. The fixtures here share
// an open port and set_line_speed. One table pairs requested numbers with the code and the number
// expected back, the other pairs codes set from outside with the number reported.
class LineSpeedBase : public PtyTest
{
  protected:
    void SetUp() override
    {
        // Must come first: it creates the pseudo-terminal and the path that open_port opens.
        PtyTest::SetUp();
        open_port();
    }

    // Sets the line's speed behind the module's back.
    void set_line_speed(speed_t code)
    {
        termios t = line_settings();
        cfsetospeed(&t, code);
        cfsetispeed(&t, code);
        // A failed assertion ends only this helper, not the test that called it.
        ASSERT_EQ(tcsetattr(line_, TCSANOW, &t), 0);
    }
};

// A request is rounded down to the nearest supported speed: 1199 gives B300 and is reported as
// 300. Anything below 300, negative numbers included, gives B0 and 0.
struct SpeedRow {
    int requested;
    speed_t code; // expected on the line for both directions
    int reported; // sd_get_speed afterwards
};

class LineSpeed : public LineSpeedBase,
                  public ::testing::WithParamInterface<SpeedRow>
{
};

TEST_P(LineSpeed, SetsTheCodeOfTheRowAndReportsIt)
{
    const SpeedRow row = GetParam();
    set_line_speed(B50); // a code the module never chooses

    EXPECT_EQ(sd_set_speed(row.requested), 0);
    termios t = line_settings();
    EXPECT_EQ(cfgetospeed(&t), row.code);
    EXPECT_EQ(cfgetispeed(&t), row.code);
    // The speed bits are masked out; what remains must be the raw line's flags as sd_setup left
    // them.
    EXPECT_EQ(t.c_cflag & ~tcflag_t(CBAUD | CBAUDEX | CIBAUD),
              tcflag_t(CS8 | CREAD | CLOCAL))
        << "only the speed may change";
    EXPECT_EQ(sd_get_speed(), row.reported);
}

// Each speed is tried at its own value and just below the next one, so 2399 still gives 1200 while
// 2400 gives 2400. Above 115200 the result stays there, up to INT_MAX.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, LineSpeed,
    ::testing::Values(
        SpeedRow{INT_MIN, B0, 0}, SpeedRow{-5, B0, 0}, SpeedRow{0, B0, 0},
        SpeedRow{299, B0, 0}, SpeedRow{300, B300, 300},
        SpeedRow{1199, B300, 300}, SpeedRow{1200, B1200, 1200},
        SpeedRow{2399, B1200, 1200}, SpeedRow{2400, B2400, 2400},
        SpeedRow{4799, B2400, 2400}, SpeedRow{4800, B4800, 4800},
        SpeedRow{9599, B4800, 4800}, SpeedRow{9600, B9600, 9600},
        SpeedRow{19199, B9600, 9600}, SpeedRow{19200, B19200, 19200},
        SpeedRow{38399, B19200, 19200}, SpeedRow{38400, B38400, 38400},
        SpeedRow{57599, B38400, 38400}, SpeedRow{57600, B57600, 57600},
        SpeedRow{115199, B57600, 57600}, SpeedRow{115200, B115200, 115200},
        SpeedRow{200000, B115200, 115200}, SpeedRow{INT_MAX, B115200, 115200}),
    [](const auto &named) {
        int bps = named.param.requested;
        // Test names may not contain a minus sign, so it is spelled out. The value is widened
        // before it is negated because -INT_MIN does not fit in an int.
        return (bps < 0 ? "minus" + std::to_string(-(long long)bps)
                        : std::to_string(bps));
    });

TEST_F(LineSpeedBase, SetReloadsSettingsAndDropsUnappliedEdits)
{
    // These edits exist only in sd_options. sd_set_speed has to reload the line's settings before
    // changing the speed, or the line would turn cooked and echoing.
    sd_options.c_lflag |= ICANON | ECHO;
    EXPECT_EQ(sd_set_speed(9600), 0);
    termios t = line_settings();
    EXPECT_EQ(t.c_lflag, 0u);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
}

struct ForeignSpeed {
    const char *name;
    speed_t code;
    int reported;
};

class LineSpeedSetElsewhere : public LineSpeedBase,
                              public ::testing::WithParamInterface<ForeignSpeed>
{
};

// Codes outside the module's table count as 115200; the ones in it show
// that the speed is read from the line, not from a stale sd_options.
TEST_P(LineSpeedSetElsewhere, IsReadFromTheLine)
{
    if (GetParam().code == B4000000 && std::getenv("HUESPOT_UNDER_EMULATION"))
        GTEST_SKIP() << "qemu-arm does not carry B4000000 through termios";
    set_line_speed(GetParam().code);
    EXPECT_EQ(sd_get_speed(), GetParam().reported);
}

// B0 is in the module's table and is reported as 0, so it does not fall back to 115200 as B50
// does.
INSTANTIATE_TEST_SUITE_P(
    Codes, LineSpeedSetElsewhere,
    ::testing::Values(
        ForeignSpeed{"B50", B50, 115200}, ForeignSpeed{"B600", B600, 115200},
        ForeignSpeed{"B1800", B1800, 115200},
        ForeignSpeed{"B230400", B230400, 115200},
        ForeignSpeed{"B4000000", B4000000, 115200}, ForeignSpeed{"B0", B0, 0},
        ForeignSpeed{"B300", B300, 300}, ForeignSpeed{"B9600", B9600, 9600}),
    [](const auto &named) { return std::string(named.param.name); });

} // namespace
