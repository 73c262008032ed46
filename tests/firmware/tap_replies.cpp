// tap_replies: the reply records the peer sent, as the tracker would print
// them, one line per 8 bytes of the peer's side of a line_tap log:
//   value1 = V value2 = V
//
//   tap_replies TAP_LOG
//
// Exits 0; 1 when the stream does not end on a whole record; 2 when the
// log cannot be read.
#include "tap_log.h"

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: tap_replies TAP_LOG\n";
        return 2;
    }
    std::vector<std::uint8_t> stream;
    std::string error;
    if (!test_support::read_peer_bytes(argv[1], stream, error)) {
        std::cerr << "tap_replies: " << error << "\n";
        return 2;
    }
    for (size_t at = 0; at + 8 <= stream.size(); at += 8)
        std::printf("%s\n", test_support::reply_line(&stream[at]).c_str());
    if (stream.size() % 8 != 0) {
        std::cerr << "tap_replies: " << stream.size() % 8
                  << " bytes after the last whole record\n";
        return 1;
    }
    return 0;
}
