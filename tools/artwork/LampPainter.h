#pragma once

#include <juce_graphics/juce_graphics.h>

// A jewel lamp in a metal bezel with its caption underneath. The panel prints
// the unlit lamp; the editor draws the lit image exactly over it, so both are
// drawn by the same code from the same geometry.
class LampPainter
{
public:
    LampPainter (const juce::String& caption, juce::Colour lightColour, juce::Colour hotColour);

    void paintUnlit (juce::Graphics& g, juce::Rectangle<int> area) const;
    juce::Image renderLit (int width, int height) const;

private:
    static juce::Point<float> jewelCentre (juce::Rectangle<float> area);
    static juce::Rectangle<float> captionArea (juce::Rectangle<float> area);
    static juce::Font captionFont();

    void paintBezel (juce::Graphics& g, juce::Point<float> centre) const;
    void paintDarkJewel (juce::Graphics& g, juce::Point<float> centre) const;
    void paintLitJewel (juce::Graphics& g, juce::Point<float> centre) const;
    void paintHalo (juce::Graphics& g, juce::Point<float> centre) const;
    void paintSpecular (juce::Graphics& g, juce::Point<float> centre) const;
    void paintCaption (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour) const;
    void paintGlowingCaption (juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<int> imageBounds) const;

    const juce::String caption;
    const juce::Colour light;
    const juce::Colour hot;
};
