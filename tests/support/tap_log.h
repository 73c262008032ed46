// line_tap's log of a line (tests/e2e/line_tap.cpp writes it), one line per
// chunk relayed:
//   > HEX     tracker to peer
//   < HEX     peer to tracker
//   < closed  the peer's side hung up
// and the tracker's console line for each 8-byte reply record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace test_support
{

// A reply record of 8 bytes (two little-endian floats, the host's order) as
// the tracker prints it.
inline std::string reply_line(const std::uint8_t *record)
{
    float v[2];
    std::memcpy(v, record, sizeof v);
    char text[256];
    std::snprintf(text, sizeof text, "value1 = %.3f value2 = %.3f", v[0], v[1]);
    return text;
}

// The bytes the peer sent to the tracker: the "< HEX" lines of the log at
// path, joined. False, with error naming the file and what is wrong, when
// it cannot be read or a line holds no whole hexadecimal bytes.
inline bool read_peer_bytes(const std::string &path,
                            std::vector<std::uint8_t> &bytes,
                            std::string &error)
{
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        if (line.rfind("< ", 0) != 0 || line == "< closed")
            continue;
        if (line.size() % 2 != 0) {
            error = path + ":" + std::to_string(number) + ": half a byte";
            return false;
        }
        for (size_t i = 2; i < line.size(); i += 2) {
            const int high = digit(line[i]), low = digit(line[i + 1]);
            if (high < 0 || low < 0) {
                error = path + ":" + std::to_string(number) +
                        ": not hexadecimal: " + line.substr(i, 2);
                return false;
            }
            bytes.push_back(std::uint8_t(high * 16 + low));
        }
    }
    return true;
}

} // namespace test_support
