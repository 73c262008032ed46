// Reading line_tap's log: only the peer's bytes, every one of them, and a
// clear error for a log that is broken instead of a crash or a silent cut.
#include "tap_log.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace
{

class TapLog : public test_support::TempDirTest
{
  protected:
    // dir_ already ends in a slash, so the name is appended as it is. A second call in one test
    // overwrites the first log, so each broken case starts afresh.
    std::string write_log(const std::string &text)
    {
        const std::string path = dir_ + "tap.log";
        // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
        // the file closed before it is read.
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(TapLog, JoinsThePeersChunksAndSkipsTheTrackersAndTheHangUp)
{
    // A "< " line with no digits adds no bytes and is no error; the last line mixes upper and
    // lower case digits.
    const std::string path = write_log("> 2A2A0000A042\n"
                                       "< 00ff\n"
                                       "> 2121\n"
                                       "< \n"
                                       "< closed\n"
                                       "< 7Fa0b1\n");
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(test_support::read_peer_bytes(path, bytes, error)) << error;
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0xFF, 0x7F, 0xA0, 0xB1}));
}

TEST_F(TapLog, BrokenLogsAreNamedWithTheirLine)
{
    const struct {
        const char *text;
        const char *error; // after the path
    } cases[] = {
        {"< 0102\n< 0g\n", ":2: not hexadecimal: 0g"},
        {"< 012\n", ":1: half a byte"},
        {"> 01\n<  1\n", ":2: not hexadecimal:  1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = write_log(c.text);
        std::vector<std::uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(test_support::read_peer_bytes(path, bytes, error));
        EXPECT_EQ(error, path + c.error);
    }

    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(test_support::read_peer_bytes(dir_ + "none", bytes, error));
    EXPECT_EQ(error, dir_ + "none: cannot be read");
}

TEST(ReplyLine, IsTheTrackersPrintOfTheTwoFloats)
{
    // -80.0 and 1.5, little-endian.
    const std::uint8_t record[8] = {0x00, 0x00, 0xA0, 0xC2,
                                    0x00, 0x00, 0xC0, 0x3F};
    EXPECT_EQ(test_support::reply_line(record),
              "value1 = -80.000 value2 = 1.500");
}

} // namespace
