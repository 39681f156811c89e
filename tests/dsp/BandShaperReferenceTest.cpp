#include "BandShaper.h"
#include "BandShaperProbe.h"
#include "ReferenceShaper.h"
#include "ShaperTestSupport.h"
#include "TransientSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

namespace
{
    struct ReferenceCase
    {
        double sampleRate;
        bool beat;
        double amount;
        bool mono;
        bool toggleBeatHalfway;
        double secondHalfRate;  // the host switching rates without a reset
    };

    constexpr std::size_t blockSize = 512;
}  // namespace

// Drives BandShaper the way the processor does (bands set at every block start) and demands the
// exact bits of the naive reference: any reordering, reassociation or caching that changes a
// single rounding shows up here.
TEST (BandShaperReference, MatchesNaiveEvaluationBitForBit)
{
    const ReferenceCase cases[] = {
        { 44100.0, false, 0.7, false, false, 44100.0 },
        { 44100.0, true, 1.0, false, false, 44100.0 },
        { 48000.0, false, 1.0, false, true, 48000.0 },
        { 48000.0, true, 0.7, true, false, 48000.0 },
        { 96000.0, true, 0.7, false, false, 96000.0 },
        { 96000.0, false, 1.0, true, true, 96000.0 },
        { 22050.0, true, 1.0, false, false, 22050.0 },
        { 44100.0, true, 1.0, false, false, 96000.0 },
    };
    for (const ReferenceCase& c : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << "rate " << c.sampleRate << "/" << c.secondHalfRate << " beat " << c.beat
                      << " amount " << c.amount << " mono " << c.mono);
        const StereoSignal signal = makeTransientSignal (c.sampleRate, 2.0, 7);
        BandShaper shaper;
        ReferenceShaper reference;
        BandShaperProbe probe (shaper);
        double largestGainChange = 0.0;
        double smallestGainChange = 1e9;
        const std::size_t halfway = (signal.left.size() / 2 / blockSize) * blockSize;
        bool beat = c.beat;
        double sampleRate = c.sampleRate;
        for (std::size_t i = 0; i < signal.left.size(); ++i)
        {
            if (i % blockSize == 0)
            {
                if (i == halfway)
                {
                    beat = c.toggleBeatHalfway ? ! beat : beat;
                    sampleRate = c.secondHalfRate;
                }
                shaper.setBands (sampleRate, beat);
                reference.setBands (sampleRate, beat);
            }
            const double inRight = c.mono ? signal.left[i] : signal.right[i];
            double outLeft = 0.0;
            double outRight = -7.0;
            shaper.processSample (signal.left[i], inRight, &outLeft, &outRight, sampleRate, c.amount,
                                  c.mono);
            double expectedLeft = 0.0;
            double expectedRight = 0.0;
            reference.step (signal.left[i], inRight, sampleRate, c.amount, expectedLeft,
                            expectedRight);
            if (c.mono)
                expectedRight = -7.0;
            ASSERT_EQ (bitsOf (outLeft), bitsOf (expectedLeft)) << "left, sample " << i;
            ASSERT_EQ (bitsOf (outRight), bitsOf (expectedRight)) << "right, sample " << i;
            largestGainChange = std::max (largestGainChange, -probe.gainChangeDb());
            smallestGainChange = std::min (smallestGainChange, -probe.gainChangeDb());
        }
        // The signal must reach past both caps and fall back below them, or the match proves
        // little.
        EXPECT_GT (largestGainChange, 6.0);
        EXPECT_LT (smallestGainChange, 1.5);
    }
}

namespace
{
    enum class AmountChanges
    {
        never,
        betweenBlocks,
        everySample,
    };

    struct BlockScenario
    {
        const char* name;
        StereoSignal signal;
        double amount;
        AmountChanges changes;
        bool mono = false;
        double secondHalfRate = 48000.0;
    };

    constexpr double scenarioRate = 48000.0;

    // Two seconds of the transient signal, then `seconds` in which each channel keeps playing it,
    // falls silent, or carries a hiss around 1e-7, far below anything the gain computer reacts to.
    enum class After
    {
        playing,
        silent,
        hiss,
    };

    StereoSignal afterLoudPassage (After left, After right, double seconds)
    {
        StereoSignal signal = makeTransientSignal (scenarioRate, 2.0 + seconds, 23);
        std::mt19937 random (29);
        const auto loudEnd = static_cast<std::size_t> (2.0 * scenarioRate);
        const auto apply = [&] (After what, std::vector<double>& channel) {
            for (std::size_t i = loudEnd; i < channel.size(); ++i)
                if (what == After::silent)
                    channel[i] = 0.0;
                else if (what == After::hiss)
                    channel[i] = 1e-7 * (static_cast<double> (random()) / 2147483648.0 - 1.0);
        };
        apply (left, signal.left);
        apply (right, signal.right);
        return signal;
    }
}  // namespace

// The processor's path: blocks of any length (so stages are full, partial and single samples),
// per-sample amounts, and the signals that drive the state where the shortcuts and the flushes
// act: a silent left channel (the gain change decays past 1e-60 dB and, in the reference, into
// subnormal numbers), a silent right one, a hiss and a silence after a loud passage (the knee
// between detector and running level, the logarithms skipped or not), Amount 0 and Amount
// changing at every sample, mono, and a change of rate.
TEST (BandShaperReference, BlocksMatchNaiveEvaluationThroughLongScenarios)
{
    const BlockScenario scenarios[] = {
        { "Amount at every sample", makeTransientSignal (scenarioRate, 4.0, 31), 0.5,
          AmountChanges::everySample },
        { "left silent for 40 s", afterLoudPassage (After::silent, After::playing, 40.0), 0.7,
          AmountChanges::never },
        { "right silent for 10 s", afterLoudPassage (After::playing, After::silent, 10.0), 1.0,
          AmountChanges::betweenBlocks },
        { "hiss for 20 s", afterLoudPassage (After::hiss, After::hiss, 20.0), 1.0,
          AmountChanges::never },
        { "silence for 10 s", afterLoudPassage (After::silent, After::silent, 10.0), 0.7,
          AmountChanges::never },
        { "Amount 0", makeTransientSignal (scenarioRate, 2.0, 37), 0.0, AmountChanges::never },
        { "mono", makeTransientSignal (scenarioRate, 2.0, 41), 1.0, AmountChanges::betweenBlocks,
          true },
        { "rate change", makeTransientSignal (scenarioRate, 4.0, 43), 0.7, AmountChanges::never,
          false, 96000.0 },
    };
    constexpr std::size_t stage = BandShaper::stageLength;
    const std::size_t blockSizes[] = { 512, 1, stage - 1, stage, stage + 1, 200, 7, 1000 };
    for (const BlockScenario& s : scenarios)
    {
        SCOPED_TRACE (s.name);
        const std::size_t length = s.signal.left.size();
        const std::vector<double>& inRight = s.mono ? s.signal.left : s.signal.right;
        std::mt19937 random (47);
        std::uniform_real_distribution<double> anyAmount (0.0, 1.0);
        BandShaper shaper;
        ReferenceShaper reference;
        std::vector<double> amounts;
        std::vector<double> outLeft;
        std::vector<double> outRight;
        double amount = s.amount;
        std::size_t block = 0;
        for (std::size_t start = 0; start < length; start += blockSizes[block++ % 8])
        {
            const std::size_t count = std::min (blockSizes[block % 8], length - start);
            const double rate = start < length / 2 ? scenarioRate : s.secondHalfRate;
            if (s.changes == AmountChanges::betweenBlocks)
                amount = anyAmount (random);
            amounts.resize (count);
            for (double& a : amounts)
                a = s.changes == AmountChanges::everySample
                        ? (random() % 5 == 0 ? 0.0 : anyAmount (random))
                        : amount;
            outLeft.assign (count, 0.0);
            outRight.assign (count, -7.0);
            shaper.setBands (rate, false);
            reference.setBands (rate, false);
            shaper.processBlock (&s.signal.left[start], &inRight[start], amounts.data(),
                                 outLeft.data(), outRight.data(), static_cast<int> (count), rate,
                                 s.mono);
            for (std::size_t i = 0; i < count; ++i)
            {
                double expectedLeft = 0.0;
                double expectedRight = 0.0;
                reference.step (s.signal.left[start + i], inRight[start + i], rate, amounts[i],
                                expectedLeft, expectedRight);
                ASSERT_EQ (bitsOf (outLeft[i]), bitsOf (expectedLeft)) << "left, sample " << start + i;
                ASSERT_EQ (bitsOf (outRight[i]), bitsOf (s.mono ? -7.0 : expectedRight))
                    << "right, sample " << start + i;
            }
        }
    }
}
