/*
 * Computes the shaper's output one stereo sample at a time: three band-pass biquads per channel
 * split the input, a peak envelope of the first band feeds a soft-knee gain computer, and the
 * smoothed gain reduction boosts the second band's mid and side and cuts the third band, while
 * everything outside both bands passes through. setBands must run before step, because every
 * coefficient starts at zero; step recomputes the four time coefficients itself whenever the rate
 * changes. Filter histories, envelopes and gain carry over between calls.
 */
#include "ReferenceShaper.h"

#include <algorithm>
#include <cmath>

// Band-pass biquad with its bandwidth in octaves and unity gain at the centre: b0 = alpha, b1 = 0,
// b2 = -alpha, a0 = 1 + alpha. The coefficients are left unnormalised, and filter divides by a0 on
// every sample.
void ReferenceShaper::setBand (int slot, double sampleRate, double centreHz, double octaves)
{
    const double w = (centreHz * 6.283185307179586) / sampleRate;
    const double alpha =
        std::sinh (((std::log (2.0) * 0.5) * octaves * w) / std::sin (w)) * std::sin (w);
    double* c = coef[slot];
    c[0] = alpha;
    c[1] = 0.0;
    c[2] = -alpha;
    c[3] = 1.0 + alpha;
    c[4] = -2.0 * std::cos (w);
    c[5] = 1.0 - alpha;
}

// The band table written out again on purpose, not read from BandShaper, so that a wrong
// constant there cannot hide.
void ReferenceShaper::setBands (double sampleRate, bool beat)
{
    setBand (0, sampleRate, beat ? 6000.0 : 2000.0, 0.3);
    setBand (1, sampleRate, 1848.0, 2.0);
    setBand (2, sampleRate, 1187.0, 0.3);
}

double ReferenceShaper::filter (int slot, int channel, double input)
{
    const double* c = coef[slot];
    double* h = hist[slot][channel];
    double y = ((((c[0] * input + c[1] * h[0]) + c[2] * h[1]) - c[4] * h[2]) - c[5] * h[3]) / c[3];
    if (std::fabs (y) < 1e-8)
        y = 0.0;
    h[1] = h[0];
    h[0] = input;
    h[3] = h[2];
    h[2] = y;
    return y;
}

void ReferenceShaper::updateTimeCoefficients (double sampleRate)
{
    // Per-sample factor that brings a one-pole follower to 1% of a step after ms milliseconds; at
    // 48 kHz, 15 ms is 720 samples and gives 0.01^(1/720) ≈ 0.99362.
    const auto c = [sampleRate] (double ms) { return std::exp (std::log (0.01) / ((sampleRate * ms) * 0.001)); };
    coefficientRate = sampleRate;
    c15 = c (15.0);
    c1500 = c (1500.0);
    cAttack = c (0.01);
    cRelease = c (200.0);
}

void ReferenceShaper::step (double inL, double inR, double sampleRate, double amount, double& outL,
                            double& outR)
{
    if (sampleRate != coefficientRate)
        updateTimeCoefficients (sampleRate);
    const double dL = filter (0, 0, inL);
    const double dR = filter (0, 1, inR);
    const double bL = filter (1, 0, inL);
    const double bR = filter (1, 1, inR);
    const double cL = filter (2, 0, inL);
    const double cR = filter (2, 1, inR);

    const double mL = std::fabs (dL);
    const double mR = std::fabs (dR);
    envL = (envL - mL) * (mL > envL ? c15 : c1500) + mL;
    envR = (envR - mR) * (envR > mR ? c15 : c1500) + mR;

    double level = envL > envR ? envL : envR;
    if (std::isnan (envL))
        level = envR;
    if (std::isnan (envR))
        level = envL;
    const double T = level == 0.0 ? -160.0 : 20.0 * std::log10 (level);
    const double K = 11.66;
    const double R = 1000.0;
    const double x = mL < 1e-8 ? -160.0 : 20.0 * std::log10 (mL);
    double y = x;
    // Knee example: T = -20 and x = -15 give (x - T) + K = 16.66, so y ≈ -15 - 0.999 · 277.56 /
    // 46.64 ≈ -20.95, a reduction of about 5.95 dB.
    if (x > T - K && x <= T + K)
        y = (((1.0 / R - 1.0) * ((x - T) + K)) * ((x - T) + K)) / (K * 4.0) + x;
    else if (x > T + K)
        y = (x - T) / R + T;
    const double r = (y - x) > 0.0 ? 0.0 : (y - x);
    gain = (gain - r) * (gain > r ? cAttack : cRelease) + r;
    const double D = -gain;

    // Example: D = 10 dB and amount 1 give G = 6, J = 10^0.36 ≈ 2.29 and I = 10^-0.3 ≈ 0.50. With
    // amount 0 all three factors are 1, and the output equals the input.
    const double G = D < 6.0 ? D : 6.0;
    const double Gs = D < 1.5 ? D : 1.5;
    const double J = std::exp ((((G * amount) * 1.2) / 20.0) * std::log (10.0));
    const double Hs = std::exp ((((Gs * amount) * 1.2) / 20.0) * std::log (10.0));
    const double I = std::exp (((-G * amount) / 20.0) * std::log (10.0));

    const double M = (bL + bR) * 0.5;
    const double H = Hs * ((bL - bR) * 0.5);
    outL = ((M + H) * J + I * cL) + ((inL - bL) - cL);
    outR = ((M - H) * J + I * cR) + ((inR - bR) - cR);
}
