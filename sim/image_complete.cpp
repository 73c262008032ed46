#include "image_complete.h"

#include <cstring>

namespace huespot
{

namespace
{

uint32_t be32(const uint8_t *p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
           (uint32_t{p[2]} << 8) | p[3];
}

bool is_restart(uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

// The marker segments, with the entropy-coded data after each start of
// scan, until the end-of-image marker. Bytes where a marker belongs are
// skipped up to the next 0xFF, as decoders do.
bool jpeg_ends_early(const uint8_t *b, size_t size)
{
    size_t at = 2;
    for (;;) {
        while (at < size && b[at] != 0xFF)
            at++;
        while (at < size && b[at] == 0xFF)
            at++; // fill bytes before the marker
        if (at >= size)
            return true;
        const uint8_t marker = b[at++];
        if (marker == 0xD9)
            return false;
        if (marker == 0x01 || is_restart(marker) || marker == 0xD8)
            continue; // no length follows
        if (at + 2 > size)
            return true;
        const size_t length = (size_t{b[at]} << 8) | b[at + 1];
        if (length < 2 || at + length > size)
            return true;
        at += length;
        if (marker != 0xDA)
            continue;
        // Entropy-coded data: 0xFF is followed by 0x00 (a stuffed byte) or
        // a restart marker until the marker that ends the scan.
        for (;; at++) {
            if (at + 1 >= size)
                return true;
            if (b[at] == 0xFF && b[at + 1] != 0x00 && !is_restart(b[at + 1]))
                break;
        }
    }
}

bool png_ends_early(const uint8_t *b, size_t size)
{
    size_t at = 8;
    for (;;) {
        if (size - at < 12)
            return true;
        const uint32_t length = be32(b + at);
        if (length > size - at - 12)
            return true;
        if (std::memcmp(b + at + 4, "IEND", 4) == 0)
            return false;
        at += 12 + size_t{length};
    }
}

} // namespace

bool image_ends_early(const uint8_t *bytes, size_t size)
{
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return jpeg_ends_early(bytes, size);
    if (size >= sizeof kPng && std::memcmp(bytes, kPng, sizeof kPng) == 0)
        return png_ends_early(bytes, size);
    return false;
}

} // namespace huespot
