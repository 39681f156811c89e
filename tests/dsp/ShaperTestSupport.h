#pragma once

#include <cstdint>
#include <cstring>

// Bit pattern of a double, for comparisons that must also tell -0 from +0.
inline std::uint64_t bitsOf (double value)
{
    std::uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}
