// The structure check that runs before an image file is decoded: whole
// images of every encoding the encoders write pass, including those that
// compress best; a file cut anywhere before its end is caught; a header
// that claims more pixels than the bytes can hold is caught.
#include "image_structure.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace
{

// Lets the tests pass a vector where the check takes a pointer and a length. An empty answer means
// that no fault was found.
std::string fault_of(const std::vector<uint8_t> &bytes)
{
    return huespot::image_structure_fault(bytes.data(), bytes.size());
}

// A picture with edges and flat areas, or one of a single colour (which
// compresses best, nearest to the bounds).
cv::Mat picture(int width, int height, int type, bool flat)
{
    // Scalar::all fills all four channels, so the same call serves the grey, BGR, alpha and 16-bit
    // types.
    cv::Mat image(height, width, type, cv::Scalar::all(40));
    if (!flat) {
        // At 160 x 120 this is a filled disk of radius 30 about (53, 60). A one-channel image
        // takes only the first value of the colour, 0, which still stands out from the 40 around
        // it.
        cv::circle(image, {width / 3, height / 2}, height / 4,
                   cv::Scalar(0, 200, 250, 255), -1);
        // The rectangle is a view of the image's own pixels, so the noise lands in the picture
        // itself. It fills a quarter of each side from the top left corner and keeps the file from
        // compressing to almost nothing.
        cv::randu(image(cv::Rect(0, 0, width / 4, height / 4)), 0, 255);
    }
    return image;
}

// The extension chooses the encoder, and params holds its settings as a flat list of key, value,
// key, value.
struct Encoding {
    const char *name;
    const char *extension;
    cv::Mat image;
    std::vector<int> params;
};

std::vector<Encoding> encodings()
{
    // Two rows below build their params from this array. Braces round its begin and end give the
    // whole range, because two pointers cannot be taken as a list of ints.
    const int progressive[] = {cv::IMWRITE_JPEG_PROGRESSIVE, 1,
                               cv::IMWRITE_JPEG_OPTIMIZE, 1};
    return {
        {"jpeg", ".jpg", picture(160, 120, CV_8UC3, false), {}},
        {"jpeg_grey", ".jpg", picture(160, 120, CV_8UC1, false), {}},
        {"jpeg_progressive",
         ".jpg",
         picture(160, 120, CV_8UC3, false),
         {std::begin(progressive), std::end(progressive)}},
        {"jpeg_restart_markers",
         ".jpg",
         picture(160, 120, CV_8UC3, false),
         {cv::IMWRITE_JPEG_RST_INTERVAL, 1}},
        {"jpeg_best_quality",
         ".jpg",
         picture(160, 120, CV_8UC3, false),
         {cv::IMWRITE_JPEG_QUALITY, 100}},
        {"jpeg_flat_optimized",
         ".jpg",
         picture(2048, 2048, CV_8UC3, true),
         {cv::IMWRITE_JPEG_OPTIMIZE, 1, cv::IMWRITE_JPEG_QUALITY, 5}},
        {"jpeg_flat_progressive",
         ".jpg",
         picture(2048, 2048, CV_8UC1, true),
         {std::begin(progressive), std::end(progressive)}},
        {"png", ".png", picture(160, 120, CV_8UC3, false), {}},
        {"png_alpha", ".png", picture(160, 120, CV_8UC4, false), {}},
        {"png_16_bits", ".png", picture(160, 120, CV_16UC3, false), {}},
        {"png_bilevel",
         ".png",
         picture(160, 120, CV_8UC1, false),
         {cv::IMWRITE_PNG_BILEVEL, 1}},
        {"png_flat_best",
         ".png",
         picture(2048, 2048, CV_8UC3, true),
         {cv::IMWRITE_PNG_COMPRESSION, 9}},
        {"png_flat_bilevel",
         ".png",
         picture(4096, 4096, CV_8UC1, true),
         {cv::IMWRITE_PNG_BILEVEL, 1, cv::IMWRITE_PNG_COMPRESSION, 9}},
    };
}

TEST(ImageStructure, WholeImagesPassAndEveryCutIsCaught)
{
    for (const Encoding &e : encodings()) {
        // All encodings share one test, so this trace is what tells which of them a failure
        // belongs to.
        SCOPED_TRACE(e.name);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(cv::imencode(e.extension, e.image, bytes, e.params));
        EXPECT_EQ(fault_of(bytes), "");
        std::vector<uint8_t> trailing = bytes;
        // The last byte, 0xFF, is the first half of a JPEG marker with nothing after it. Data
        // behind the image's end must not be taken for an unfinished image.
        trailing.insert(trailing.end(), {0, 1, 2, 0xFF});
        EXPECT_EQ(fault_of(trailing), "") << "bytes after the end";

        // Cutting at every offset copies about half the square of the file's size, some 200
        // million bytes at this limit.
        if (bytes.size() > 20000)
            continue; // the small images are cut at every offset
        // Shorter than a PNG signature, a file is nothing known: its decoder
        // refuses it.
        for (size_t size = 8; size < bytes.size(); size++) {
            // The copy has just the cut's length. The longest one lacks only the file's last byte.
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + size);
            // ASSERT ends the test at the first offset that fails, where EXPECT could report
            // thousands of them.
            ASSERT_EQ(fault_of(cut), "the file ends before the image does")
                << "cut to " << size << " of " << bytes.size() << " bytes";
        }
    }
}

// An empty answer also stands for a format that the check does not judge, so it is no proof that a
// file is whole.
TEST(ImageStructure, OtherFormatsAreLeftToTheirDecoders)
{
    for (const char *extension : {".bmp", ".ppm", ".tif"}) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(
            cv::imencode(extension, picture(16, 16, CV_8UC3, false), bytes));
        // Half a file is truly cut, so a check that did judge these formats would have something
        // to report.
        bytes.resize(bytes.size() / 2);
        EXPECT_EQ(fault_of(bytes), "") << extension;
    }
    EXPECT_EQ(fault_of({}), "");
}

// Encodes a whole image, then writes another size into its header.
std::vector<uint8_t> claiming(const char *extension, uint32_t width,
                              uint32_t height)
{
    std::vector<uint8_t> bytes;
    // EXPECT, since gtest's ASSERT macros work only in functions that return void.
    EXPECT_TRUE(
        cv::imencode(extension, picture(64, 64, CV_8UC3, false), bytes));
    // A PNG starts with 8 signature bytes, then the header chunk's length and type, 4 bytes each.
    // That puts the width at byte 16 and the height at byte 20, both with the high byte first:
    // 40000 is written as 00 00 9C 40.
    if (std::string(extension) == ".png") {
        for (int i = 0; i < 4; i++) {
            bytes[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
            bytes[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
        }
        return bytes; // the header's checksum is not checked here
    }
    // FF C0 opens a baseline JPEG's frame header. Two length bytes and one precision byte follow,
    // then the height and after it the width, in 16 bits each: 640 x 480 is written as 01 E0 02
    // 80. The loop's bound keeps the write at i + 8 inside the file.
    for (size_t i = 0; i + 8 < bytes.size(); i++)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = static_cast<uint8_t>(height >> 8);
            bytes[i + 6] = static_cast<uint8_t>(height);
            bytes[i + 7] = static_cast<uint8_t>(width >> 8);
            bytes[i + 8] = static_cast<uint8_t>(width);
        }
    return bytes;
}

TEST(ImageStructure, AHeaderClaimingMoreThanTheBytesHoldIsCaught)
{
    struct Case {
        const char *extension;
        uint32_t width, height;
        bool caught;
    };
    // The claims that pass show that the check is a bound, not a comparison with the real 64 x 64
    // size: 65535 x 16 is about a million pixels and passes, 30000 x 30000 is 900 million and does
    // not. The last row's product barely fits in 64 bits, so multiplying it further, as by the
    // channels, would wrap round.
    const Case cases[] = {
        {".jpg", 64, 64, false},       {".jpg", 640, 480, false},
        {".jpg", 30000, 30000, true},  {".jpg", 65535, 16, false},
        {".jpg", 65535, 65535, true},  {".png", 64, 64, false},
        {".png", 640, 480, false},     {".png", 40000, 40000, true},
        {".png", 0x7FFFFFFF, 1, true}, {".png", 0xFFFFFFFF, 0xFFFFFFFF, true},
    };
    for (const Case &c : cases) {
        const std::vector<uint8_t> bytes =
            claiming(c.extension, c.width, c.height);
        const std::string fault = fault_of(bytes);
        if (c.caught)
            EXPECT_EQ(fault,
                      "it claims " + std::to_string(c.width) + " x " +
                          std::to_string(c.height) + " pixels, more than its " +
                          std::to_string(bytes.size()) + " bytes can hold")
                << c.extension << " " << c.width << "x" << c.height;
        else
            EXPECT_EQ(fault, "")
                << c.extension << " " << c.width << "x" << c.height;
    }
}

} // namespace
