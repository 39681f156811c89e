#pragma once

#include <juce_graphics/juce_graphics.h>

#include "KnobPainter.h"
#include "LampPainter.h"

// The opaque window background: a brushed, graded panel with the product
// name, the recessed seat and scale of the knob, a printed sketch of the
// effect's response and both lamps unlit.
class PanelPainter
{
public:
    PanelPainter (const KnobPainter& knobPainter, const LampPainter& enableLamp, const LampPainter& beatLamp);

    juce::Image render() const;

private:
    static juce::Image renderBrushedMetal();
    static juce::Point<float> knobCentre();
    static juce::Font labelFont (float height, float kerning);
    static float sketchResponse (float octavesFromOneKilohertz);

    void paintLighting (juce::Graphics& g) const;
    void paintFrameBevel (juce::Graphics& g) const;
    void paintGroove (juce::Graphics& g, float y) const;
    void paintTitle (juce::Graphics& g) const;
    void paintKnobSeat (juce::Graphics& g) const;
    void paintScale (juce::Graphics& g) const;
    void paintKnobCaptions (juce::Graphics& g) const;
    void paintResponseSketch (juce::Graphics& g) const;
    void paintSketchScreen (juce::Graphics& g, juce::Rectangle<float> screen) const;
    void paintSketchCurve (juce::Graphics& g, juce::Rectangle<float> plot) const;
    void paintFooter (juce::Graphics& g) const;
    void paintScrew (juce::Graphics& g, juce::Point<float> centre) const;
    void paintEngravedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                            juce::Justification justification, juce::Colour colour) const;

    const KnobPainter& knob;
    const LampPainter& enable;
    const LampPainter& beat;
};
