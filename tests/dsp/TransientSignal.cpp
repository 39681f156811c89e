/*
 * Builds each channel from a seeded Mersenne Twister. The signal is noise whose level jumps at
 * random burst onsets and then decays with a 30 ms time constant, plus rare clicks at 0.95 and a
 * 0.4 s stretch of zeros starting halfway through. The right channel uses seed + 1, so the two
 * channels differ, but equal arguments always give the same signal.
 */
#include "TransientSignal.h"

#include <cmath>
#include <cstddef>
#include <random>

namespace
{
    // mt19937's output sequence is fixed by the standard, unlike the library's distributions, so the
    // signal is the same on every build.
    double uniform (std::mt19937& random)
    {
        // Dividing the 32-bit output by 2^32 gives a value in [0, 1).
        return static_cast<double> (random()) / 4294967296.0;
    }

    std::vector<double> makeChannel (double sampleRate, std::size_t length, unsigned seed)
    {
        std::mt19937 random (seed);
        std::vector<double> samples (length);
        const double burstDecay = std::exp (-1.0 / (0.03 * sampleRate));
        const std::size_t gapStart = length / 2;
        // The random draws continue through the gap, so zeroing it leaves the pattern after it
        // unchanged.
        const std::size_t gapEnd = gapStart + static_cast<std::size_t> (0.4 * sampleRate);
        std::size_t nextBurst = 0;
        double burstLevel = 0.0;
        for (std::size_t i = 0; i < length; ++i)
        {
            if (i == nextBurst)
            {
                burstLevel = 0.2 + 0.7 * uniform (random);
                nextBurst = i + static_cast<std::size_t> ((0.2 + 0.25 * uniform (random)) * sampleRate);
            }
            // With a chance of 2/sampleRate per sample, there are about two clicks a second on
            // average.
            const bool click = uniform (random) < 2.0 / sampleRate;
            const double noise = 2.0 * uniform (random) - 1.0;
            samples[i] = click ? 0.95 : noise * (0.01 + burstLevel);
            if (i >= gapStart && i < gapEnd)
                samples[i] = 0.0;
            burstLevel *= burstDecay;
        }
        return samples;
    }
}  // namespace

StereoSignal makeTransientSignal (double sampleRate, double seconds, unsigned seed)
{
    const auto length = static_cast<std::size_t> (seconds * sampleRate);
    return { makeChannel (sampleRate, length, seed), makeChannel (sampleRate, length, seed + 1) };
}
