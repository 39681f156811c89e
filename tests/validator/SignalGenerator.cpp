/*
 * Produces the validator's test signals one sample at a time from a frame counter that advance()
 * moves on, so blocks carry on from one another. Noise and the decay burst draw from an mt19937
 * seeded at construction, so one seed gives the same stream again, provided the channels are asked
 * for in the same order. The square wave and the burst's length are worked out from the sample
 * rate.
 */
#include "SignalGenerator.h"

#include <cmath>

namespace
{
    // The square wave's frequency in hertz.
    constexpr double squareHz = 997.0;
    constexpr double decayBurstSeconds = 0.05;
}

std::string nameOf (TestSignal signal)
{
    switch (signal)
    {
        case TestSignal::noise:
            return "noise";
        case TestSignal::silence:
            return "silence";
        case TestSignal::square:
            return "square";
        case TestSignal::dc:
            return "dc";
        case TestSignal::decay:
            return "noise burst then silence";
    }

    // Reached only by a value outside the listed enumerators.
    return "?";
}

const std::vector<TestSignal>& allTestSignals()
{
    static const std::vector<TestSignal> signals { TestSignal::noise, TestSignal::silence, TestSignal::square,
                                                   TestSignal::dc, TestSignal::decay };
    return signals;
}

SignalGenerator::SignalGenerator (TestSignal s, double rate, std::uint32_t seed)
    : signal (s), sampleRate (rate), random (seed)
{
}

double SignalGenerator::sample (int channel)
{
    switch (signal)
    {
        case TestSignal::noise:
            // Every call draws a new value, so each channel gets its own noise and the order of
            // calls decides which value goes where.
            return uniform (random);

        case TestSignal::silence:
            return 0.0;

        case TestSignal::square:
        {
            // Phase is the fractional number of cycles so far: at 48000 Hz, frame 24 gives 0.4985
            // (so +1) and frame 25 gives 0.5193 (so -1).
            const auto phase = std::fmod (static_cast<double> (frame) * squareHz / sampleRate, 1.0);
            const auto value = phase < 0.5 ? 1.0 : -1.0;
            // Every channel other than 0 gets the inverted value.
            return channel == 0 ? value : -value;
        }

        case TestSignal::dc:
            return channel == 0 ? 1.0 : -0.5;

        case TestSignal::decay:
            // At 48000 Hz frames 0 to 2399 are noise and from frame 2400 on the output is zero.
            return static_cast<double> (frame) < decayBurstSeconds * sampleRate ? uniform (random) : 0.0;
    }

    return 0.0;
}
