// Splitting captured console text into its lines.
#pragma once

#include <string>
#include <vector>

namespace test_support
{

// The complete lines of text, without their line ends. A last line that has
// no line end is left out: what the programs print always ends in one.
inline std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

} // namespace test_support
