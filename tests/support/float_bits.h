// The bit patterns of IEEE 754 single-precision numbers, as they cross the
// serial line.
#pragma once

#include <cstdint>
#include <cstring>

namespace test_support
{

inline std::uint32_t bits_of(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

inline float float_of_bits(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

} // namespace test_support
