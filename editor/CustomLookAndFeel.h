/*
    The plug-in's own name for JUCE's V4 look-and-feel: the common base of the
    editor's control look-and-feels. It draws exactly as LookAndFeel_V4 does.
*/

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Kept though empty so that a change meant for every control's look has one place to go.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
