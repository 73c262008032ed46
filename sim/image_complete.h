// Whether an image file's bytes end before the image does. Decoders fill a
// JPEG cut short with grey and only warn, so the end is checked from the
// file's own structure before it is decoded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace huespot
{

// True for a JPEG whose bytes end before its end-of-image marker, and for a
// PNG whose bytes end before its IEND chunk or inside a chunk its length
// states. False for whole files and for every other format, which is left
// to its decoder.
bool image_ends_early(const uint8_t *bytes, size_t size);

} // namespace huespot
