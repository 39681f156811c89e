#pragma once

#include <array>
#include <cmath>

// Defining SARNITH_STEREO_PAIR_SSE2=0 builds the portable form on x86-64 too, to compare the two.
#ifndef SARNITH_STEREO_PAIR_SSE2
#if defined(__SSE2__) || defined(_M_X64)
#define SARNITH_STEREO_PAIR_SSE2 1
#else
#define SARNITH_STEREO_PAIR_SSE2 0
#endif
#endif

#if SARNITH_STEREO_PAIR_SSE2
#include <emmintrin.h>
#endif

// A left and a right channel value handled as one: every operation is the same IEEE double
// operation on both lanes. On x86-64 (where SSE2 is part of the baseline) one packed instruction
// does both lanes; elsewhere the lanes are done one after the other. Adds, subtracts, multiplies
// and divides are correctly rounded either way, so both forms give exactly the bits of the
// formula written out once per channel.
class StereoPair
{
public:
    using Lanes = std::array<double, 2>;  // { left, right }: the layout of the band shaper's state

    StereoPair() = default;

#if SARNITH_STEREO_PAIR_SSE2
    StereoPair (double left, double right) : value (_mm_set_pd (right, left))
    {}

    static StereoPair fromLanes (const Lanes& lanes)
    {
        return StereoPair (_mm_loadu_pd (lanes.data()));
    }
    static StereoPair both (double value)
    {
        return StereoPair (_mm_set1_pd (value));
    }

    Lanes lanes() const
    {
        Lanes result;
        _mm_storeu_pd (result.data(), value);
        return result;
    }

    friend StereoPair operator+ (StereoPair a, StereoPair b)
    {
        return StereoPair (_mm_add_pd (a.value, b.value));
    }
    friend StereoPair operator- (StereoPair a, StereoPair b)
    {
        return StereoPair (_mm_sub_pd (a.value, b.value));
    }
    friend StereoPair operator* (StereoPair a, StereoPair b)
    {
        return StereoPair (_mm_mul_pd (a.value, b.value));
    }
    friend StereoPair operator/ (StereoPair a, StereoPair b)
    {
        return StereoPair (_mm_div_pd (a.value, b.value));
    }

    // Each lane whose magnitude is below the threshold becomes +0; a NaN compares false and stays.
    StereoPair zeroWhereBelow (double threshold) const
    {
        const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), value);  // sign bits cleared
        const __m128d below = _mm_cmplt_pd (magnitude, _mm_set1_pd (threshold));
        return StereoPair (_mm_andnot_pd (below, value));
    }

private:
    explicit StereoPair (__m128d lanes) : value (lanes) {}

    __m128d value;
#else
    StereoPair (double leftValue, double rightValue) : left (leftValue), right (rightValue)
    {}

    static StereoPair fromLanes (const Lanes& lanes)
    {
        return StereoPair (lanes[0], lanes[1]);
    }
    static StereoPair both (double value)
    {
        return StereoPair (value, value);
    }

    Lanes lanes() const
    {
        return { left, right };
    }

    friend StereoPair operator+ (StereoPair a, StereoPair b)
    {
        return { a.left + b.left, a.right + b.right };
    }
    friend StereoPair operator- (StereoPair a, StereoPair b)
    {
        return { a.left - b.left, a.right - b.right };
    }
    friend StereoPair operator* (StereoPair a, StereoPair b)
    {
        return { a.left * b.left, a.right * b.right };
    }
    friend StereoPair operator/ (StereoPair a, StereoPair b)
    {
        return { a.left / b.left, a.right / b.right };
    }

    StereoPair zeroWhereBelow (double threshold) const
    {
        const auto flush = [threshold] (double v) { return std::fabs (v) < threshold ? 0.0 : v; };
        return { flush (left), flush (right) };
    }

private:
    double left;
    double right;
#endif
};
