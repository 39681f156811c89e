/*
    The look of a lamp switch ("Enable", "Beat"): it draws nothing, since the
    window paints the switch's lit lamp underneath while it is on, so the switch
    itself is only a click area.
*/

#pragma once

#include "CustomLookAndFeel.h"

class CustomLookAndFeel_LampSwitch : public CustomLookAndFeel
{
public:
    CustomLookAndFeel_LampSwitch() = default;

    void drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel_LampSwitch)
};
