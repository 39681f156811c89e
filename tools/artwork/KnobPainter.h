#pragma once

#include <juce_graphics/juce_graphics.h>

// Renders the "Amount" knob as a film strip: a black anodised knob with a
// spun-metal cap, a glowing value arc around it and a dark readout window
// below it, where the plug-in writes the percentage.
//
// What never moves and belongs to the panel (the groove of the arc and the
// knob's shadow) is painted into the background instead: every frame pays
// for its pixels again, so the strip carries only the knob itself.
class KnobPainter
{
public:
    KnobPainter();

    juce::Image renderStrip() const;
    juce::Image renderFrame (float position) const;
    void paintUnderlay (juce::Graphics& g, juce::Point<int> frameOrigin) const;

private:
    static juce::Point<float> centre();
    static juce::Image renderDropShadow();
    static juce::Image renderCap();
    static juce::Colour spunMetalAt (float dx, float dy);

    void paintTrack (juce::Graphics& g) const;
    void paintValueArc (juce::Graphics& g, float angle) const;
    void paintSkirt (juce::Graphics& g, float angle) const;
    void paintCap (juce::Graphics& g) const;
    void paintPointer (juce::Graphics& g, float angle) const;
    void paintReadoutWindow (juce::Graphics& g) const;

    const juce::Image dropShadow;
    const juce::Image cap;
};
