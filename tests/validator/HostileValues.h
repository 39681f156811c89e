/*
    The values a careless host sends, drawn from one seeded stream: ordinary
    ones most of the time, and the edges hosts really produce (a rate of 0, a
    block size of INT_MAX, a parameter of NaN, a chunk cut short) among them.
*/

#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

class HostileValues
{
public:
    explicit HostileValues (std::uint32_t seed);

    /** A whole number in first..last, both included. */
    int between (int first, int last);

    /** True with the given chance. */
    bool chance (double probability);

    float sampleRate();
    int blockSize();
    float parameterValue();
    int frameCount();

    /** An ordinary sample, or now and then NaN, an infinity, 1e30 or a subnormal. */
    double sample (double level, bool withEdges);

    /** Something handed to effSetChunk: a saved chunk as it was, cut short, mutated, or bytes that never were one. */
    std::vector<char> chunk (const std::vector<char>& saved);

    /** Text for effCanDo or a program name: known words, or long random text. */
    std::string text();

private:
    std::mt19937 random;
};
