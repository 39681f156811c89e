#pragma once

#include <array>
#include <limits>

// All of the effect's signal processing: three band-pass slots per channel (detector, boost,
// cut), a pair of peak envelopes giving the running level, a soft-knee gain computer, and the
// mid/side shaping of the boost and cut bands. A plain value type that never allocates, so it
// can live inside the processor and run on the audio thread one sample at a time.
//
// Every formula is evaluated in the exact order and grouping of its definition, in IEEE double,
// so that any build produces the same output bits; do not "simplify" the arithmetic. The only
// departures from the plain formulas are safety nets outside ordinary use: non-finite input is
// taken as silence, band centres are held below Nyquist at very low rates, an unusable rate
// gives bands that pass nothing, and envelopes below DBL_MIN drop to 0.
class BandShaper
{
public:
    static constexpr int detectorSlot = 0;
    static constexpr int boostSlot = 1;
    static constexpr int cutSlot = 2;

    BandShaper() = default;

    void reset();

    // Slot must be 0, 1 or 2. The slot's histories and all other state carry on unchanged.
    void setBandPass(double sampleRate, double centreFrequencyHz, double bandwidthOctaves,
                     int slot);

    // Writes *outRight only when mono is false. All three slots must have been set since the
    // last reset: a slot that was never set has a0 = 0 and its filter step divides by zero.
    void processSample(double inLeft, double inRight, double* outLeft, double* outRight,
                       double sampleRate, double amount, bool mono);

private:
    friend class BandShaperProbe; // lets the unit tests drive the internal steps one at a time

    static constexpr int slotCount = 3;
    static constexpr int channelCount = 2;
    static constexpr int left = 0;
    static constexpr int right = 1;

    static constexpr double envelopeFirstMs = 15.0;
    static constexpr double envelopeSecondMs = 1500.0;
    static constexpr double attackMs = 0.01;
    static constexpr double releaseMs = 200.0;

    struct Gains
    {
        double boost;
        double side;
        double cut;
    };

    // exp() dominates the cost of a sample and c(t) only changes with the sample rate, so the
    // four times used per sample keep their last coefficient. Not part of the processing state:
    // reset need not clear it, and a hit returns exactly the bits a fresh exp() would.
    struct CoefficientMemo
    {
        double timeMs;
        double sampleRate;
        double value;
    };

    using SlotValues = std::array<double, slotCount>;
    using SlotHistory = std::array<std::array<double, channelCount>, slotCount>;

    double tickBandPass(double input, int slot, int channel);
    void followEnvelopes(double detectorLeft, double detectorRight, double sampleRate,
                         double firstTimeMs, double secondTimeMs);
    double computeGainChange(double detectorLeft, double sampleRate, double attackTimeMs,
                             double releaseTimeMs, double thresholdDb, double ratio,
                             double kneeHalfWidthDb);
    double runningLevelDb() const;
    static Gains gainsFor(double gainChange, double amount);
    double timeCoefficient(double sampleRate, double timeMs);
    void storeBandPass(int slot, double alpha, double cosW0);
    void storePassNothing(int slot);

    double envelopeLeft = 0.0;
    double gainChangeDb = 0.0;
    double envelopeRight = 0.0;
    SlotValues a0 {};
    SlotValues a1 {};
    SlotValues a2 {};
    SlotValues b0 {};
    SlotValues b1 {};
    SlotValues b2 {};
    SlotHistory x1 {};
    SlotHistory x2 {};
    SlotHistory y1 {};
    SlotHistory y2 {};

    static constexpr double unsetRate = std::numeric_limits<double>::quiet_NaN();
    std::array<CoefficientMemo, 4> coefficientMemo { { { envelopeFirstMs, unsetRate, 0.0 },
                                                       { envelopeSecondMs, unsetRate, 0.0 },
                                                       { attackMs, unsetRate, 0.0 },
                                                       { releaseMs, unsetRate, 0.0 } } };
};
