/*
 * Draws test values from one engine seeded in the constructor, so the order of calls decides which
 * values come out. between and chance are the basic draws; each domain method mixes ordinary
 * random values with fixed tables of edge cases, choosing between them by chance. chunk starts
 * from a chunk saved earlier and mostly returns it whole, truncated or lightly altered, so
 * restores see both near-valid and random data.
 */
#include "HostileValues.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

namespace
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    // Draws an index uniformly over the whole array; for a string literal the array includes its
    // terminating zero, so that byte can be picked too.
    template <typename Value, size_t size>
    Value pick (HostileValues& values, const Value (&table)[size])
    {
        return table[values.between (0, static_cast<int> (size) - 1)];
    }
}

HostileValues::HostileValues (std::uint32_t seed) : random (seed) {}

// Both ends are included: between (0, 1) returns 0 or 1.
int HostileValues::between (int first, int last)
{
    return std::uniform_int_distribution<int> (first, last) (random);
}

bool HostileValues::chance (double probability)
{
    // A draw in [0, 1) never falls below 0.0 and always falls below 1.0, so those probabilities
    // mean never and always.
    return std::uniform_real_distribution<double> (0.0, 1.0) (random) < probability;
}

float HostileValues::sampleRate()
{
    static const float rates[] { 0.0f, 1.0f, 8000.0f, 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f,
                                 192000.0f, 384000.0f, -48000.0f, notANumber, infinity, 1.0e9f };

    // 15% of the time any whole rate from 1 to 400000 Hz, including ones outside the usable range.
    if (chance (0.15))
        return static_cast<float> (between (1, 400000));

    return pick (*this, rates);
}

int HostileValues::blockSize()
{
    static const int sizes[] { 0, 1, 2, 32, 64, 256, 512, 1024, 4096, 8192, 65536, INT_MAX, -1, INT_MIN };

    if (chance (0.15))
        return between (1, 10000);

    return pick (*this, sizes);
}

float HostileValues::parameterValue()
{
    static const float edges[] { 0.0f, 1.0f, 0.5f, -1.0f, 2.0f, notANumber, -notANumber, infinity, -infinity, 1.0e30f,
                                 -0.0f, FLT_MIN / 4.0f, 0.49999997f, 0.88f };

    if (chance (0.6))
        return std::uniform_real_distribution<float> (0.0f, 1.0f) (random);

    return pick (*this, edges);
}

int HostileValues::frameCount()
{
    static const int counts[] { 0, 1, 2, 31, 32, 64, 128, 256, 512, 1024, 4096, 8192 };

    // 40% of the time uniform over 0..8192 inclusive, otherwise a table size.
    if (chance (0.4))
        return between (0, 8192);

    return pick (*this, counts);
}

double HostileValues::sample (double level, bool withEdges)
{
    static const double edges[] { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), 1.0e30, -1.0e30, 1.0e-310, -1.0e-40,
                                  0.0 };

    // Edge values come only when asked for, and then one sample in 20 on average.
    if (withEdges && chance (0.05))
        return pick (*this, edges);

    return std::uniform_real_distribution<double> (-level, level) (random);
}

std::vector<char> HostileValues::chunk (const std::vector<char>& saved)
{
    const auto randomBytes = [this] (int count) {
        std::vector<char> bytes (static_cast<size_t> (count));

        for (auto& b : bytes)
            b = static_cast<char> (between (0, 255));

        return bytes;
    };

    // With nothing saved, or one time in five, the chunk is 0 to 600 random bytes.
    if (saved.empty() || chance (0.2))
        return randomBytes (between (0, 600));

    auto blob = saved;

    switch (between (0, 3))
    {
        case 0:
            return blob;
        case 1:
            // Always strictly shorter than saved, down to empty.
            blob.resize (static_cast<size_t> (between (0, static_cast<int> (blob.size()) - 1)));
            return blob;
        case 2:
            // The text inside: digits and quotes are where a parser goes wrong.
            for (int i = between (1, 4); i > 0; --i)
                blob[static_cast<size_t> (between (0, static_cast<int> (blob.size()) - 1))] = pick (*this, "0123456789.-e\"<>/ \xff");
            return blob;
        default:
            for (int i = between (1, 8); i > 0; --i)
                blob[static_cast<size_t> (between (0, static_cast<int> (blob.size()) - 1))] ^= static_cast<char> (1 << between (0, 7));
            return blob;
    }
}

std::string HostileValues::text()
{
    static const char* const words[] { "bypass", "receiveVstMidiEvent", "sendVstEvents", "receiveVstTimeInfo",
                                       "hasCockosExtensions", "hasCockosViewAsConfig", "plugAsChannelInsert",
                                       "MPE", "", "2in2out", "1in1out" };

    if (chance (0.6))
        return pick (*this, words);

    // Overlong UTF-8 sequences: decoded, they need fewer bytes than they take,
    // and a converter that sizes by one and copies by the other overruns.
    if (chance (0.25))
    {
        static const char* const overlong[] { "\xc1\xbf", "\xe0\x80\xaf", "\xf0\x80\x80\xaf", "\xc0\xaf" };
        std::string text;

        for (int i = between (1, 60); i > 0; --i)
            text += pick (*this, overlong);

        return text;
    }

    // 1 to 5000 bytes, none of them zero, so the whole length is text to a reader of C strings.
    std::string text (static_cast<size_t> (between (1, 5000)), ' ');

    for (auto& c : text)
        c = static_cast<char> (between (1, 255));

    return text;
}
