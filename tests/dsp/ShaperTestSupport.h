#pragma once

#include "BandShaper.h"

#include <cstdint>
#include <cstring>

// The processor's band layout, set the way it sets it at the start of every block.
inline void setProductBands(BandShaper& shaper, double sampleRate, bool beat)
{
    shaper.setBandPass(sampleRate, beat ? 6000.0 : 2000.0, 0.3, BandShaper::detectorSlot);
    shaper.setBandPass(sampleRate, 1848.0, 2.0, BandShaper::boostSlot);
    shaper.setBandPass(sampleRate, 1187.0, 0.3, BandShaper::cutSlot);
}

// Bit pattern of a double, for comparisons that must also tell -0 from +0.
inline std::uint64_t bitsOf(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
