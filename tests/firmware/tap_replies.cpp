// tap_replies: the reply records the peer sent, as the tracker would print
// them, one line per 8 bytes of the peer's side of a line_tap log:
//   value1 = V value2 = V
//
//   tap_replies TAP_LOG
//
// Exits 0; 1 when the stream does not end on a whole record; 2 when the
// log cannot be read.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: tap_replies TAP_LOG\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "tap_replies: cannot read " << argv[1] << "\n";
        return 2;
    }
    std::vector<std::uint8_t> stream;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("< ", 0) != 0 || line == "< closed")
            continue;
        for (size_t i = 2; i + 1 < line.size(); i += 2)
            stream.push_back(static_cast<std::uint8_t>(
                std::stoul(line.substr(i, 2), nullptr, 16)));
    }
    for (size_t at = 0; at + 8 <= stream.size(); at += 8) {
        float v[2];
        std::memcpy(v, &stream[at], sizeof v); // little-endian, as the wire
        std::printf("value1 = %.3f value2 = %.3f\n", v[0], v[1]);
    }
    if (stream.size() % 8 != 0) {
        std::cerr << "tap_replies: " << stream.size() % 8
                  << " bytes after the last whole record\n";
        return 1;
    }
    return 0;
}
