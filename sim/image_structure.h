// What an encoded image's own structure says before it is decoded. A JPEG
// cut short is filled with grey by its decoder, which only warns, and an
// image whose header claims a size its bytes cannot hold makes the decoder
// allocate and fill that size (a 633-byte JPEG claiming 30000 x 30000
// pixels costs 2.7 GB and seconds); both are caught here instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace huespot
{

// Empty for a JPEG or PNG whose structure is sound, and for every other
// format, which is left to its decoder. Otherwise why it is not, as a
// clause: "the file ends before the image does" (a JPEG that ends before
// its end-of-image marker, a PNG before its IEND chunk or inside a chunk
// its length states), or "it claims W x H pixels, more than its N bytes
// can hold" (a Huffman-coded JPEG needs at least one bit for every 8x8
// block, a PNG's deflate stream expands at most 1032 times; the bound
// allows twice that).
std::string image_structure_fault(const uint8_t *bytes, size_t size);

} // namespace huespot
