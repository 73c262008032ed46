// What an AVI file's own chunk structure says about its pictures: how many
// are whole before the file ends or a chunk header is destroyed. FFmpeg
// skips a picture whose chunk header is destroyed and goes on, renumbering
// the rest, and gives no timestamp for an empty "repeat the previous
// picture" slot, so neither the count delivered nor the timestamps tell a
// cut or damaged file from a variable-rate one; the chunks do.
#pragma once

#include <string>

namespace huespot
{

struct AviScan {
    enum class End {
        whole,   // every list of pictures ('movi') is complete
        cut,     // the file ends inside a list of pictures, or before one
        damaged, // a chunk header there is no chunk header
    };
    // false: not an AVI file, not a regular file, or one whose chunks cannot
    // tell (damage in its headers, no list of pictures found)
    bool avi = false;
    End end = End::whole;
    // Pictures (non-empty chunks of the video stream) complete before the
    // end or the damage; with End::whole, all of them.
    long pictures = 0;
};

// Reads only the chunk headers (and the stream headers) of path, which is
// opened only when it is a regular file.
AviScan scan_avi(const std::string &path);

} // namespace huespot
