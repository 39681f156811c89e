/*
 * Builds each channel's pointer once, as a pieceLength slice of one contiguous float block and one
 * double block, so relay never allocates; channel 2 starts at 8192. A negative count is clamped to
 * zero.
 */
#include "DistinctChannels.h"

#include <cstddef>

DistinctChannels::DistinctChannels (int channels)
    : numChannels (std::max (channels, 0)),
      floatStorage (static_cast<std::size_t> (numChannels) * pieceLength),
      doubleStorage (static_cast<std::size_t> (numChannels) * pieceLength)
{
    for (int c = 0; c < numChannels; ++c)
    {
        const auto offset = static_cast<std::size_t> (c) * pieceLength;
        floatChannels.push_back (floatStorage.data() + offset);
        doubleChannels.push_back (doubleStorage.data() + offset);
    }
}
