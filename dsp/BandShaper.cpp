#include "BandShaper.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>

namespace
{
const double lnTen = std::log(10.0);
const double lnTwo = std::log(2.0);
const double lnOneHundredth = std::log(0.01);

constexpr double twoPi = 6.283185307179586;
constexpr double flushThreshold = 1e-8;
constexpr double floorDb = -160.0;
constexpr double gainRatio = 1000.0;
constexpr double kneeHalfWidth = 11.66;
constexpr double boostCapDb = 6.0;
constexpr double sideCapDb = 1.5;
constexpr double boostScale = 1.2;

// At exactly half the sample rate sin(w0) is next to 0 and the band's coefficients overflow;
// above it the band folds back to a mirrored frequency. Holding the centre a little below
// Nyquist keeps low rates usable, and since every band of the product lies below 0.45 of any
// rate from 13.4 kHz up, all ordinary rates get exactly the unclamped design.
constexpr double maxCentreFraction = 0.45;

// A NaN or infinity that reached a filter would stay in its histories and turn every later
// output into NaN until the next reset; silence in its place lets the output recover at once.
double finiteOrZero(double sample)
{
    return std::isfinite(sample) ? sample : 0.0;
}

// Without a positive rate there is no time scale; the limit for a rate tending to 0 (an instant
// follower) keeps the followers finite where the formula would give a factor above 1 or NaN.
double onePoleCoefficient(double sampleRate, double timeMs)
{
    if (!(sampleRate > 0.0))
        return 0.0;
    return std::exp(lnOneHundredth / ((sampleRate * timeMs) * 0.001));
}

double follow(double value, double target, double coefficient)
{
    return (value - target) * coefficient + target;
}

// In a long silence an envelope decays into subnormal numbers and then, as rounding stops the
// decay, stays there for good; on many x86 cores every operation on it is then several times
// slower, enough to more than double the cost of a silent block. Such a level is over 6000 dB
// down; dropping it to 0 only makes the running level read -160 dB after minutes of silence, so
// the gain change rests at the knee's depth there instead of thousands of dB deep.
double zeroIfSubnormal(double level)
{
    return level < DBL_MIN ? 0.0 : level;
}

double tenToThe(double exponent)
{
    return std::exp(exponent * lnTen);
}

double levelDb(double magnitude)
{
    return magnitude < flushThreshold ? floorDb : 20.0 * std::log10(magnitude);
}

double softKneeCurve(double levelDb, double thresholdDb, double ratio, double kneeHalfWidthDb)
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

bool isDesignable(double sampleRate, double centreFrequencyHz, double bandwidthOctaves)
{
    return std::isfinite(sampleRate) && sampleRate > 0.0 && centreFrequencyHz > 0.0
           && bandwidthOctaves > 0.0;
}
} // namespace

void BandShaper::reset()
{
    *this = BandShaper {};
}

void BandShaper::setBandPass(double sampleRate, double centreFrequencyHz, double bandwidthOctaves,
                             int slot)
{
    assert(slot >= 0 && slot < slotCount);
    if (!isDesignable(sampleRate, centreFrequencyHz, bandwidthOctaves))
    {
        storePassNothing(slot);
        return;
    }

    const double centre = std::min(centreFrequencyHz, maxCentreFraction * sampleRate);
    const double w0 = (centre * twoPi) / sampleRate;
    const double s = std::sin(w0);
    const double alpha = std::sinh((((lnTwo * 0.5) * bandwidthOctaves) * w0) / s) * s;
    if (std::isfinite(alpha))
        storeBandPass(slot, alpha, std::cos(w0));
    else
        storePassNothing(slot);
}

void BandShaper::storeBandPass(int slot, double alpha, double cosW0)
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
void BandShaper::storePassNothing(int slot)
{
    b0[slot] = 0.0;
    b1[slot] = 0.0;
    b2[slot] = 0.0;
    a0[slot] = 1.0;
    a1[slot] = 0.0;
    a2[slot] = 0.0;
}

void BandShaper::processSample(double inLeft, double inRight, double* outLeft, double* outRight,
                               double sampleRate, double amount, bool mono)
{
    const double dryLeft = finiteOrZero(inLeft);
    const double dryRight = finiteOrZero(inRight);

    const double detectorLeft = tickBandPass(dryLeft, detectorSlot, left);
    const double detectorRight = tickBandPass(dryRight, detectorSlot, right);
    const double boostLeft = tickBandPass(dryLeft, boostSlot, left);
    const double boostRight = tickBandPass(dryRight, boostSlot, right);
    const double cutLeft = tickBandPass(dryLeft, cutSlot, left);
    const double cutRight = tickBandPass(dryRight, cutSlot, right);

    followEnvelopes(detectorLeft, detectorRight, sampleRate, envelopeFirstMs, envelopeSecondMs);
    const double gainChange = computeGainChange(detectorLeft, sampleRate, attackMs, releaseMs,
                                                runningLevelDb(), gainRatio, kneeHalfWidth);
    const Gains gains = gainsFor(gainChange, amount);

    const double mid = (boostLeft + boostRight) * 0.5;
    const double side = gains.side * ((boostLeft - boostRight) * 0.5);
    *outLeft =
        ((mid + side) * gains.boost + gains.cut * cutLeft) + ((dryLeft - boostLeft) - cutLeft);
    if (!mono)
        *outRight = ((mid - side) * gains.boost + gains.cut * cutRight)
                    + ((dryRight - boostRight) - cutRight);
}

double BandShaper::tickBandPass(double input, int slot, int channel)
{
    double y = ((((b0[slot] * input + b1[slot] * x1[slot][channel]) + b2[slot] * x2[slot][channel])
                 - a1[slot] * y1[slot][channel])
                - a2[slot] * y2[slot][channel])
               / a0[slot];
    x2[slot][channel] = x1[slot][channel];
    x1[slot][channel] = input;
    if (std::fabs(y) < flushThreshold)
        y = 0.0;
    y2[slot][channel] = y1[slot][channel];
    y1[slot][channel] = y;
    return y;
}

void BandShaper::followEnvelopes(double detectorLeft, double detectorRight, double sampleRate,
                                 double firstTimeMs, double secondTimeMs)
{
    const double first = timeCoefficient(sampleRate, firstTimeMs);
    const double second = timeCoefficient(sampleRate, secondTimeMs);
    const double magnitudeLeft = std::fabs(detectorLeft);
    const double magnitudeRight = std::fabs(detectorRight);
    envelopeLeft = zeroIfSubnormal(
        follow(envelopeLeft, magnitudeLeft, magnitudeLeft > envelopeLeft ? first : second));
    // Mirrored on purpose: the right follower is fast to fall and slow to rise.
    envelopeRight = zeroIfSubnormal(
        follow(envelopeRight, magnitudeRight, envelopeRight > magnitudeRight ? first : second));
}

double BandShaper::computeGainChange(double detectorLeft, double sampleRate, double attackTimeMs,
                                     double releaseTimeMs, double thresholdDb, double ratio,
                                     double kneeHalfWidthDb)
{
    const double inputDb = levelDb(std::fabs(detectorLeft));
    const double curveDb = softKneeCurve(inputDb, thresholdDb, ratio, kneeHalfWidthDb);
    const double target = std::min(curveDb - inputDb, 0.0);
    const double coefficient = gainChangeDb > target ? timeCoefficient(sampleRate, attackTimeMs)
                                                     : timeCoefficient(sampleRate, releaseTimeMs);
    gainChangeDb = follow(gainChangeDb, target, coefficient);
    return -gainChangeDb;
}

// No floor besides the exact-zero case: after a long fade the level may lie far below -160 dB.
double BandShaper::runningLevelDb() const
{
    const double level = std::fmax(envelopeLeft, envelopeRight);
    return level == 0.0 ? floorDb : 20.0 * std::log10(level);
}

BandShaper::Gains BandShaper::gainsFor(double gainChange, double amount)
{
    const double capped = std::min(gainChange, boostCapDb);
    const double cappedSide = std::min(gainChange, sideCapDb);
    return { tenToThe(((capped * amount) * boostScale) / 20.0),
             tenToThe(((cappedSide * amount) * boostScale) / 20.0),
             tenToThe((-capped * amount) / 20.0) };
}

double BandShaper::timeCoefficient(double sampleRate, double timeMs)
{
    for (auto& entry : coefficientMemo)
    {
        if (entry.timeMs != timeMs)
            continue;
        if (entry.sampleRate != sampleRate)
            entry = { timeMs, sampleRate, onePoleCoefficient(sampleRate, timeMs) };
        return entry.value;
    }
    return onePoleCoefficient(sampleRate, timeMs);
}
