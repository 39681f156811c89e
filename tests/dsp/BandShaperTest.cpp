#include "BandShaper.h"
#include "BandShaperProbe.h"
#include "ShaperTestSupport.h"
#include "TransientSignal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

struct Output
{
    double left;
    double right;
};

Output process(BandShaper& shaper, double inLeft, double inRight, double sampleRate, double amount)
{
    Output out { 0.0, 0.0 };
    shaper.processSample(inLeft, inRight, &out.left, &out.right, sampleRate, amount, false);
    return out;
}

void feedEnvelopes(BandShaperProbe& probe, double magnitude, double sampleRate, long samples)
{
    for (long i = 0; i < samples; ++i)
        probe.followEnvelopes(magnitude, magnitude, sampleRate);
}

double decibels(double gain)
{
    return 20.0 * std::log10(gain);
}
} // namespace

TEST(BandShaper, AmountZeroGivesTheInputBack)
{
    for (const double sampleRate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE(sampleRate);
        const StereoSignal signal = makeTransientSignal(sampleRate, 1.0, 3);
        BandShaper shaper;
        setProductBands(shaper, sampleRate, true);
        for (std::size_t i = 0; i < signal.left.size(); ++i)
        {
            const Output out = process(shaper, signal.left[i], signal.right[i], sampleRate, 0.0);
            ASSERT_NEAR(out.left, signal.left[i], 1e-12) << i;
            ASSERT_NEAR(out.right, signal.right[i], 1e-12) << i;
        }
    }
}

// Silence sits inside the knee (level and running level both at the -160 dB floor), so the gain
// change settles at the knee's depth there while the output stays exactly zero.
TEST(BandShaper, SilenceFromResetStaysZeroAndSettlesInsideTheKnee)
{
    const double sampleRate = 48000.0;
    BandShaper shaper;
    shaper.reset();
    setProductBands(shaper, sampleRate, false);
    for (int i = 0; i < 48000; ++i)
    {
        const Output out = process(shaper, 0.0, 0.0, sampleRate, 1.0);
        ASSERT_EQ(bitsOf(out.left), bitsOf(0.0));
        ASSERT_EQ(bitsOf(out.right), bitsOf(0.0));
    }
    BandShaperProbe probe(shaper);
    EXPECT_EQ(probe.envelopeLeft(), 0.0);
    EXPECT_EQ(probe.envelopeRight(), 0.0);
    EXPECT_NEAR(probe.gainChangeDb(), -(1.0 - 1.0 / 1000.0) * 11.66 / 4.0, 1e-9);
}

// Left: 15 ms up, 1500 ms down. Right: the reverse. Rates chosen so that 15 ms is a whole number
// of samples.
TEST(BandShaper, EnvelopesCloseNinetyNinePercentOfTheGapInTheirTimes)
{
    for (const double sampleRate : { 48000.0, 88200.0, 96000.0 })
    {
        SCOPED_TRACE(sampleRate);
        const long fast = std::lround(sampleRate * 0.015);
        const long slow = std::lround(sampleRate * 1.5);
        const double m = 0.5;
        const double tolerance = 1e-9 * m;
        BandShaper shaper;
        BandShaperProbe probe(shaper);

        feedEnvelopes(probe, m, sampleRate, fast);
        EXPECT_NEAR(probe.envelopeLeft(), 0.99 * m, tolerance);
        EXPECT_LT(probe.envelopeRight(), 0.05 * m);
        feedEnvelopes(probe, m, sampleRate, slow - fast);
        EXPECT_NEAR(probe.envelopeRight(), 0.99 * m, tolerance);

        const double leftPeak = probe.envelopeLeft();
        const double rightPeak = probe.envelopeRight();
        feedEnvelopes(probe, 0.0, sampleRate, fast);
        EXPECT_NEAR(probe.envelopeRight(), 0.01 * rightPeak, tolerance);
        EXPECT_GT(probe.envelopeLeft(), 0.95 * leftPeak);
        feedEnvelopes(probe, 0.0, sampleRate, slow - fast);
        EXPECT_NEAR(probe.envelopeLeft(), 0.01 * leftPeak, tolerance);
    }
}

// A decaying envelope must reach exactly 0 rather than linger among the slow subnormal numbers.
TEST(BandShaper, DecayingEnvelopesSkipTheSubnormalRange)
{
    const double sampleRate = 8000.0; // the fewest steps down to the subnormal range
    BandShaper shaper;
    BandShaperProbe probe(shaper);
    feedEnvelopes(probe, 0.5, sampleRate, 20000);
    long steps = 0;
    while ((probe.envelopeLeft() != 0.0 || probe.envelopeRight() != 0.0) && steps < 3000000)
    {
        probe.followEnvelopes(0.0, 0.0, sampleRate);
        ++steps;
        ASSERT_TRUE(probe.envelopeLeft() == 0.0 || probe.envelopeLeft() >= DBL_MIN) << steps;
        ASSERT_TRUE(probe.envelopeRight() == 0.0 || probe.envelopeRight() >= DBL_MIN) << steps;
    }
    EXPECT_EQ(probe.envelopeLeft(), 0.0);
    EXPECT_EQ(probe.envelopeRight(), 0.0);
}

TEST(BandShaper, GainsFollowTheGainChangeUpToTheirCaps)
{
    struct Case
    {
        double gainChange;
        double amount;
        double boostDb;
        double sideDb; // the boost band's side part: boost and side gain together
        double cutDb;
    };
    const Case cases[] = {
        { 0.0, 1.0, 0.0, 0.0, 0.0 },  { 0.5, 1.0, 0.6, 1.2, -0.5 },  { 1.5, 1.0, 1.8, 3.6, -1.5 },
        { 3.0, 1.0, 3.6, 5.4, -3.0 }, { 6.0, 1.0, 7.2, 9.0, -6.0 },  { 40.0, 1.0, 7.2, 9.0, -6.0 },
        { 1e6, 1.0, 7.2, 9.0, -6.0 }, { 40.0, 0.5, 3.6, 4.5, -3.0 }, { 40.0, 0.0, 0.0, 0.0, 0.0 },
    };
    BandShaper shaper;
    BandShaperProbe probe(shaper);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "D " << c.gainChange << " amount " << c.amount);
        const BandShaperProbe::Gains gains = probe.gainsFor(c.gainChange, c.amount);
        EXPECT_NEAR(decibels(gains.boost), c.boostDb, 1e-12);
        EXPECT_NEAR(decibels(gains.boost * gains.side), c.sideDb, 1e-12);
        EXPECT_NEAR(decibels(gains.cut), c.cutDb, 1e-12);
    }
    const BandShaperProbe::Gains unity = probe.gainsFor(40.0, 0.0);
    EXPECT_EQ(unity.boost, 1.0);
    EXPECT_EQ(unity.side, 1.0);
    EXPECT_EQ(unity.cut, 1.0);
}

TEST(BandShaper, FilterOutputsBelowTheThresholdBecomeExactZero)
{
    struct Case
    {
        double input;
        bool flushed;
    };
    // The cut band at 48 kHz passes about 1.6 % of a first input sample.
    const Case cases[] = { { 1e-7, true }, { -1e-7, true }, { 1e-5, false }, { -1e-5, false } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.input);
        BandShaper shaper;
        setProductBands(shaper, 48000.0, false);
        BandShaperProbe probe(shaper);
        const double y = probe.tickBandPass(0.0, c.input, BandShaper::cutSlot)[1];
        if (c.flushed)
            EXPECT_EQ(bitsOf(y), bitsOf(0.0));
        else
            EXPECT_GE(std::fabs(y), 1e-8);
        EXPECT_EQ(bitsOf(probe.previousOutput(BandShaper::cutSlot, 1)), bitsOf(y));
        EXPECT_EQ(probe.previousInput(BandShaper::cutSlot, 1), c.input);
    }
}

// Mono must not write the right output, yet run the right filters exactly as stereo does.
TEST(BandShaper, MonoLeavesTheRightOutputAloneAndMatchesStereoOnTheLeft)
{
    const double sampleRate = 48000.0;
    const StereoSignal signal = makeTransientSignal(sampleRate, 1.0, 11);
    BandShaper mono;
    BandShaper stereo;
    setProductBands(mono, sampleRate, true);
    setProductBands(stereo, sampleRate, true);
    for (std::size_t i = 0; i < signal.left.size(); ++i)
    {
        double monoLeft = 0.0;
        double untouched = 123.0;
        mono.processSample(signal.left[i], signal.right[i], &monoLeft, &untouched, sampleRate, 1.0,
                           true);
        const Output out = process(stereo, signal.left[i], signal.right[i], sampleRate, 1.0);
        ASSERT_EQ(untouched, 123.0);
        ASSERT_EQ(bitsOf(monoLeft), bitsOf(out.left)) << i;
    }
}

TEST(BandShaper, SetBandPassChangesOnlyItsOwnSlotsCoefficients)
{
    const double sampleRate = 48000.0;
    const StereoSignal signal = makeTransientSignal(sampleRate, 0.5, 5);
    BandShaper shaper;
    setProductBands(shaper, sampleRate, false);
    for (std::size_t i = 0; i < signal.left.size(); ++i)
        process(shaper, signal.left[i], signal.right[i], sampleRate, 1.0);

    BandShaperProbe probe(shaper);
    const auto histories = probe.histories();
    const auto detector = probe.coefficients(0);
    const auto boost = probe.coefficients(1);
    const auto cut = probe.coefficients(2);
    const double envelopes[] = { probe.envelopeLeft(), probe.envelopeRight(),
                                 probe.gainChangeDb() };

    shaper.setBandPass(sampleRate, 6000.0, 0.3, BandShaper::detectorSlot);

    EXPECT_NE(probe.coefficients(0), detector);
    EXPECT_EQ(probe.coefficients(1), boost);
    EXPECT_EQ(probe.coefficients(2), cut);
    EXPECT_EQ(probe.histories(), histories);
    EXPECT_EQ(probe.envelopeLeft(), envelopes[0]);
    EXPECT_EQ(probe.envelopeRight(), envelopes[1]);
    EXPECT_EQ(probe.gainChangeDb(), envelopes[2]);
}

// A non-finite sample must act exactly like a zero sample, then and afterwards.
TEST(BandShaper, NonFiniteInputActsAsSilence)
{
    struct Case
    {
        double left;
        double right;
    };
    const Case cases[] = {
        { notANumber, 0.25 }, { 0.25, infinity }, { -infinity, -infinity }, { infinity, notANumber }
    };
    const double sampleRate = 48000.0;
    const StereoSignal signal = makeTransientSignal(sampleRate, 1.0, 13);
    const std::size_t badSample = signal.left.size() / 4;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.right);
        BandShaper screened;
        BandShaper silenced;
        setProductBands(screened, sampleRate, true);
        setProductBands(silenced, sampleRate, true);
        for (std::size_t i = 0; i < signal.left.size(); ++i)
        {
            const bool bad = i == badSample;
            const double left = bad ? c.left : signal.left[i];
            const double right = bad ? c.right : signal.right[i];
            const Output out = process(screened, left, right, sampleRate, 1.0);
            const Output expected = process(silenced, std::isfinite(left) ? left : 0.0,
                                            std::isfinite(right) ? right : 0.0, sampleRate, 1.0);
            ASSERT_TRUE(std::isfinite(out.left) && std::isfinite(out.right)) << i;
            ASSERT_EQ(bitsOf(out.left), bitsOf(expected.left)) << i;
            ASSERT_EQ(bitsOf(out.right), bitsOf(expected.right)) << i;
        }
    }
}

// At and below twice the detector's 6 kHz centre the band design would overflow or fold over.
TEST(BandShaper, LowSampleRatesGiveFiniteOutput)
{
    for (const double sampleRate : { 8000.0, 11025.0, 12000.0 })
    {
        for (const bool beat : { true, false })
        {
            SCOPED_TRACE(testing::Message() << sampleRate << (beat ? " beat" : ""));
            const StereoSignal signal = makeTransientSignal(sampleRate, 2.0, 17);
            BandShaper shaper;
            setProductBands(shaper, sampleRate, beat);
            BandShaperProbe probe(shaper);
            EXPECT_GT(probe.coefficients(BandShaper::detectorSlot)[0],
                      1.0); // a0: a real band, not pass-nothing
            for (std::size_t i = 0; i < signal.left.size(); ++i)
            {
                const Output out =
                    process(shaper, signal.left[i], signal.right[i], sampleRate, 1.0);
                ASSERT_TRUE(std::isfinite(out.left) && std::isfinite(out.right)) << i;
            }
        }
    }
}

// Without a usable rate (a host that has not reported one gives 0) no band can exist: the
// slots pass nothing and the input comes out exactly as it went in.
TEST(BandShaper, UnusableSampleRatesPassTheInputDry)
{
    for (const double sampleRate : { 0.0, -0.0, -48000.0, notANumber, infinity })
    {
        SCOPED_TRACE(sampleRate);
        const StereoSignal signal = makeTransientSignal(48000.0, 0.5, 19);
        BandShaper shaper;
        setProductBands(shaper, sampleRate, true);
        for (std::size_t i = 0; i < signal.left.size(); ++i)
        {
            const Output out = process(shaper, signal.left[i], signal.right[i], sampleRate, 1.0);
            ASSERT_EQ(bitsOf(out.left), bitsOf(signal.left[i])) << i;
            ASSERT_EQ(bitsOf(out.right), bitsOf(signal.right[i])) << i;
        }
        EXPECT_TRUE(std::isfinite(BandShaperProbe(shaper).gainChangeDb()));
    }
}
