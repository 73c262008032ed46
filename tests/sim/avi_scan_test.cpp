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
    // Within the list of pictures the nesting is damage there; within the
    // headers the chunks cannot tell, and the timing judges.
    for (const bool in_movi : {true, false}) {
        const int depth = 200000;
        const std::string movi =
            in_movi ? "LIST" + le32(4 + 12 * depth) + "movi" : "";
        std::string bytes =
            "RIFF" + le32(static_cast<uint32_t>(4 + movi.size() + 12 * depth)) +
            "AVI " + movi;
        for (int i = depth; i > 0; i--)
            bytes += "LIST" + le32(4 + 12 * (i - 1)) + "rec ";
        const huespot::AviScan scan = huespot::scan_avi(saved(bytes));
        EXPECT_EQ(scan.avi, in_movi);
        if (in_movi) {
            EXPECT_EQ(scan.end, huespot::AviScan::End::damaged);
        }
    }
}

// Chunks and lists built by hand, for layouts the test writer does not make.
std::string chunk(const std::string &id, const std::string &data)
{
    std::string out = id + le32(static_cast<uint32_t>(data.size())) + data;
    if (data.size() % 2 != 0)
        out += '\0';
    return out;
}
std::string list(const char *kind, const std::string &type,
                 const std::string &children)
{
    return kind + le32(static_cast<uint32_t>(4 + children.size())) + type +
           children;
}
std::string stream(const char *type)
{
    return list("LIST", "strl", chunk("strh", type + std::string(52, '\0')));
}

TEST_F(AviScan, FindsTheVideoStreamAndThePicturesOfEveryRiffPart)
{
    // Sound is stream 0 and video stream 1; pictures are in a 'rec ' list,
    // and in a second RIFF part as files past 1 GiB have.
    const std::string header = list("LIST", "hdrl",
                                    chunk("avih", std::string(56, '\0')) +
                                        stream("auds") + stream("vids"));
    const std::string first = list(
        "RIFF", "AVI ",
        header +
            list("LIST", "movi",
                 chunk("00wb", "sound") + chunk("01dc", "p0") +
                     list("LIST", "rec ",
                          chunk("01dc", "p1") + chunk("00wb", "more sound")) +
                     chunk("JUNK", "") + chunk("01dc", "")));
    const std::string second =
        list("RIFF", "AVIX",
             list("LIST", "movi", chunk("01db", "p2") + chunk("ix01", "x")));

    const huespot::AviScan both = huespot::scan_avi(saved(first + second));
    EXPECT_EQ(both.end, huespot::AviScan::End::whole);
    EXPECT_EQ(both.pictures, 3) << "01dc and 01db, not the sound or empties";

    const huespot::AviScan cut =
        huespot::scan_avi(saved(first + second.substr(0, 30)));
    EXPECT_EQ(cut.end, huespot::AviScan::End::cut);
    EXPECT_EQ(cut.pictures, 2);
}

TEST_F(AviScan, SizesNeverFilledInRunToTheEnd)
{
    const test_fixtures::AviLayout avi =
        test_fixtures::write_mjpeg_avi({"a", "b", "c"}, 16, 16, 25);
    for (const size_t at : {size_t{4}, avi.movi_at + 4}) {
        std::string bytes = avi.bytes;
        bytes.replace(at, 4, 4, '\0');
        const huespot::AviScan scan = huespot::scan_avi(saved(bytes));
        EXPECT_TRUE(scan.avi) << "size at " << at;
        EXPECT_EQ(scan.end, huespot::AviScan::End::whole) << "size at " << at;
        EXPECT_EQ(scan.pictures, 3) << "size at " << at;
    }
}

TEST_F(AviScan, DamageOutsideThePicturesIsLeftToTheTiming)
{
    const test_fixtures::AviLayout avi =
        test_fixtures::write_mjpeg_avi({"a", "b", "c"}, 16, 16, 25);
    std::string bytes = avi.bytes;
    bytes.replace(avi.index_at, 4, 4, '\x01'); // the index's identifier
    EXPECT_EQ(huespot::scan_avi(saved(bytes)).end, huespot::AviScan::End::whole)
        << "the pictures are all there";
    bytes = avi.bytes;
    bytes.replace(24, 4, 4, '\x01'); // the main header's identifier
    EXPECT_FALSE(huespot::scan_avi(saved(bytes)).avi);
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
