// check_replies: checks that every "value1 = ... value2 = ..." line the
// tracker printed is 8 bytes that the peer really sent, in the order sent.
//
//   check_replies TAP_LOG TRACKER_STDOUT
//
// TAP_LOG is line_tap's log; its "< HEX" lines, joined, are the byte stream
// that reached the tracker. A reply line is printed for a read of exactly 8
// bytes, so it must equal the two little-endian floats of some 8 consecutive
// bytes of that stream, printed the tracker's way, and each line's bytes
// must come after the previous line's. The earliest match is taken for each
// line, which finds a placement whenever one exists.
//
// Prints "replies=N stream_bytes=M" and exits 0 when every line is placed;
// otherwise names the first line that is not and exits 1; 2 for bad input.
#include "tap_log.h"

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: check_replies TAP_LOG TRACKER_STDOUT\n";
        return 2;
    }
    std::vector<std::uint8_t> stream;
    std::string error;
    if (!test_support::read_peer_bytes(argv[1], stream, error)) {
        std::cerr << "check_replies: " << error << "\n";
        return 2;
    }
    std::ifstream out(argv[2]);
    if (!out) {
        std::cerr << "check_replies: " << argv[2] << ": cannot be read\n";
        return 2;
    }

    size_t next = 0; // first stream byte the next reply may use
    size_t replies = 0;
    std::string line;
    for (int number = 1; std::getline(out, line); number++) {
        if (line.rfind("value1 = ", 0) != 0)
            continue;
        size_t at = next;
        while (at + 8 <= stream.size() &&
               test_support::reply_line(&stream[at]) != line)
            at++;
        if (at + 8 > stream.size()) {
            std::cerr << "check_replies: line " << number << " \"" << line
                      << "\" is no 8 bytes the peer sent after byte " << next
                      << " of " << stream.size() << "\n";
            return 1;
        }
        next = at + 8;
        replies++;
    }
    std::cout << "replies=" << replies << " stream_bytes=" << stream.size()
              << "\n";
    return 0;
}
