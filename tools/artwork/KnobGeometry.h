#pragma once

#include <juce_graphics/juce_graphics.h>

// Dimensions of one knob frame, shared by the knob strip and by the scale
// that the panel prints around the knob.
struct KnobGeometry
{
    static constexpr int frameSize = 264;
    static constexpr int frameCount = 65;
    static constexpr float centre = 132.0f;

    static constexpr float startAngle = -0.75f * juce::MathConstants<float>::pi;
    static constexpr float endAngle = 0.75f * juce::MathConstants<float>::pi;

    static constexpr float arcRadius = 103.0f;
    static constexpr float skirtRadius = 80.0f;
    static constexpr float capRadius = 63.0f;
    static constexpr float scaleInnerRadius = 113.0f;
    static constexpr float scaleOuterRadius = 119.0f;

    // The plug-in writes the value "NN %" right-aligned in (110, 234, 50, 10)
    // of the frame, 20 px high, so the frame carries a dark window there.
    static juce::Rectangle<float> readoutWindow() { return { 95.0f, 225.0f, 74.0f, 28.0f }; }

    static float angleFor (float position)
    {
        return startAngle + position * (endAngle - startAngle);
    }
};
