#pragma once

#include "BandShaper.h"

#include <array>

// Test-side view of the band shaper's internals: runs its internal steps one at a time and reads
// its fields, so behaviour that the outputs only show indirectly can be checked directly.
class BandShaperProbe
{
public:
    using Coefficients = std::array<double, 6>;                // a0, a1, a2, b0, b1, b2
    using Histories = std::array<BandShaper::SlotHistory, 4>;  // x1, x2, y1, y2

    struct Gains
    {
        double boost;
        double side;
        double cut;
    };

    explicit BandShaperProbe (BandShaper& shaperToProbe) : shaper (shaperToProbe) {}

    double envelopeLeft() const { return shaper.envelopeLeft; }
    double envelopeRight() const { return shaper.envelopeRight; }
    double gainChangeDb() const { return shaper.gainChangeDb; }
    double previousInput (int slot, int channel) const { return shaper.x1[slot][channel]; }
    double previousOutput (int slot, int channel) const { return shaper.y1[slot][channel]; }

    Coefficients coefficients (int slot) const
    {
        return { shaper.a0[slot], shaper.a1[slot], shaper.a2[slot],
                 shaper.b0[slot], shaper.b1[slot], shaper.b2[slot] };
    }

    Histories histories() const { return { shaper.x1, shaper.x2, shaper.y1, shaper.y2 }; }

    // One filter step of both channels of a slot; returns { left, right }.
    StereoPair::Lanes tickBandPass (double inLeft, double inRight, int slot)
    {
        BandShaper::BandPassPair filter = shaper.bandPassPair (slot);
        const StereoPair y = filter.tick (StereoPair::fromLanes ({ inLeft, inRight }));
        shaper.storeHistories (slot, filter);
        return y.lanes();
    }

    void followEnvelopes (double detectorLeft, double detectorRight, double sampleRate)
    {
        shaper.useSampleRate (sampleRate);
        BandShaper::Envelopes envelopes { shaper.envelopeLeft, shaper.envelopeRight };
        envelopes.follow (detectorLeft, detectorRight, shaper.time);
        shaper.envelopeLeft = envelopes.left;
        shaper.envelopeRight = envelopes.right;
    }

    // The gain computer's target for a detector magnitude and a running level (both linear).
    double gainTarget (double magnitude, double runningLevel) const
    {
        return shaper.gainTarget (magnitude, runningLevel);
    }

    Gains gainsFor (double gainChange, double amount)
    {
        const BandShaper::Gains gains = shaper.gainsFor (gainChange, amount);
        return { gains.boost, gains.side, gains.cut };
    }

private:
    BandShaper& shaper;
};
