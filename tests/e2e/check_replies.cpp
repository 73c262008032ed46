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
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{

bool read_stream(const char *path, std::vector<std::uint8_t> &stream)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("< ", 0) != 0 || line == "< closed")
            continue;
        for (size_t i = 2; i + 1 < line.size(); i += 2)
            stream.push_back(static_cast<std::uint8_t>(
                std::stoul(line.substr(i, 2), nullptr, 16)));
    }
    return true;
}

// The line the tracker prints for a reply record at bytes.
std::string reply_line(const std::uint8_t *bytes)
{
    float v[2];
    std::memcpy(v, bytes,
                sizeof v); // the host is little-endian, as is the wire
    char text[256];
    std::snprintf(text, sizeof text, "value1 = %.3f value2 = %.3f", v[0], v[1]);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: check_replies TAP_LOG TRACKER_STDOUT\n";
        return 2;
    }
    std::vector<std::uint8_t> stream;
    std::ifstream out(argv[2]);
    if (!read_stream(argv[1], stream) || !out) {
        std::cerr << "check_replies: cannot read the inputs\n";
        return 2;
    }

    size_t next = 0; // first stream byte the next reply may use
    size_t replies = 0;
    std::string line;
    for (int number = 1; std::getline(out, line); number++) {
        if (line.rfind("value1 = ", 0) != 0)
            continue;
        size_t at = next;
        while (at + 8 <= stream.size() && reply_line(&stream[at]) != line)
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
