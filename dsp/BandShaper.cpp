#include "BandShaper.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>

namespace
{
    const double lnTen = std::log (10.0);
    const double lnTwo = std::log (2.0);
    const double lnOneHundredth = std::log (0.01);

    constexpr double twoPi = 6.283185307179586;
    constexpr double flushThreshold = 1e-8;
    constexpr double floorDb = -160.0;
    constexpr double gainRatio = 1000.0;
    constexpr double kneeHalfWidth = 11.66;
    constexpr double boostCapDb = 6.0;
    constexpr double sideCapDb = 1.5;
    constexpr double boostScale = 1.2;

    constexpr double envelopeFirstMs = 15.0;
    constexpr double envelopeSecondMs = 1500.0;
    constexpr double attackMs = 0.01;
    constexpr double releaseMs = 200.0;

    // At exactly half the sample rate sin(w0) is next to 0 and the band's coefficients overflow;
    // above it the band folds back to a mirrored frequency. Holding the centre a little below
    // Nyquist keeps low rates usable, and since every band of the product lies below 0.45 of any
    // rate from 13.4 kHz up, all ordinary rates get exactly the unclamped design.
    constexpr double maxCentreFraction = 0.45;

    // A NaN or infinity that reached a filter would stay in its histories and turn every later
    // output into NaN until the next reset; silence in its place lets the output recover at once.
    double finiteOrZero (double sample)
    {
        return std::isfinite (sample) ? sample : 0.0;
    }

    // Without a positive rate there is no time scale; the limit for a rate tending to 0 (an instant
    // follower) keeps the followers finite where the formula would give a factor above 1 or NaN.
    double onePoleCoefficient (double sampleRate, double timeMs)
    {
        if (! (sampleRate > 0.0))
            return 0.0;
        return std::exp (lnOneHundredth / ((sampleRate * timeMs) * 0.001));
    }

    double follow (double value, double target, double coefficient)
    {
        return (value - target) * coefficient + target;
    }

    // In a long silence an envelope decays into subnormal numbers and then, as rounding stops the
    // decay, stays there for good; on many x86 cores every operation on such a number is several
    // times slower, enough to more than double the cost of a silent block. Such a level is over
    // 6000 dB down; dropping it to 0 only makes the running level read -160 dB after minutes of
    // silence, so the gain change rests at the knee's depth there instead of thousands of dB deep.
    double zeroIfSubnormal (double level)
    {
        return level < DBL_MIN ? 0.0 : level;
    }

    // The gain change decays the same way while the left detector band stays below the knee (the
    // left channel silent while the right one plays), and the exponents formed from it turn
    // subnormal long before it does. Below this size it is dropped to 0, which changes no output:
    // - the gains are exactly 1 either way: exp() of an argument below 1e-22 (this size times any
    //   Amount a float can hold) is 1 in any libm that rounds correctly near 0, as glibc's and
    //   MinGW-w64's do;
    // - it only gets this small while its target is exactly 0, and any other target is at least
    //   6e-32 dB in size (a difference of dB values that are 0 or at least 1e-15 from 0, or the
    //   knee's correction for a distance from it of at least 1.7e-15 dB), so the next step from it
    //   and from 0 differ by less than half a unit in the last place of the target: the same bits.
    constexpr double negligibleGainChangeDb = 1e-60;

    double zeroIfNegligible (double gainChange)
    {
        return std::fabs (gainChange) < negligibleGainChangeDb ? 0.0 : gainChange;
    }

    // The larger of the two envelopes, or where one is NaN the other: std::fmax's value, without
    // the library call (and the registers it costs around it) on every sample. Which zero it gives
    // for +0 and -0 does not matter: the running level is only compared and, when not 0, logged.
    double largerEnvelope (double left, double right)
    {
        return (left >= right || std::isnan (right)) ? left : right;
    }

    double tenToThe (double exponent)
    {
        return std::exp (exponent * lnTen);
    }

    double levelDb (double magnitude)
    {
        return magnitude < flushThreshold ? floorDb : 20.0 * std::log10 (magnitude);
    }

    double softKneeCurve (double levelDb, double thresholdDb, double ratio, double kneeHalfWidthDb)
    {
        if (levelDb <= thresholdDb - kneeHalfWidthDb)
            return levelDb;
        if (levelDb <= thresholdDb + kneeHalfWidthDb)
        {
            const double d = (levelDb - thresholdDb) + kneeHalfWidthDb;
            return (((1.0 / ratio - 1.0) * d) * d) / (kneeHalfWidthDb * 4.0) + levelDb;
        }
        return (levelDb - thresholdDb) / ratio + thresholdDb;
    }

    bool isDesignable (double sampleRate, double centreFrequencyHz, double bandwidthOctaves)
    {
        return std::isfinite (sampleRate) && sampleRate > 0.0 && centreFrequencyHz > 0.0
               && bandwidthOctaves > 0.0;
    }

    // Whether the soft-knee curve leaves the detector level x as it is (y = x, a target of exactly 0)
    // whatever the last bits of the two logarithms: x lies below the knee's lower edge (threshold
    // T - 11.66 dB) by at least 0.04 dB, far more than log10 and the few operations around it can
    // be off (below 1e-11 dB). A magnitude below the flush threshold reads -160 dB, below the edge
    // once the running level is 4e-8 (-147.96 dB) or more; any other is at least 11.70 dB (a factor
    // 0.26) down. The running level must be finite: an infinite one admits an infinite magnitude,
    // and then y - x is inf - inf = NaN.
    bool isBelowKnee (double magnitude, double runningLevel)
    {
        static_assert (kneeHalfWidth == 11.66, "the margins below are worked out for this knee");
        if (! (runningLevel <= DBL_MAX))
            return false;
        if (magnitude < flushThreshold)
            return runningLevel >= 4e-8;
        return magnitude <= runningLevel * 0.26;
    }
}  // namespace

void BandShaper::reset()
{
    *this = BandShaper {};
}

void BandShaper::setBandPass (double sampleRate, double centreFrequencyHz, double bandwidthOctaves,
                              int slot)
{
    assert (slot >= 0 && slot < slotCount);
    if (! isDesignable (sampleRate, centreFrequencyHz, bandwidthOctaves))
    {
        storePassNothing (slot);
        return;
    }

    const double centre = std::min (centreFrequencyHz, maxCentreFraction * sampleRate);
    const double w0 = (centre * twoPi) / sampleRate;
    const double s = std::sin (w0);
    const double alpha = std::sinh ((((lnTwo * 0.5) * bandwidthOctaves) * w0) / s) * s;
    if (std::isfinite (alpha))
        storeBandPass (slot, alpha, std::cos (w0));
    else
        storePassNothing (slot);
}

void BandShaper::setBands (double sampleRate, bool beat)
{
    const Band& detector = beat ? detectorBandBeatOn : detectorBandBeatOff;
    setBandPass (sampleRate, detector.centreHz, detector.bandwidthOctaves, detectorSlot);
    setBandPass (sampleRate, boostBand.centreHz, boostBand.bandwidthOctaves, boostSlot);
    setBandPass (sampleRate, cutBand.centreHz, cutBand.bandwidthOctaves, cutSlot);
}

void BandShaper::storeBandPass (int slot, double alpha, double cosW0)
{
    b0[slot] = alpha;
    b1[slot] = 0.0;
    b2[slot] = -alpha;
    a0[slot] = 1.0 + alpha;
    a1[slot] = -2.0 * cosW0;
    a2[slot] = 1.0 - alpha;
}

// Used where no band can be designed (no valid rate yet, absurd width): the slot then
// contributes nothing, so the output is the dry input rather than NaN.
void BandShaper::storePassNothing (int slot)
{
    b0[slot] = 0.0;
    b1[slot] = 0.0;
    b2[slot] = 0.0;
    a0[slot] = 1.0;
    a1[slot] = 0.0;
    a2[slot] = 0.0;
}

void BandShaper::processSample (double inLeft, double inRight, double* outLeft, double* outRight,
                                double sampleRate, double amount, bool mono)
{
    processBlock (&inLeft, &inRight, &amount, outLeft, outRight, 1, sampleRate, mono);
}

void BandShaper::processBlock (const double* inLeft, const double* inRight, const double* amounts,
                               double* outLeft, double* outRight, int numSamples, double sampleRate,
                               bool mono)
{
    useSampleRate (sampleRate);
    for (int start = 0; start < numSamples; start += stageLength)
    {
        Stage stage;
        stage.length = std::min (stageLength, numSamples - start);
        filterAndFollow (inLeft + start, inRight + start, stage);
        findGainTargets (stage);
        shape (stage, amounts + start, outLeft + start, mono ? nullptr : outRight + start);
    }
}

BandShaper::BandPassPair BandShaper::bandPassPair (int slot) const
{
    using Pair = StereoPair;
    return { Pair::both (b0[slot]), Pair::both (b1[slot]), Pair::both (b2[slot]),
             Pair::both (a0[slot]), Pair::both (a1[slot]), Pair::both (a2[slot]),
             Pair::fromLanes (x1[slot]), Pair::fromLanes (x2[slot]), Pair::fromLanes (y1[slot]),
             Pair::fromLanes (y2[slot]) };
}

void BandShaper::storeHistories (int slot, const BandPassPair& filter)
{
    x1[slot] = filter.x1.lanes();
    x2[slot] = filter.x2.lanes();
    y1[slot] = filter.y1.lanes();
    y2[slot] = filter.y2.lanes();
}

// Both channels of one slot at once: the left and right filter steps are the same formula.
StereoPair BandShaper::BandPassPair::tick (StereoPair input)
{
    const StereoPair y = (((((b0 * input + b1 * x1) + b2 * x2) - a1 * y1) - a2 * y2) / a0)
                             .zeroWhereBelow (flushThreshold);
    x2 = x1;
    x1 = input;
    y2 = y1;
    y1 = y;
    return y;
}

void BandShaper::Envelopes::follow (double detectorLeft, double detectorRight,
                                    const TimeCoefficients& time)
{
    const double magnitudeLeft = std::fabs (detectorLeft);
    const double magnitudeRight = std::fabs (detectorRight);
    left = zeroIfSubnormal (::follow (
        left, magnitudeLeft, magnitudeLeft > left ? time.envelopeFirst : time.envelopeSecond));
    // Mirrored on purpose: the right follower is fast to fall and slow to rise.
    right = zeroIfSubnormal (::follow (
        right, magnitudeRight, right > magnitudeRight ? time.envelopeFirst : time.envelopeSecond));
}

void BandShaper::filterAndFollow (const double* inLeft, const double* inRight, Stage& stage)
{
    // Held in registers for the whole stage: each filter step then waits only for its own
    // arithmetic, not for the last sample's values to go through memory.
    BandPassPair detector = bandPassPair (detectorSlot);
    BandPassPair boost = bandPassPair (boostSlot);
    BandPassPair cut = bandPassPair (cutSlot);
    Envelopes envelopes { envelopeLeft, envelopeRight };
    for (int i = 0; i < stage.length; ++i)
    {
        const StereoPair dry (finiteOrZero (inLeft[i]), finiteOrZero (inRight[i]));
        const auto [detectorLeft, detectorRight] = detector.tick (dry).lanes();
        stage.boost[i] = boost.tick (dry).lanes();
        stage.cut[i] = cut.tick (dry).lanes();
        stage.dry[i] = dry.lanes();
        envelopes.follow (detectorLeft, detectorRight, time);
        stage.detectorMagnitude[i] = std::fabs (detectorLeft);
        stage.runningLevel[i] = largerEnvelope (envelopes.left, envelopes.right);
    }
    storeHistories (detectorSlot, detector);
    storeHistories (boostSlot, boost);
    storeHistories (cutSlot, cut);
    envelopeLeft = envelopes.left;
    envelopeRight = envelopes.right;
}

void BandShaper::findGainTargets (Stage& stage) const
{
    for (int i = 0; i < stage.length; ++i)
        stage.gainTarget[i] = gainTarget (stage.detectorMagnitude[i], stage.runningLevel[i]);
}

void BandShaper::shape (const Stage& stage, const double* amounts, double* outLeft, double* outRight)
{
    for (int i = 0; i < stage.length; ++i)
    {
        const Gains gains = gainsFor (computeGainChange (stage.gainTarget[i]), amounts[i]);
        const auto [dryLeft, dryRight] = stage.dry[i];
        const auto [boostLeft, boostRight] = stage.boost[i];
        const auto [cutLeft, cutRight] = stage.cut[i];
        const double mid = (boostLeft + boostRight) * 0.5;
        const double side = gains.side * ((boostLeft - boostRight) * 0.5);
        outLeft[i] =
            ((mid + side) * gains.boost + gains.cut * cutLeft) + ((dryLeft - boostLeft) - cutLeft);
        if (outRight != nullptr)
            outRight[i] = ((mid - side) * gains.boost + gains.cut * cutRight)
                          + ((dryRight - boostRight) - cutRight);
    }
}

void BandShaper::useSampleRate (double sampleRate)
{
    if (sampleRate == coefficientRate)
        return;
    coefficientRate = sampleRate;
    time = { onePoleCoefficient (sampleRate, envelopeFirstMs),
             onePoleCoefficient (sampleRate, envelopeSecondMs),
             onePoleCoefficient (sampleRate, attackMs), onePoleCoefficient (sampleRate, releaseMs) };
}

double BandShaper::computeGainChange (double target)
{
    const double coefficient = gainChangeDb > target ? time.attack : time.release;
    gainChangeDb = zeroIfNegligible (follow (gainChangeDb, target, coefficient));
    return -gainChangeDb;
}

// The static curve's distance from the detector level, never above 0. No floor on the running
// level besides the exact-zero case: after a long fade it may lie far below -160 dB.
double BandShaper::gainTarget (double magnitude, double runningLevel) const
{
    if (isBelowKnee (magnitude, runningLevel))
        return 0.0;
    const double inputDb = levelDb (magnitude);
    const double thresholdDb = runningLevel == 0.0 ? floorDb : 20.0 * std::log10 (runningLevel);
    const double curveDb = softKneeCurve (inputDb, thresholdDb, gainRatio, kneeHalfWidth);
    return std::min (curveDb - inputDb, 0.0);
}

BandShaper::Gains BandShaper::gainsFor (double gainChange, double amount)
{
    const double capped = std::min (gainChange, boostCapDb);
    const double boostProduct = capped * amount;
    // Equal products are the same bits, so the exponents are the same (-capped * amount is
    // exactly -boostProduct); or they are +0 and -0, and then every gain is 10^0 = 1 either way.
    // NaN never compares equal.
    if (boostProduct != gainMemo.boostProduct)
    {
        gainMemo.boostProduct = boostProduct;
        gainMemo.boost = tenToThe ((boostProduct * boostScale) / 20.0);
        gainMemo.cut = tenToThe ((-capped * amount) / 20.0);
    }
    // Below the side cap both caps leave the gain change as it is: the side gain is the same
    // expression as the boost gain.
    if (gainChange <= sideCapDb)
        return { gainMemo.boost, gainMemo.boost, gainMemo.cut };
    const double sideProduct = std::min (gainChange, sideCapDb) * amount;
    if (sideProduct != gainMemo.sideProduct)
    {
        gainMemo.sideProduct = sideProduct;
        gainMemo.side = tenToThe ((sideProduct * boostScale) / 20.0);
    }
    return { gainMemo.boost, gainMemo.side, gainMemo.cut };
}
