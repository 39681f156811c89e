/*
    The "Amount" knob: one frame of the pre-rendered knob strip, with the value
    in percent written near the bottom of the frame.
*/

#pragma once

#include "CustomLookAndFeel.h"

class CustomLookAndFeel_MainSlider : public CustomLookAndFeel
{
public:
    CustomLookAndFeel_MainSlider() = default;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel_MainSlider)
};
