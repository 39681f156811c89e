#pragma once

#include "StereoPair.h"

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
// gives bands that pass nothing, envelopes below DBL_MIN drop to 0, and so does a gain change
// too small to make any difference (below 1e-60 dB). The work left out is work whose exact result
// is known without doing it: logarithms that no branch and no value depends on, an exp() of an
// argument whose result is at hand, time coefficients between changes of the rate.
class BandShaper
{
public:
    static constexpr int detectorSlot = 0;
    static constexpr int boostSlot = 1;
    static constexpr int cutSlot = 2;

    struct Band
    {
        double centreHz;
        double bandwidthOctaves;
    };

    // The effect's bands; the detector band's centre follows the "Beat" switch.
    static constexpr Band detectorBandBeatOn { 6000.0, 0.3 };
    static constexpr Band detectorBandBeatOff { 2000.0, 0.3 };
    static constexpr Band boostBand { 1848.0, 2.0 };
    static constexpr Band cutBand { 1187.0, 0.3 };

    // Below this magnitude an input sample counts as silence; the processor screens its input
    // with it before the samples reach processBlock.
    static constexpr double inputFloor = 1e-8;

    // A block goes through in stages of up to this many samples: first the filters and envelopes
    // of every sample, then every gain target (the log10 calls), then the gain change, gains
    // (the exp calls) and outputs. Sample by sample, each call waited for the one before it
    // and the filters for both; in stages the processor overlaps them. Same values, same order
    // of every state update.
    static constexpr int stageLength = 64;

    BandShaper() = default;

    void reset();

    // Slot is detectorSlot, boostSlot or cutSlot. The slot's histories and all other state
    // carry on unchanged.
    void setBandPass (double sampleRate, double centreFrequencyHz, double bandwidthOctaves,
                      int slot);

    // All three slots from the band table, detector first, as the processor sets them at the
    // start of every block.
    void setBands (double sampleRate, bool beat);

    // Writes *outRight only when mono is false. All three slots must have been set since the
    // last reset: a slot that was never set has a0 = 0 and its filter step divides by zero.
    void processSample (double inLeft, double inRight, double* outLeft, double* outRight,
                        double sampleRate, double amount, bool mono);

    // The same as processSample for each sample in turn, with amounts[i] as sample i's amount.
    // Outputs may be the inputs' own memory; outRight is not written when mono is true.
    void processBlock (const double* inLeft, const double* inRight, const double* amounts,
                       double* outLeft, double* outRight, int numSamples, double sampleRate,
                       bool mono);

private:
    friend class BandShaperProbe;  // lets the unit tests drive the internal steps one at a time

    static constexpr int slotCount = 3;

    struct Gains
    {
        double boost;
        double side;
        double cut;
    };

    // The one-pole coefficients of the four times in use. They depend on the sample rate alone,
    // so they are found again only when it changes.
    struct TimeCoefficients
    {
        double envelopeFirst;
        double envelopeSecond;
        double attack;
        double release;
    };

    // The last arguments of the gains' exp() and their results. The arguments repeat exactly
    // while the gain change stays beyond a cap (or at 0) and Amount holds still; keyed on the
    // exact product that each exponent is formed from, so a hit gives the bits a fresh exp()
    // would.
    struct GainMemo
    {
        double boostProduct;
        double boost;
        double cut;
        double sideProduct;
        double side;
    };

    struct Stage
    {
        int length;
        std::array<StereoPair::Lanes, stageLength> dry;
        std::array<StereoPair::Lanes, stageLength> boost;
        std::array<StereoPair::Lanes, stageLength> cut;
        std::array<double, stageLength> detectorMagnitude;  // left
        std::array<double, stageLength> runningLevel;
        std::array<double, stageLength> gainTarget;
    };

    // One slot's coefficients and both channels' histories, as the filter stage works on them.
    struct BandPassPair
    {
        StereoPair b0, b1, b2, a0, a1, a2;
        StereoPair x1, x2, y1, y2;

        StereoPair tick (StereoPair input);
    };

    // The two peak envelopes, as the filter stage works on them.
    struct Envelopes
    {
        double left;
        double right;

        void follow (double detectorLeft, double detectorRight, const TimeCoefficients& time);
    };

    using SlotValues = std::array<double, slotCount>;
    using SlotHistory = std::array<StereoPair::Lanes, slotCount>;  // [slot] = { left, right }

    void useSampleRate (double sampleRate);
    BandPassPair bandPassPair (int slot) const;
    void storeHistories (int slot, const BandPassPair& filter);
    void filterAndFollow (const double* inLeft, const double* inRight, Stage& stage);
    void findGainTargets (Stage& stage) const;
    void shape (const Stage& stage, const double* amounts, double* outLeft, double* outRight);
    double computeGainChange (double target);
    double gainTarget (double magnitude, double runningLevel) const;
    Gains gainsFor (double gainChange, double amount);
    void storeBandPass (int slot, double alpha, double cosW0);
    void storePassNothing (int slot);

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

    // Derived values only, not processing state: each is recomputed before it is used whenever
    // its inputs differ, so reset need not care about them.
    static constexpr double unset = std::numeric_limits<double>::quiet_NaN();
    double coefficientRate = unset;
    TimeCoefficients time {};
    GainMemo gainMemo { unset, 1.0, 1.0, unset, 1.0 };
};
