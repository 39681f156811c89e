#pragma once

#include <vector>

// A deterministic stereo test signal that works the gain computer hard: quiet noise with decaying
// noise bursts and single-sample clicks a few hundred milliseconds apart, a different pattern on
// each channel, and a silent gap so the envelopes also fall for a while.
struct StereoSignal
{
    std::vector<double> left;
    std::vector<double> right;
};

StereoSignal makeTransientSignal (double sampleRate, double seconds, unsigned seed);
