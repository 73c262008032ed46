/*
 * Turns a file name pattern with one number conversion into the names of single files, and asks
 * the file system which of them exist. One helper finds the conversion afresh on each use, and its
 * position and length split the pattern into the text before and after the number. Nothing is kept
 * between calls, so an answer holds only for the moment it is given.
 */
#include "image_sequence.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>

namespace huespot
{

namespace
{

// The conversion's position and length in pattern, or npos when pattern has
// no valid one.
struct Conversion {
    size_t at = std::string::npos;
    size_t length = 0;
};

Conversion find_conversion(const std::string &pattern)
{
    Conversion none;
    const size_t at = pattern.find('%');
    // A second percent sign anywhere refuses the whole pattern, so "%%" and "%d_%d" have no
    // conversion.
    if (at == std::string::npos ||
        pattern.find('%', at + 1) != std::string::npos)
        return none;
    size_t end = at + 1;
    if (end < pattern.size() && pattern[end] == '0')
        end++;
    if (end < pattern.size() && pattern[end] >= '1' && pattern[end] <= '9')
        end++;
    if (end >= pattern.size() || (pattern[end] != 'd' && pattern[end] != 'u'))
        return none;
    // For "f%03d.png" the conversion starts at 1 and end is 5, just past the d, so the length is
    // 4.
    return {at, end + 1 - at};
}

} // namespace

bool file_exists(const std::string &path)
{
    // stat follows links and accepts any kind of file, so a directory counts as existing and a
    // dangling link does not.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool is_unreadable_pattern(const std::string &source)
{
    return source.find('%') != std::string::npos &&
           !is_sequence_pattern(source) && !file_exists(source);
}

bool is_sequence_pattern(const std::string &source)
{
    return find_conversion(source).at != std::string::npos;
}

std::string sequence_file(const std::string &pattern, long index)
{
    // Built piece by piece: the pattern itself is never used as a format.
    const Conversion c = find_conversion(pattern);
    const bool zero_padded = pattern[c.at + 1] == '0';
    // The character before the final letter is the width digit, the 0 of "%0d" or the percent sign
    // of "%d"; the last two both give width 0.
    const char width_digit = pattern[c.at + c.length - 2];
    const int width = std::isdigit(static_cast<unsigned char>(width_digit))
                          ? width_digit - '0'
                          : 0;
    char number[32];
    std::snprintf(number, sizeof number, zero_padded ? "%0*ld" : "%*ld", width,
                  index);
    return pattern.substr(0, c.at) + number + pattern.substr(c.at + c.length);
}

long first_sequence_number(const std::string &pattern)
{
    return file_exists(sequence_file(pattern, 0)) ? 0 : 1;
}

bool sequence_goes_on_after(const std::string &pattern, long index)
{
    const Conversion c = find_conversion(pattern);
    const size_t slash = pattern.rfind('/');
    if (slash != std::string::npos && slash > c.at) {
        // The number is in a folder name: look one file further only.
        return file_exists(sequence_file(pattern, index + 1));
    }
    // Keeps the slash, so that a pattern in the root folder opens "/" and not an empty name.
    const std::string folder =
        slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    const std::string prefix = pattern.substr(name_at, c.at - name_at);
    const std::string suffix = pattern.substr(c.at + c.length);

    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    bool found = false;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The name must be longer than both ends together: this leaves at least one character for
        // the number and keeps the ends from overlapping.
        if (name.size() <= prefix.size() + suffix.size() ||
            name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) !=
                0)
            continue;
        const std::string digits = name.substr(
            prefix.size(), name.size() - prefix.size() - suffix.size());
        bool all_digits = true;
        for (char ch : digits)
            all_digits =
                all_digits && std::isdigit(static_cast<unsigned char>(ch));
        // At most 18 digits are converted, which a 64-bit long holds.
        if (all_digits && digits.size() < 19 &&
            std::strtol(digits.c_str(), nullptr, 10) > index) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace huespot
