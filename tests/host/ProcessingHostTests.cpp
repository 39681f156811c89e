/*
    Audio through the built binary, as a host sends it: single precision, and
    double precision after the host selects it, against the band shaper run
    directly.
*/

#include "BandShaper.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
    constexpr float sampleRate = 44100.0f;
    constexpr int blockSize = 512;

    // Two channels of noise bursts whose envelope restarts every 6000 samples and decays over 150
    // samples on channel 0 and 230 on channel 1. Seed 7 makes every call return the same samples,
    // so the plug-in and the reference see identical input; at i = 6000 the envelope is back at
    // 0.7.
    std::vector<std::vector<double>> burstSignal (int samples)
    {
        std::vector<std::vector<double>> channels (2, std::vector<double> (static_cast<size_t> (samples)));
        std::mt19937 random (7);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);

        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < channels[c].size(); ++i)
                channels[c][i] = 0.7 * std::exp (-static_cast<double> (i % 6000) / (150.0 + 80.0 * c)) * noise (random);

        return channels;
    }

    // Copies element by element with implicit conversion, so double to float rounds each sample.
    template <typename Sample, typename Source>
    std::vector<std::vector<Sample>> convert (const std::vector<std::vector<Source>>& channels)
    {
        std::vector<std::vector<Sample>> result;
        for (const auto& channel : channels)
            result.emplace_back (channel.begin(), channel.end());
        return result;
    }

    /** The processing frame written out: bands set per block, input floor, Amount as a float. */
    std::vector<std::vector<double>> reference (const std::vector<std::vector<double>>& input, bool beat, float amount)
    {
        BandShaper shaper;
        auto output = input;
        // Inputs below 1e-8 in magnitude enter the shaper as zero: the input floor.
        const auto flush = [] (double x) { return std::abs (x) < 1e-8 ? 0.0 : x; };
        const auto samples = input[0].size();

        // The bands are set again at the start of each 512-sample block, as the plug-in does. With
        // beat on, band 0 takes 6000 rather than 2000; the last argument picks band 0, 1 or 2.
        for (size_t start = 0; start < samples; start += blockSize)
        {
            shaper.setBandPass (sampleRate, beat ? 6000.0 : 2000.0, 0.3, 0);
            shaper.setBandPass (sampleRate, 1848.0, 2.0, 1);
            shaper.setBandPass (sampleRate, 1187.0, 0.3, 2);

            // Amount goes in as the double of the float, so 0.85f differs slightly from 0.85. For
            // 44100 samples std::min cuts the last block to 68 (86 × 512 = 44032).
            for (size_t i = start; i < std::min (start + blockSize, samples); ++i)
                shaper.processSample (flush (input[0][i]), flush (input[1][i]), &output[0][i], &output[1][i],
                                      sampleRate, static_cast<double> (amount), false);
        }

        return output;
    }

    template <typename Sample>
    void processInBlocks (VstHost& host, std::vector<std::vector<Sample>>& channels)
    {
        for (size_t start = 0; start < channels[0].size(); start += blockSize)
        {
            // The same 68-sample tail here keeps the host's block boundaries aligned with the
            // reference's.
            const auto length = std::min<size_t> (blockSize, channels[0].size() - start);
            std::vector<std::vector<Sample>> block;
            for (const auto& channel : channels)
                block.emplace_back (channel.begin() + static_cast<long> (start), channel.begin() + static_cast<long> (start + length));

            // The host works on a block of its own, so each slice is copied out, processed and
            // copied back in place.
            host.process (block);

            for (size_t c = 0; c < channels.size(); ++c)
                std::copy (block[c].begin(), block[c].end(), channels[c].begin() + static_cast<long> (start));
        }
    }

    struct HostedEffect : ::testing::Test
    {
        VstHost host { SARNITH_PLUGIN_PATH };

        // The rate and block size match the reference's constants before any test calls resume.
        void SetUp() override
        {
            host.open();
            host.setSampleRate (sampleRate);
            host.setBlockSize (blockSize);
        }
    };

    // The bool parameter is the beat switch; 343 runs each test with it off and on.
    struct BinaryProcessing : HostedEffect, ::testing::WithParamInterface<bool>
    {};
}

TEST_P (BinaryProcessing, DoublePrecisionIsTheBandShaperExactly)
{
    const auto beat = GetParam();
    // Parameter 1 is the switch that the reference's beat argument mirrors, and parameter 2 is the
    // Amount passed to it as 0.85f.
    host.setParameter (1, beat ? 1.0f : 0.0f);
    host.setParameter (2, 0.85f);
    // Double precision is selected before resume, in a host's order; the test stops if the effect
    // refuses it.
    ASSERT_TRUE (host.setDoublePrecision (true));
    host.resume();

    const auto input = burstSignal (44100);
    auto output = input;
    processInBlocks (host, output);

    // The comparison is exact, with no tolerance: the binary must compute what the shaper computes
    // directly.
    const auto expected = reference (input, beat, 0.85f);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < input[c].size(); ++i)
            ASSERT_EQ (output[c][i], expected[c][i]) << "channel " << c << " sample " << i;
}

TEST_P (BinaryProcessing, SinglePrecisionIsTheDoublePathRounded)
{
    const auto beat = GetParam();
    host.setParameter (1, beat ? 1.0f : 0.0f);
    // Parameter 2 is left alone, so the reference uses the default Amount of 0.7f.
    host.resume();

    const auto floatInput = convert<float> (burstSignal (44100));
    auto output = floatInput;
    processInBlocks (host, output);

    // The float input is widened, run through the double reference and rounded back, so single
    // precision must equal the double path rounded sample for sample.
    const auto expected = convert<float> (reference (convert<double> (floatInput), beat, 0.7f));
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < floatInput[c].size(); ++i)
            ASSERT_EQ (output[c][i], expected[c][i]) << "channel " << c << " sample " << i;
}

TEST_F (HostedEffect, BypassPassesBlocksUntouchedAndKeepsTheState)
{
    host.resume();
    const auto input = convert<float> (burstSignal (3 * blockSize));
    auto output = input;

    std::vector<std::vector<float>> first, bypassed, last;
    for (const auto& channel : input)
    {
        first.emplace_back (channel.begin(), channel.begin() + blockSize);
        bypassed.emplace_back (channel.begin() + blockSize, channel.begin() + 2 * blockSize);
        last.emplace_back (channel.begin() + 2 * blockSize, channel.end());
    }

    // A copy of the bypassed block is kept to check that bypass hands it back unchanged.
    const auto bypassedInput = bypassed;
    host.process (first);
    host.setBypass (true);
    host.process (bypassed);
    host.setBypass (false);
    host.process (last);

    EXPECT_EQ (bypassed, bypassedInput);

    // The same as an instance that never saw the bypassed block.
    std::vector<std::vector<double>> withoutGap (2);
    // The first and last blocks are joined into 1024 samples; the reference's 512-sample blocks
    // then line up with the two blocks the plug-in processed.
    for (size_t c = 0; c < 2; ++c)
    {
        withoutGap[c].assign (input[c].begin(), input[c].begin() + blockSize);
        withoutGap[c].insert (withoutGap[c].end(), input[c].begin() + 2 * blockSize, input[c].end());
    }
    const auto expected = convert<float> (reference (withoutGap, false, 0.7f));

    // The last block must match samples 512 to 1023 of that gapless run, so bypass neither
    // advanced nor reset the filter state.
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < static_cast<size_t> (blockSize); ++i)
            ASSERT_EQ (last[c][i], expected[c][blockSize + i]) << "channel " << c << " sample " << i;
}

INSTANTIATE_TEST_SUITE_P (BeatOffAndOn, BinaryProcessing, ::testing::Bool());
