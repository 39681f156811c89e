/*
    The "Beat" switch's look: a lamp switch, drawing nothing. A class of its own
    so that this switch's look can be told apart and changed on its own.
*/

#pragma once

#include "CustomLookAndFeel_LampSwitch.h"

class CustomLookAndFeel_BeatBtn : public CustomLookAndFeel_LampSwitch
{
public:
    CustomLookAndFeel_BeatBtn() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel_BeatBtn)
};
