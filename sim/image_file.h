// One file of an image sequence read as a frame, safely: only a regular
// file is opened, its size is bounded, a file that ends before its image is
// refused, and a decoder that refuses the file (an image claiming a size
// beyond the library's limit) is reported instead of raising.
#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace huespot
{

struct ImageFile {
    cv::Mat image; // as stored: any depth, any number of channels
    // Empty when image holds the frame; otherwise why it does not, as the
    // end of a sentence that begins with the file's name ("cannot be read
    // as an image: it is a FIFO").
    std::string failure;
};

// Files larger than this are not read.
constexpr size_t kMaxImageFileBytes = size_t{1} << 30;

// The frame held by path, decoded unchanged (no conversion, no EXIF turn).
// Never blocks on a FIFO or device: what is no regular file is not opened.
ImageFile read_image_file(const std::string &path);

} // namespace huespot
