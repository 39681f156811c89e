#include "BandShaper.h"
#include "BandShaperProbe.h"
#include "ShaperTestSupport.h"
#include "TransientSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace
{
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();

    struct Output
    {
        double left;
        double right;
    };

    Output process (BandShaper& shaper, double inLeft, double inRight, double sampleRate, double amount)
    {
        Output out { 0.0, 0.0 };
        shaper.processSample (inLeft, inRight, &out.left, &out.right, sampleRate, amount, false);
        return out;
    }

    void feedEnvelopes (BandShaperProbe& probe, double magnitude, double sampleRate, long samples)
    {
        for (long i = 0; i < samples; ++i)
            probe.followEnvelopes (magnitude, magnitude, sampleRate);
    }

    double decibels (double gain)
    {
        return 20.0 * std::log10 (gain);
    }
}  // namespace

TEST (BandShaper, AmountZeroGivesTheInputBack)
{
    for (const double sampleRate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const StereoSignal signal = makeTransientSignal (sampleRate, 1.0, 3);
        BandShaper shaper;
        shaper.setBands (sampleRate, true);
        for (std::size_t i = 0; i < signal.left.size(); ++i)
        {
            const Output out = process (shaper, signal.left[i], signal.right[i], sampleRate, 0.0);
            ASSERT_NEAR (out.left, signal.left[i], 1e-12) << i;
            ASSERT_NEAR (out.right, signal.right[i], 1e-12) << i;
        }
    }
}

// Silence sits inside the knee (level and running level both at the -160 dB floor), so the gain
// change settles at the knee's depth there while the output stays exactly zero.
TEST (BandShaper, SilenceFromResetStaysZeroAndSettlesInsideTheKnee)
{
    const double sampleRate = 48000.0;
    BandShaper shaper;
    shaper.reset();
    shaper.setBands (sampleRate, false);
    for (int i = 0; i < 48000; ++i)
    {
        const Output out = process (shaper, 0.0, 0.0, sampleRate, 1.0);
        ASSERT_EQ (bitsOf (out.left), bitsOf (0.0));
        ASSERT_EQ (bitsOf (out.right), bitsOf (0.0));
    }
    BandShaperProbe probe (shaper);
    EXPECT_EQ (probe.envelopeLeft(), 0.0);
    EXPECT_EQ (probe.envelopeRight(), 0.0);
    EXPECT_NEAR (probe.gainChangeDb(), -(1.0 - 1.0 / 1000.0) * 11.66 / 4.0, 1e-9);
}

// Left: 15 ms up, 1500 ms down. Right: the reverse. Rates chosen so that 15 ms is a whole number
// of samples.
TEST (BandShaper, EnvelopesCloseNinetyNinePercentOfTheGapInTheirTimes)
{
    for (const double sampleRate : { 48000.0, 88200.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const long fast = std::lround (sampleRate * 0.015);
        const long slow = std::lround (sampleRate * 1.5);
        const double m = 0.5;
        const double tolerance = 1e-9 * m;
        BandShaper shaper;
        BandShaperProbe probe (shaper);

        feedEnvelopes (probe, m, sampleRate, fast);
        EXPECT_NEAR (probe.envelopeLeft(), 0.99 * m, tolerance);
        EXPECT_LT (probe.envelopeRight(), 0.05 * m);
        feedEnvelopes (probe, m, sampleRate, slow - fast);
        EXPECT_NEAR (probe.envelopeRight(), 0.99 * m, tolerance);

        const double leftPeak = probe.envelopeLeft();
        const double rightPeak = probe.envelopeRight();
        feedEnvelopes (probe, 0.0, sampleRate, fast);
        EXPECT_NEAR (probe.envelopeRight(), 0.01 * rightPeak, tolerance);
        EXPECT_GT (probe.envelopeLeft(), 0.95 * leftPeak);
        feedEnvelopes (probe, 0.0, sampleRate, slow - fast);
        EXPECT_NEAR (probe.envelopeLeft(), 0.01 * leftPeak, tolerance);
    }
}

// A decaying envelope must reach exactly 0 rather than linger among the slow subnormal numbers.
TEST (BandShaper, DecayingEnvelopesSkipTheSubnormalRange)
{
    const double sampleRate = 8000.0;  // the fewest steps down to the subnormal range
    BandShaper shaper;
    BandShaperProbe probe (shaper);
    feedEnvelopes (probe, 0.5, sampleRate, 20000);
    long steps = 0;
    while ((probe.envelopeLeft() != 0.0 || probe.envelopeRight() != 0.0) && steps < 3000000)
    {
        probe.followEnvelopes (0.0, 0.0, sampleRate);
        ++steps;
        ASSERT_TRUE (probe.envelopeLeft() == 0.0 || probe.envelopeLeft() >= DBL_MIN) << steps;
        ASSERT_TRUE (probe.envelopeRight() == 0.0 || probe.envelopeRight() >= DBL_MIN) << steps;
    }
    EXPECT_EQ (probe.envelopeLeft(), 0.0);
    EXPECT_EQ (probe.envelopeRight(), 0.0);
}

TEST (BandShaper, GainsFollowTheGainChangeUpToTheirCaps)
{
    struct Case
    {
        double gainChange;
        double amount;
        double boostDb;
        double sideDb;  // the boost band's side part: boost and side gain together
        double cutDb;
    };
    const Case cases[] = {
        { 0.0, 1.0, 0.0, 0.0, 0.0 },
        { 0.5, 1.0, 0.6, 1.2, -0.5 },
        { 1.5, 1.0, 1.8, 3.6, -1.5 },
        { 3.0, 1.0, 3.6, 5.4, -3.0 },
        { 6.0, 1.0, 7.2, 9.0, -6.0 },
        { 40.0, 1.0, 7.2, 9.0, -6.0 },
        { 1e6, 1.0, 7.2, 9.0, -6.0 },
        { 40.0, 0.5, 3.6, 4.5, -3.0 },
        { 40.0, 0.0, 0.0, 0.0, 0.0 },
    };
    BandShaper shaper;
    BandShaperProbe probe (shaper);
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "D " << c.gainChange << " amount " << c.amount);
        const BandShaperProbe::Gains gains = probe.gainsFor (c.gainChange, c.amount);
        EXPECT_NEAR (decibels (gains.boost), c.boostDb, 1e-12);
        EXPECT_NEAR (decibels (gains.boost * gains.side), c.sideDb, 1e-12);
        EXPECT_NEAR (decibels (gains.cut), c.cutDb, 1e-12);
    }
    const BandShaperProbe::Gains unity = probe.gainsFor (40.0, 0.0);
    EXPECT_EQ (unity.boost, 1.0);
    EXPECT_EQ (unity.side, 1.0);
    EXPECT_EQ (unity.cut, 1.0);
}

TEST (BandShaper, FilterOutputsBelowTheThresholdBecomeExactZero)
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
        SCOPED_TRACE (c.input);
        BandShaper shaper;
        shaper.setBands (48000.0, false);
        BandShaperProbe probe (shaper);
        const double y = probe.tickBandPass (0.0, c.input, BandShaper::cutSlot)[1];
        if (c.flushed)
            EXPECT_EQ (bitsOf (y), bitsOf (0.0));
        else
            EXPECT_GE (std::fabs (y), 1e-8);
        EXPECT_EQ (bitsOf (probe.previousOutput (BandShaper::cutSlot, 1)), bitsOf (y));
        EXPECT_EQ (probe.previousInput (BandShaper::cutSlot, 1), c.input);
    }
}

// Mono must not write the right output, yet run the right filters exactly as stereo does.
TEST (BandShaper, MonoLeavesTheRightOutputAloneAndMatchesStereoOnTheLeft)
{
    const double sampleRate = 48000.0;
    const StereoSignal signal = makeTransientSignal (sampleRate, 1.0, 11);
    BandShaper mono;
    BandShaper stereo;
    mono.setBands (sampleRate, true);
    stereo.setBands (sampleRate, true);
    for (std::size_t i = 0; i < signal.left.size(); ++i)
    {
        double monoLeft = 0.0;
        double untouched = 123.0;
        mono.processSample (signal.left[i], signal.right[i], &monoLeft, &untouched, sampleRate, 1.0,
                            true);
        const Output out = process (stereo, signal.left[i], signal.right[i], sampleRate, 1.0);
        ASSERT_EQ (untouched, 123.0);
        ASSERT_EQ (bitsOf (monoLeft), bitsOf (out.left)) << i;
    }
}

TEST (BandShaper, SetBandPassChangesOnlyItsOwnSlotsCoefficients)
{
    const double sampleRate = 48000.0;
    const StereoSignal signal = makeTransientSignal (sampleRate, 0.5, 5);
    BandShaper shaper;
    shaper.setBands (sampleRate, false);
    for (std::size_t i = 0; i < signal.left.size(); ++i)
        process (shaper, signal.left[i], signal.right[i], sampleRate, 1.0);

    BandShaperProbe probe (shaper);
    const auto histories = probe.histories();
    const auto detector = probe.coefficients (BandShaper::detectorSlot);
    const auto boost = probe.coefficients (BandShaper::boostSlot);
    const auto cut = probe.coefficients (BandShaper::cutSlot);
    const double envelopes[] = { probe.envelopeLeft(), probe.envelopeRight(),
                                 probe.gainChangeDb() };

    const BandShaper::Band beatBand = BandShaper::detectorBandBeatOn;
    shaper.setBandPass (sampleRate, beatBand.centreHz, beatBand.bandwidthOctaves,
                        BandShaper::detectorSlot);

    EXPECT_NE (probe.coefficients (BandShaper::detectorSlot), detector);
    EXPECT_EQ (probe.coefficients (BandShaper::boostSlot), boost);
    EXPECT_EQ (probe.coefficients (BandShaper::cutSlot), cut);
    EXPECT_EQ (probe.histories(), histories);
    EXPECT_EQ (probe.envelopeLeft(), envelopes[0]);
    EXPECT_EQ (probe.envelopeRight(), envelopes[1]);
    EXPECT_EQ (probe.gainChangeDb(), envelopes[2]);
}

// A non-finite sample must act exactly like a zero sample, then and afterwards.
TEST (BandShaper, NonFiniteInputActsAsSilence)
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
    const StereoSignal signal = makeTransientSignal (sampleRate, 1.0, 13);
    const std::size_t badSample = signal.left.size() / 4;
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.left << ", " << c.right);
        BandShaper screened;
        BandShaper silenced;
        screened.setBands (sampleRate, true);
        silenced.setBands (sampleRate, true);
        for (std::size_t i = 0; i < signal.left.size(); ++i)
        {
            const bool bad = i == badSample;
            const double left = bad ? c.left : signal.left[i];
            const double right = bad ? c.right : signal.right[i];
            const Output out = process (screened, left, right, sampleRate, 1.0);
            const Output expected = process (silenced, std::isfinite (left) ? left : 0.0,
                                             std::isfinite (right) ? right : 0.0, sampleRate, 1.0);
            ASSERT_TRUE (std::isfinite (out.left) && std::isfinite (out.right)) << i;
            ASSERT_EQ (bitsOf (out.left), bitsOf (expected.left)) << i;
            ASSERT_EQ (bitsOf (out.right), bitsOf (expected.right)) << i;
        }
    }
}

// At and below twice the detector's 6 kHz centre the band design would overflow or fold over.
TEST (BandShaper, LowSampleRatesGiveFiniteOutput)
{
    for (const double sampleRate : { 8000.0, 11025.0, 12000.0 })
    {
        for (const bool beat : { true, false })
        {
            SCOPED_TRACE (testing::Message() << sampleRate << (beat ? " beat" : ""));
            const StereoSignal signal = makeTransientSignal (sampleRate, 2.0, 17);
            BandShaper shaper;
            shaper.setBands (sampleRate, beat);
            BandShaperProbe probe (shaper);
            EXPECT_GT (probe.coefficients (BandShaper::detectorSlot)[0],
                       1.0);  // a0: a real band, not pass-nothing
            for (std::size_t i = 0; i < signal.left.size(); ++i)
            {
                const Output out =
                    process (shaper, signal.left[i], signal.right[i], sampleRate, 1.0);
                ASSERT_TRUE (std::isfinite (out.left) && std::isfinite (out.right)) << i;
            }
        }
    }
}

// Without a usable rate (a host that has not reported one gives 0) no band can exist: the
// slots pass nothing and the input comes out exactly as it went in.
TEST (BandShaper, UnusableSampleRatesPassTheInputDry)
{
    for (const double sampleRate : { 0.0, -0.0, -48000.0, notANumber, infinity })
    {
        SCOPED_TRACE (sampleRate);
        const StereoSignal signal = makeTransientSignal (48000.0, 0.5, 19);
        BandShaper shaper;
        shaper.setBands (sampleRate, true);
        for (std::size_t i = 0; i < signal.left.size(); ++i)
        {
            const Output out = process (shaper, signal.left[i], signal.right[i], sampleRate, 1.0);
            ASSERT_EQ (bitsOf (out.left), bitsOf (signal.left[i])) << i;
            ASSERT_EQ (bitsOf (out.right), bitsOf (signal.right[i])) << i;
        }
        EXPECT_TRUE (std::isfinite (BandShaperProbe (shaper).gainChangeDb()));
    }
}

namespace
{
    // The gain computer's target by its definition, both logarithms always taken.
    double straightTarget (double magnitude, double runningLevel)
    {
        const double x = magnitude < 1e-8 ? -160.0 : 20.0 * std::log10 (magnitude);
        const double t = runningLevel == 0.0 ? -160.0 : 20.0 * std::log10 (runningLevel);
        const double k = 11.66;
        double y = (x - t) / 1000.0 + t;
        if (x <= t - k)
            y = x;
        else if (x <= t + k)
            y = (((1.0 / 1000.0 - 1.0) * ((x - t) + k)) * ((x - t) + k)) / (k * 4.0) + x;
        return std::min (y - x, 0.0);
    }
}  // namespace

// The logarithms are skipped where the target is 0 whatever their last bits; at the edges of
// that region (just inside, on and just outside it, for levels across the whole range, and the
// -160 dB floor of a flushed detector) the result must be the bits of the full evaluation.
TEST (BandShaper, GainTargetWithoutLogarithmsMatchesTheFullCurveAtItsEdges)
{
    const double levels[] = { 0.0, DBL_MIN, 1e-12, 3.9e-8, 4e-8, 4.1e-8, 1e-7, 1e-3,
                              0.2614, 0.5, 1.0, 1e5, 1e300, DBL_MAX, infinity, notANumber };
    for (const double level : levels)
    {
        const double edge = level * 0.26140;  // 11.66 dB down
        const double magnitudes[] = { 0.0,
                                      0.99e-8,
                                      1e-8,
                                      std::nextafter (level * 0.26, 0.0),
                                      level * 0.26,
                                      std::nextafter (level * 0.26, infinity),
                                      std::nextafter (edge, 0.0),
                                      edge,
                                      std::nextafter (edge, infinity),
                                      level,
                                      infinity,
                                      notANumber };
        for (const double magnitude : magnitudes)
        {
            SCOPED_TRACE (testing::Message() << "level " << level << " magnitude " << magnitude);
            BandShaper shaper;
            const double target = BandShaperProbe (shaper).gainTarget (magnitude, level);
            const double expected = straightTarget (magnitude, level);
            if (std::isnan (expected))
                EXPECT_TRUE (std::isnan (target));
            else
                EXPECT_EQ (bitsOf (target), bitsOf (expected));
        }
    }
}

// The gains reuse earlier results and share the boost gain as the side gain below the side cap;
// through a sequence that hits and misses those, each gain must be the bits of its own exp().
TEST (BandShaper, GainsAreTheirOwnFormulasWhateverWasComputedBefore)
{
    struct Step
    {
        double gainChange;
        double amount;
    };
    const Step steps[] = {
        { 3.0, 0.7 },
        { 3.0, 0.7 },
        { 7.0, 0.7 },
        { 40.0, 0.7 },
        { 40.0, 0.5 },
        { 1.5, 0.5 },
        { 1.25, 0.5 },
        { 2.0, 0.5 },
        { 0.0, 0.5 },
        { -0.0, 0.5 },
        { 0.0, 0.0 },
        { 9.0, 0.0 },
        { 9.0, 1.0 },
        { 1e-300, 1.0 },
        { infinity, 1.0 },
        { notANumber, 1.0 },
        { 1.5, 1.0 },
        { 1.55, 1.0 },
        { std::nextafter (1.5, 2.0), 1.0 },
        { 6.0, 1.0 },
        { std::nextafter (6.0, 7.0), 1.0 },
    };
    const double lnTen = std::log (10.0);
    const auto tenToThe = [lnTen] (double exponent) { return std::exp (exponent * lnTen); };
    BandShaper shaper;
    BandShaperProbe probe (shaper);
    for (const Step& s : steps)
    {
        SCOPED_TRACE (testing::Message() << "D " << s.gainChange << " amount " << s.amount);
        const double g = std::min (s.gainChange, 6.0);
        const double gs = std::min (s.gainChange, 1.5);
        const BandShaperProbe::Gains expected { tenToThe (((g * s.amount) * 1.2) / 20.0),
                                                tenToThe (((gs * s.amount) * 1.2) / 20.0),
                                                tenToThe ((-g * s.amount) / 20.0) };
        const BandShaperProbe::Gains gains = probe.gainsFor (s.gainChange, s.amount);
        for (const auto& [actual, wanted] : { std::pair { gains.boost, expected.boost },
                                              std::pair { gains.side, expected.side },
                                              std::pair { gains.cut, expected.cut } })
            if (std::isnan (wanted))
                EXPECT_TRUE (std::isnan (actual));
            else
                EXPECT_EQ (bitsOf (actual), bitsOf (wanted));
    }
}

// With the left detector band far below the running level the gain change decays towards 0;
// it must drop to exactly 0 rather than pass through the sizes where its exponents turn
// subnormal (the output stays the reference's: see BandShaperReference).
TEST (BandShaper, DecayingGainChangeDropsToZeroBeforeItsExponentsTurnSubnormal)
{
    const double sampleRate = 48000.0;
    const StereoSignal loud = makeTransientSignal (sampleRate, 2.0, 53);
    BandShaper shaper;
    BandShaperProbe probe (shaper);
    shaper.setBands (sampleRate, false);
    for (std::size_t i = 0; i < loud.left.size(); ++i)
        process (shaper, loud.left[i], loud.right[i], sampleRate, 1.0);
    ASSERT_LT (probe.gainChangeDb(), -0.01);

    // A steady tone in the detector band on the right keeps the running level up.
    long samples = 0;
    for (; probe.gainChangeDb() != 0.0 && samples < 30 * 48000; ++samples)
    {
        const double tone = 0.5
                            * std::sin (BandShaper::detectorBandBeatOff.centreHz * 6.283185307179586
                                        * samples / sampleRate);
        process (shaper, 0.0, tone, sampleRate, 1.0);
        ASSERT_TRUE (probe.gainChangeDb() == 0.0 || std::fabs (probe.gainChangeDb()) >= 1e-60)
            << samples;
    }
    EXPECT_EQ (bitsOf (probe.gainChangeDb()), bitsOf (0.0));
}
