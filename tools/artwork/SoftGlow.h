#pragma once

#include <juce_graphics/juce_graphics.h>

// Gaussian blur used for light spill: lamps, lit text and the knob's drop
// shadow are drawn sharp into a scratch image and blurred by this.
class SoftGlow
{
public:
    explicit SoftGlow (float sigmaInPixels);

    juce::Image blurred (const juce::Image& source) const;

private:
    const float sigma;
};
