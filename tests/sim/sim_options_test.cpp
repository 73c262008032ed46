/*
 * Checks huespot-sim's command line parser against a table of argument lists. Each row holds the
 * arguments, the action they must lead to, and either the values to run with or the whole error
 * message. One parameterized test puts a program name before a row's arguments, parses them and
 * compares the outcome, and the row's name becomes the test's name. The parsed values are compared
 * only in rows that run, while the action and the error text are compared in every row. A separate
 * test holds the usage text to one line.
 */
#include "sim_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Action = huespot::SimCommand::Action;

// Rows are filled by position, so a new field belongs at the end, with a default, or every row has
// to change. That is how camera works: rows without a camera leave it out and get -1. In rows that
// run with a camera, video is the empty string. The error field is compared for every action, so
// it must be empty wherever no error is expected.
struct Case {
    const char *name;
    std::vector<const char *> args; // after the program name
    Action action;
    const char *video;  // with Action::run
    const char *serial; // with Action::run
    const char *error;  // with Action::error: the whole message
    int camera = -1;    // with Action::run: the camera index, -1 for none
};

// Named in test listings by its case name.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// The rows also settle which rule wins. After a space, an argument such as '--serial' is not taken
// as a value, so '--video --serial p' lacks one, while '--video=--odd' does take the dashes. A
// single dash is let through as a value: '--camera -1' fails on its number, not for want of a
// value. A bad camera number is reported before a missing '--serial'. Camera numbers are plain
// decimal digits from 0 to 99: '007' is 7, but '+1', '0x1' and ' 1' are refused.
const Case kCases[] = {
    {"both_options",
     {"--video", "a.avi", "--serial", "/tmp/p"},
     Action::run,
     "a.avi",
     "/tmp/p",
     ""},
    {"either_order",
     {"--serial", "/tmp/p", "--video", "d/frame_%03d.png"},
     Action::run,
     "d/frame_%03d.png",
     "/tmp/p",
     ""},
    {"equals_form",
     {"--video=a.avi", "--serial=/dev/ttyUSB0"},
     Action::run,
     "a.avi",
     "/dev/ttyUSB0",
     ""},
    {"equals_form_takes_dashes",
     {"--video=--odd", "--serial", "p"},
     Action::run,
     "--odd",
     "p",
     ""},
    {"value_with_equals_sign",
     {"--video", "a=b.avi", "--serial", "p"},
     Action::run,
     "a=b.avi",
     "p",
     ""},
    {"help", {"--help"}, Action::help, "", "", ""},
    {"short_help", {"-h"}, Action::help, "", "", ""},
    {"version", {"--version"}, Action::version, "", "", ""},
    {"version_with_others",
     {"--serial", "p", "--version"},
     Action::error,
     "",
     "",
     "option '--version' takes no other option"},
    {"help_with_others",
     {"--help", "--video", "a"},
     Action::error,
     "",
     "",
     "option '--help' takes no other option"},
    {"nothing",
     {},
     Action::error,
     "",
     "",
     "missing option '--video' or '--camera'"},
    {"no_serial",
     {"--video", "a.avi"},
     Action::error,
     "",
     "",
     "missing option '--serial'"},
    {"no_video",
     {"--serial", "p"},
     Action::error,
     "",
     "",
     "missing option '--video' or '--camera'"},
    {"value_at_end",
     {"--serial", "p", "--video"},
     Action::error,
     "",
     "",
     "option '--video' needs a value"},
    {"value_is_next_option",
     {"--video", "--serial", "p"},
     Action::error,
     "",
     "",
     "option '--video' needs a value"},
    {"empty_value",
     {"--video", "", "--serial", "p"},
     Action::error,
     "",
     "",
     "option '--video' needs a value"},
    {"empty_equals_value",
     {"--video=", "--serial", "p"},
     Action::error,
     "",
     "",
     "option '--video' needs a value"},
    {"twice",
     {"--video", "a", "--serial", "p", "--video", "b"},
     Action::error,
     "",
     "",
     "option '--video' given twice"},
    {"unknown",
     {"--video", "a", "--serial", "p", "--fps", "5"},
     Action::error,
     "",
     "",
     "unknown option '--fps'"},
    {"prefix_is_not_option",
     {"--videos", "a", "--serial", "p"},
     Action::error,
     "",
     "",
     "unknown option '--videos'"},
    {"single_dash", {"-v", "a"}, Action::error, "", "", "unknown option '-v'"},
    {"positional",
     {"a.avi", "--serial", "p"},
     Action::error,
     "",
     "",
     "unexpected argument 'a.avi'"},
    {"stray_after_values",
     {"--video", "a", "extra", "--serial", "p"},
     Action::error,
     "",
     "",
     "unexpected argument 'extra'"},
    // A live camera in place of the video.
    {"camera", {"--camera", "0", "--serial", "p"}, Action::run, "", "p", "", 0},
    {"camera_equals_form",
     {"--serial=p", "--camera=7"},
     Action::run,
     "",
     "p",
     "",
     7},
    {"camera_highest",
     {"--camera", "99", "--serial", "p"},
     Action::run,
     "",
     "p",
     "",
     99},
    {"camera_leading_zeros",
     {"--camera", "007", "--serial", "p"},
     Action::run,
     "",
     "p",
     "",
     7},
    {"camera_and_video",
     {"--camera", "0", "--video", "a.avi", "--serial", "p"},
     Action::error,
     "",
     "",
     "options '--video' and '--camera' exclude each other"},
    {"camera_twice",
     {"--camera", "0", "--serial", "p", "--camera", "1"},
     Action::error,
     "",
     "",
     "option '--camera' given twice"},
    {"camera_without_serial",
     {"--camera", "0"},
     Action::error,
     "",
     "",
     "missing option '--serial'"},
    {"camera_value_at_end",
     {"--serial", "p", "--camera"},
     Action::error,
     "",
     "",
     "option '--camera' needs a value"},
    {"camera_empty_equals_value",
     {"--camera=", "--serial", "p"},
     Action::error,
     "",
     "",
     "option '--camera' needs a value"},
    {"camera_above_range",
     {"--camera", "100", "--serial", "p"},
     Action::error,
     "",
     "",
     "option '--camera' takes a camera number from 0 to 99, not '100'"},
    {"camera_far_above_range",
     {"--camera", "99999999999999999999", "--serial", "p"},
     Action::error,
     "",
     "",
     "option '--camera' takes a camera number from 0 to 99, not "
     "'99999999999999999999'"},
    {"camera_negative",
     {"--camera", "-1", "--serial", "p"},
     Action::error,
     "",
     "",
     "option '--camera' takes a camera number from 0 to 99, not '-1'"},
    {"camera_plus_sign",
     {"--camera=+1", "--serial", "p"},
     Action::error,
     "",
     "",
     "option '--camera' takes a camera number from 0 to 99, not '+1'"},
    {"camera_not_a_number",
     {"--camera", "usb", "--serial", "p"},
     Action::error,
     "",
     "",
     "option '--camera' takes a camera number from 0 to 99, not 'usb'"},
    {"camera_hex",
     {"--camera", "0x1", "--serial", "p"},
     Action::error,
     "",
     "",
     "option '--camera' takes a camera number from 0 to 99, not '0x1'"},
    {"camera_fraction",
     {"--camera", "1.5", "--serial", "p"},
     Action::error,
     "",
     "",
     "option '--camera' takes a camera number from 0 to 99, not '1.5'"},
    {"camera_with_spaces",
     {"--camera", " 1", "--serial", "p"},
     Action::error,
     "",
     "",
     "option '--camera' takes a camera number from 0 to 99, not ' 1'"},
    {"camera_device_path",
     {"--camera", "/dev/video0", "--serial", "p"},
     Action::error,
     "",
     "",
     "option '--camera' takes a camera number from 0 to 99, not "
     "'/dev/video0'"},
    {"camera_bad_and_no_serial",
     {"--camera", "x"},
     Action::error,
     "",
     "",
     "option '--camera' takes a camera number from 0 to 99, not 'x'"},
    {"prefix_of_camera_is_not_option",
     {"--cam", "0", "--serial", "p"},
     Action::error,
     "",
     "",
     "unknown option '--cam'"},
};

// Adds nothing to gtest's own class but the suite's name, which TEST_P and the instantiation below
// must both use.
class ParseSimOptions : public testing::TestWithParam<Case>
{
};

TEST_P(ParseSimOptions, GivesActionValuesOrError)
{
    const Case &c = GetParam();
    // The list is laid out as main() receives it, with the program name first, so the row without
    // arguments gives a count of 1. Unlike main()'s own array it has no null pointer after the
    // last entry, so the parser must stop by the count.
    std::vector<const char *> argv = {"huespot-sim"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());

    const huespot::SimCommand got =
        huespot::parse_sim_options(static_cast<int>(argv.size()), argv.data());

    EXPECT_EQ(got.action, c.action);
    // For run, help and version this demands an empty message, so a parser that succeeds but
    // leaves an error text behind fails here.
    EXPECT_EQ(got.error, c.error);
    // With help, version or an error the options carry no promise, and the rows' empty strings
    // only fill the place.
    if (c.action == Action::run) {
        // In the camera rows this checks that no video is set, just as the camera comparison below
        // wants -1 in the video rows.
        EXPECT_EQ(got.options.video, c.video);
        EXPECT_EQ(got.options.serial, c.serial);
        EXPECT_EQ(got.options.camera, c.camera);
    }
}

// Makes one test for each row, so a failing row is reported by itself and the others still run.
INSTANTIATE_TEST_SUITE_P(Table, ParseSimOptions, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &param) {
                             // gtest allows only letters, digits and underscores here and wants
                             // each name once, so a new row needs a name of its own in that form.
                             return std::string(param.param.name);
                         });

TEST(SimUsage, IsOneLineNamingEveryOption)
{
    const std::string usage = huespot::kSimUsage;
    // Needed before the next check: for an empty string size() - 1 wraps round to npos, which is
    // also what find() returns when there is no newline, and the two would agree.
    ASSERT_FALSE(usage.empty());
    // The first newline must also be the last character. This rules out a second line as well as a
    // text without its closing newline, for which find() gives npos.
    EXPECT_EQ(usage.find('\n'), usage.size() - 1);
    // Each option is looked for together with the placeholder of its value, so a usage text that
    // gave the bare name would fail.
    EXPECT_NE(usage.find("--video SOURCE"), std::string::npos);
    EXPECT_NE(usage.find("--camera INDEX"), std::string::npos);
    EXPECT_NE(usage.find("--serial DEVICE"), std::string::npos);
}

} // namespace
