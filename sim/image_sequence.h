// Image sequences named by a printf pattern ("frame_%03d.png"), in the form
// OpenCV's image-sequence reader takes: one conversion, "%" with an optional
// "0", an optional width digit and "d" or "u", and no other "%".
#pragma once

#include <string>

namespace huespot
{

// Whether source names an image sequence rather than a video file.
bool is_sequence_pattern(const std::string &source);

// Whether source holds a "%" but is neither such a pattern nor an existing
// file: a pattern this reader does not take ("%010d", two numbers), which
// other readers would take their own way. Refused rather than guessed at.
bool is_unreadable_pattern(const std::string &source);

// Whether path names an existing file.
bool file_exists(const std::string &path);

// The file that holds number index of the sequence named by pattern, which
// must satisfy is_sequence_pattern.
std::string sequence_file(const std::string &pattern, long index);

// The number of the sequence's first file: 0, or 1 when there is no file 0,
// as the image-sequence reader counts.
long first_sequence_number(const std::string &pattern);

// Whether the folder of the sequence holds a file of it numbered above index.
bool sequence_goes_on_after(const std::string &pattern, long index);

} // namespace huespot
