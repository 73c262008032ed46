#include "image_structure.h"

#include <cstring>

namespace huespot
{

namespace
{

const char kEndsEarly[] = "the file ends before the image does";

uint32_t be16(const uint8_t *p) { return (uint32_t{p[0]} << 8) | p[1]; }

uint32_t be32(const uint8_t *p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
           (uint32_t{p[2]} << 8) | p[3];
}

std::string claims_too_much(uint64_t width, uint64_t height, size_t size)
{
    return "it claims " + std::to_string(width) + " x " +
           std::to_string(height) + " pixels, more than its " +
           std::to_string(size) + " bytes can hold";
}

bool is_restart(uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

// Start-of-frame markers of Huffman-coded JPEGs (sequential, progressive,
// lossless); the others are arithmetic-coded, which has no such bound.
bool is_huffman_frame(uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xC3;
}

struct Jpeg {
    bool ends_early = true;
    bool huffman = false;
    uint64_t width = 0, height = 0;
    uint64_t entropy_bytes = 0; // coded data of every scan
};

// The marker segments, with the entropy-coded data after each start of
// scan, until the end-of-image marker. Bytes where a marker belongs are
// skipped up to the next 0xFF, as decoders do.
Jpeg parse_jpeg(const uint8_t *b, size_t size)
{
    Jpeg jpeg;
    size_t at = 2;
    for (;;) {
        while (at < size && b[at] != 0xFF)
            at++;
        while (at < size && b[at] == 0xFF)
            at++; // fill bytes before the marker
        if (at >= size)
            return jpeg;
        const uint8_t marker = b[at++];
        if (marker == 0xD9) {
            jpeg.ends_early = false;
            return jpeg;
        }
        if (marker == 0x01 || is_restart(marker) || marker == 0xD8)
            continue; // no length follows
        if (at + 2 > size)
            return jpeg;
        const size_t length = be16(b + at);
        if (length < 2 || at + length > size)
            return jpeg;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
            marker != 0xC8 && marker != 0xCC && length >= 7) {
            jpeg.huffman = is_huffman_frame(marker);
            jpeg.height = be16(b + at + 3);
            jpeg.width = be16(b + at + 5);
        }
        at += length;
        if (marker != 0xDA)
            continue;
        // Entropy-coded data: 0xFF is followed by 0x00 (a stuffed byte) or
        // a restart marker until the marker that ends the scan.
        const size_t scan = at;
        for (;; at++) {
            if (at + 1 >= size)
                return jpeg;
            if (b[at] == 0xFF && b[at + 1] != 0x00 && !is_restart(b[at + 1]))
                break;
        }
        jpeg.entropy_bytes += at - scan;
    }
}

std::string jpeg_fault(const uint8_t *b, size_t size)
{
    const Jpeg jpeg = parse_jpeg(b, size);
    if (jpeg.ends_early)
        return kEndsEarly;
    // Every 8x8 block at full resolution costs at least one bit of the
    // scan that holds its DC coefficient.
    const uint64_t blocks = ((jpeg.width + 7) / 8) * ((jpeg.height + 7) / 8);
    if (jpeg.huffman && blocks > 16 * jpeg.entropy_bytes + 64)
        return claims_too_much(jpeg.width, jpeg.height, size);
    return "";
}

// Bits per pixel of a PNG colour type at a bit depth; 0 for an unknown
// type, which the decoder then refuses.
uint64_t png_bits_per_pixel(uint8_t colour_type, uint8_t depth)
{
    switch (colour_type) {
    case 0:
    case 3:
        return depth;
    case 2:
        return 3u * depth;
    case 4:
        return 2u * depth;
    case 6:
        return 4u * depth;
    default:
        return 0;
    }
}

std::string png_fault(const uint8_t *b, size_t size)
{
    size_t at = 8;
    uint64_t width = 0, height = 0, bits = 0, compressed = 0;
    for (;;) {
        if (size - at < 12)
            return kEndsEarly;
        const uint32_t length = be32(b + at);
        if (length > size - at - 12)
            return kEndsEarly;
        const uint8_t *type = b + at + 4;
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            width = be32(b + at + 8);
            height = be32(b + at + 12);
            bits = png_bits_per_pixel(b[at + 17], b[at + 16]);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            compressed += length;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + size_t{length};
    }
    // Rows of pixels without their filter bytes, against what the deflate
    // stream can expand to; PNG sizes stop below 2^31.
    const uint64_t row_bytes = (width * bits + 7) / 8;
    const uint64_t most = 2 * 1032 * compressed + 65536;
    if (width >= (uint64_t{1} << 31) || height >= (uint64_t{1} << 31) ||
        (height != 0 && row_bytes > most / height))
        return claims_too_much(width, height, size);
    return "";
}

} // namespace

std::string image_structure_fault(const uint8_t *bytes, size_t size)
{
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return jpeg_fault(bytes, size);
    if (size >= sizeof kPng && std::memcmp(bytes, kPng, sizeof kPng) == 0)
        return png_fault(bytes, size);
    return "";
}

} // namespace huespot
