/*
    The "Enable" switch's look: a lamp switch, drawing nothing. A class of its own
    so that this switch's look can be told apart and changed on its own.
*/

#pragma once

#include "CustomLookAndFeel_LampSwitch.h"

class CustomLookAndFeel_BypassBtn : public CustomLookAndFeel_LampSwitch
{
public:
    CustomLookAndFeel_BypassBtn() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel_BypassBtn)
};
