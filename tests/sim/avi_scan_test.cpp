// The AVI chunk scan on files that are no AVI, or an AVI no writer makes:
// it must answer without opening what is no regular file and without
// running out of stack.
#include "avi_scan.h"
#include "avi_writer.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

class AviScan : public test_support::TempDirTest
{
  protected:
    std::string saved(const std::string &bytes) const
    {
        const std::string path = dir_ + "f.avi";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
};

std::string le32(uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8),
            static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

TEST_F(AviScan, WhatIsNoAviIsSaidSo)
{
    EXPECT_FALSE(huespot::scan_avi(saved("")).avi);
    EXPECT_FALSE(huespot::scan_avi(saved("RIFF\4\0\0\0WAVE")).avi);
    EXPECT_FALSE(huespot::scan_avi(saved("not a video at all")).avi);
    EXPECT_FALSE(huespot::scan_avi(dir_ + "missing.avi").avi);
    EXPECT_FALSE(huespot::scan_avi(dir_).avi) << "a directory";
    const std::string fifo = dir_ + "fifo.avi";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::alarm(20); // an open FIFO would block: the alarm fails the test
    EXPECT_FALSE(huespot::scan_avi(fifo).avi);
    ::alarm(0);
}

TEST_F(AviScan, ListsNestedBeyondAnyWriterAreDamageNotACrash)
{
    const int depth = 200000;
    std::string bytes = "RIFF" + le32(4 + 12 * depth) + "AVI ";
    for (int i = depth; i > 0; i--)
        bytes += "LIST" + le32(4 + 12 * (i - 1)) + "rec ";
    const huespot::AviScan scan = huespot::scan_avi(saved(bytes));
    EXPECT_TRUE(scan.avi);
    EXPECT_EQ(scan.end, huespot::AviScan::End::damaged);
}

TEST_F(AviScan, CountsPicturesButNotEmptySlots)
{
    const std::vector<std::string> slots = {"a", "", "bc", "", "", "d"};
    const test_fixtures::AviLayout avi =
        test_fixtures::write_mjpeg_avi(slots, 16, 16, 25);
    const huespot::AviScan whole = huespot::scan_avi(saved(avi.bytes));
    EXPECT_TRUE(whole.avi);
    EXPECT_EQ(whole.end, huespot::AviScan::End::whole);
    EXPECT_EQ(whole.pictures, 3);

    // Cut inside the last picture: the two before it are whole.
    const huespot::AviScan cut =
        huespot::scan_avi(saved(avi.bytes.substr(0, avi.chunk_at[5] + 8)));
    EXPECT_EQ(cut.end, huespot::AviScan::End::cut);
    EXPECT_EQ(cut.pictures, 2);
}

} // namespace
