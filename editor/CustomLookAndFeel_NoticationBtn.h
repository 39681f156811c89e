/*
    The update notice: a red disc with a white exclamation mark, drawn as shapes.
    The button's image is never drawn; it only makes ImageButton call us.
*/

#pragma once

#include "CustomLookAndFeel.h"

class CustomLookAndFeel_NoticationBtn : public CustomLookAndFeel
{
public:
    CustomLookAndFeel_NoticationBtn() = default;

    void drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton& button) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel_NoticationBtn)
};
