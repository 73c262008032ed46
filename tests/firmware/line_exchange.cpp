// line_exchange - one fixed conversation with a peer firmware on a pty, for
// comparing builds of the same sketch: the same bytes go out in the same
// pieces, and the replies come back as hex, one 8-byte record a line.
//
//   line_exchange PTY
//
// The bytes: frames whose x values a servo sketch takes as angles or
// pulse widths (in range, beyond it, NaN and the infinities) and a
// PanFollower as pixels, with garbage between frames, a frame split into
// single bytes and one cut short. Waits for a reply to every frame the
// stream holds, by the codec the firmware is built from, then for 100 ms
// of quiet. Exit status 0 with all replies and nothing more; 1 with a
// message otherwise (what came is still printed); 2 for a bad command
// line.
#include "line_io.h"
#include "target_codec.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;
using test_support::read_until;
using test_support::write_all;

constexpr int kReplyTimeoutMs = 5000;
constexpr int kQuietMs = 100;
constexpr int kPieceGapMs = 3;

Bytes frame(float x1, float x2)
{
    Bytes b(TC_FRAME_SIZE);
    tc_encode_target(b.data(), x1, x2);
    return b;
}

/* The pieces written, in order, with a short gap after each. */
std::vector<Bytes> conversation()
{
    std::vector<Bytes> pieces;
    const float angles[] = {0,   30,  -45.5f,   90,        -90,    91,  -200,
                            1e9, NAN, INFINITY, -INFINITY, 12.25f, NAN, -NAN};
    for (float a : angles)
        pieces.push_back(frame(a, 0));
    const float widths[] = {1000, 1234, 2000, 500, 2500, 65535, 1500.75f};
    for (float w : widths)
        pieces.push_back(frame(0, w));
    pieces.push_back({0x00, 0x2A, 0x21, 0xFF, 0x2A, 0x2A, 0x13, 0x21});
    const Bytes split = frame(33.25f, 0);
    for (uint8_t b : split)
        pieces.push_back({b});
    const Bytes cut = frame(50, 0);
    pieces.push_back(Bytes(cut.begin(), cut.begin() + 7));
    Bytes ramp; // one write of many frames: pixels across a 160-wide frame
    for (int x = 0; x <= 160; x += 8) {
        const Bytes f = frame(float(x), 0);
        ramp.insert(ramp.end(), f.begin(), f.end());
    }
    pieces.push_back(ramp);
    return pieces;
}

size_t frames_in(const std::vector<Bytes> &pieces)
{
    tc_decoder d;
    tc_decoder_init(&d);
    size_t n = 0;
    for (const Bytes &p : pieces)
        for (uint8_t b : p) {
            tc_target t;
            n += tc_decoder_push(&d, b, &t) ? 1 : 0;
        }
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: line_exchange PTY\n", stderr);
        return 2;
    }
    const int fd = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "line_exchange: %s: %s\n", argv[1],
                     std::strerror(errno));
        return 1;
    }
    termios t;
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    const std::vector<Bytes> pieces = conversation();
    const size_t want = frames_in(pieces) * TC_REPLY_SIZE;
    Bytes got;
    for (const Bytes &p : pieces) {
        if (!write_all(fd, p)) {
            std::fprintf(stderr, "line_exchange: write: %s\n",
                         std::strerror(errno));
            return 1;
        }
        poll(nullptr, 0, kPieceGapMs);
    }
    read_until(fd, &got, want, kReplyTimeoutMs);
    const size_t replies = got.size();
    read_until(fd, &got, want + 1, kQuietMs);
    for (size_t i = 0; i < got.size(); i++)
        std::printf("%02x%s", got[i],
                    (i + 1) % TC_REPLY_SIZE == 0 || i + 1 == got.size() ? "\n"
                                                                        : "");
    close(fd);
    if (replies < want) {
        std::fprintf(stderr, "line_exchange: %zu of %zu reply bytes\n", replies,
                     want);
        return 1;
    }
    if (got.size() > want) {
        std::fputs("line_exchange: bytes after the last reply\n", stderr);
        return 1;
    }
    return 0;
}
