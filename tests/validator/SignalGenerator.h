/*
    The test signals the validator feeds a plug-in, as a continuous stream cut
    into blocks: each call carries on where the previous one stopped.
*/

#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

enum class TestSignal
{
    noise,    // uniform white noise at full scale, independent per channel
    silence,  // digital zero
    square,   // full-scale square waves, the right channel inverted
    dc,       // full-scale positive DC left, half-scale negative right
    decay     // a burst of noise, then silence: filter tails must fade out cleanly
};

std::string nameOf (TestSignal signal);
const std::vector<TestSignal>& allTestSignals();

class SignalGenerator
{
public:
    SignalGenerator (TestSignal signal, double sampleRate, std::uint32_t seed);

    /** The next frame's sample for one channel; call for every channel, then advance(). */
    double sample (int channel);
    void advance() { ++frame; }

private:
    TestSignal signal;
    double sampleRate;
    std::int64_t frame = 0;
    std::mt19937 random;
    std::uniform_real_distribution<double> uniform { -1.0, 1.0 };
};
