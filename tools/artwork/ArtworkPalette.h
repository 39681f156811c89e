#pragma once

#include <juce_graphics/juce_graphics.h>

// Colours shared by all pieces of artwork, so the lamps, the knob and the
// panel read as one piece of hardware.
struct ArtworkPalette
{
    static juce::Colour panelTop() { return juce::Colour (0xff2c2f34); }
    static juce::Colour panelBottom() { return juce::Colour (0xff17181b); }
    static juce::Colour groove() { return juce::Colour (0xff0b0c0e); }
    static juce::Colour engravedText() { return juce::Colour (0xff9aa0a9); }
    static juce::Colour dimText() { return juce::Colour (0xff6b7079); }
    static juce::Colour titleText() { return juce::Colour (0xffe9eaec); }
    static juce::Colour amber() { return juce::Colour (0xffffa133); }
    static juce::Colour amberHot() { return juce::Colour (0xffffe2b0); }
    static juce::Colour cyan() { return juce::Colour (0xff3fd0ff); }
    static juce::Colour cyanHot() { return juce::Colour (0xffd8f6ff); }
    static juce::Colour readoutGlass() { return juce::Colour (0xff0a0b0d); }
};
