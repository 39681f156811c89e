#include "BandShaper.h"
#include "BandShaperProbe.h"
#include "ReferenceShaper.h"
#include "ShaperTestSupport.h"
#include "TransientSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

namespace
{
struct ReferenceCase
{
    double sampleRate;
    bool beat;
    double amount;
    bool mono;
    bool toggleBeatHalfway;
    double secondHalfRate; // the host switching rates without a reset
};

constexpr std::size_t blockSize = 512;

void setReferenceBands(ReferenceShaper& reference, double sampleRate, bool beat)
{
    reference.setBand(0, sampleRate, beat ? 6000.0 : 2000.0, 0.3);
    reference.setBand(1, sampleRate, 1848.0, 2.0);
    reference.setBand(2, sampleRate, 1187.0, 0.3);
}
} // namespace

// Drives BandShaper the way the processor does (bands set at every block start) and demands the
// exact bits of the naive reference: any reordering, reassociation or caching that changes a
// single rounding shows up here.
TEST(BandShaperReference, MatchesNaiveEvaluationBitForBit)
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
        SCOPED_TRACE(testing::Message()
                     << "rate " << c.sampleRate << "/" << c.secondHalfRate << " beat " << c.beat
                     << " amount " << c.amount << " mono " << c.mono);
        const StereoSignal signal = makeTransientSignal(c.sampleRate, 2.0, 7);
        BandShaper shaper;
        ReferenceShaper reference;
        BandShaperProbe probe(shaper);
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
                    beat = c.toggleBeatHalfway ? !beat : beat;
                    sampleRate = c.secondHalfRate;
                }
                setProductBands(shaper, sampleRate, beat);
                setReferenceBands(reference, sampleRate, beat);
            }
            const double inRight = c.mono ? signal.left[i] : signal.right[i];
            double outLeft = 0.0;
            double outRight = -7.0;
            shaper.processSample(signal.left[i], inRight, &outLeft, &outRight, sampleRate, c.amount,
                                 c.mono);
            double expectedLeft = 0.0;
            double expectedRight = 0.0;
            reference.step(signal.left[i], inRight, sampleRate, c.amount, expectedLeft,
                           expectedRight);
            if (c.mono)
                expectedRight = -7.0;
            ASSERT_EQ(bitsOf(outLeft), bitsOf(expectedLeft)) << "left, sample " << i;
            ASSERT_EQ(bitsOf(outRight), bitsOf(expectedRight)) << "right, sample " << i;
            largestGainChange = std::max(largestGainChange, -probe.gainChangeDb());
            smallestGainChange = std::min(smallestGainChange, -probe.gainChangeDb());
        }
        // The signal must reach past both caps and fall back below them, or the match proves
        // little.
        EXPECT_GT(largestGainChange, 6.0);
        EXPECT_LT(smallestGainChange, 1.5);
    }
}
