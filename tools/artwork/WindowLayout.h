#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the editor places its controls; the artwork is drawn to fit them.
struct WindowLayout
{
    static constexpr int width = 360;
    static constexpr int height = 580;

    static juce::Rectangle<int> enableLamp() { return { 51, 61, 51, 76 }; }
    static juce::Rectangle<int> beatLamp() { return { 50, 437, 51, 73 }; }
    static juce::Rectangle<int> logo() { return { 113, 53, 204, 53 }; }
    static juce::Rectangle<int> knob() { return { 48, 140, 264, 264 }; }
    static juce::Rectangle<int> notice() { return { 330, 6, 24, 24 }; }
};
