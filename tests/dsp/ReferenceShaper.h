#pragma once

// An independent, deliberately plain evaluation of the band shaper's formulas: straight-line
// code, no shortcuts, the four time coefficients recomputed whenever the rate differs from the
// last sample's, no screening of inputs, no guards for low rates. Valid only for finite inputs,
// rates well above twice the highest band centre, and silences too short for an envelope to
// decay below DBL_MIN; within that range BandShaper must match it bit for bit. The benchmarks
// time it as the baseline the band shaper must beat.
class ReferenceShaper
{
public:
    void setBand (int slot, double sampleRate, double centreHz, double octaves);
    void setBands (double sampleRate, bool beat);
    void step (double inL, double inR, double sampleRate, double amount, double& outL, double& outR);

private:
    double filter (int slot, int channel, double input);
    void updateTimeCoefficients (double sampleRate);

    double coef[3][6] = {};     // b0 b1 b2 a0 a1 a2
    double hist[3][2][4] = {};  // x[n-1] x[n-2] y[n-1] y[n-2]
    double envL = 0.0;
    double envR = 0.0;
    double gain = 0.0;
    double coefficientRate = 0.0;
    double c15 = 0.0;
    double c1500 = 0.0;
    double cAttack = 0.0;
    double cRelease = 0.0;
};
