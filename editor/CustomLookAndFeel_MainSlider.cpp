#include "CustomLookAndFeel_MainSlider.h"

#include "SarnithAssets.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The strip holds frames 0..64 stacked top to bottom; frame k stands for k/64.
    constexpr int lastFrame = 64;

    constexpr juce::uint32 valueTextColour = 0xfff5f5f5;
    constexpr float valueTextHeight = 20.0f;

    int frameSourceTop (float sliderPosProportional, int frameHeight, const juce::Image& strip)
    {
        // Single-precision product, truncated: frame 64 appears only at the maximum.
        const auto frame = static_cast<int> (sliderPosProportional * static_cast<float> (lastFrame));
        const auto stripHeight = strip.isValid() ? strip.getHeight() : 0;
        const auto sourceTop = frame * frameHeight;

        // A body taller than a frame would run off the strip's end; show the
        // strip's bottom-most region of the body's height instead.
        return sourceTop >= stripHeight ? stripHeight - frameHeight : sourceTop;
    }

    juce::String percentText (double value)
    {
        return juce::String (static_cast<int> (value * 100.0)) + " %";
    }

    // The text's box keeps its right edge and its height; it is 50 wide, and
    // wider to the left only for a text that needs more in this font ("100 %"
    // in most), which would otherwise lose its end to an ellipsis. Texts that
    // fit in 50 land on the same pixels either way.
    juce::Rectangle<float> valueTextBox (const juce::String& text, const juce::Font& font, int height)
    {
        constexpr float right = 160.0f;
        constexpr float narrowest = 50.0f;
        const auto width = std::max (narrowest, std::ceil (font.getStringWidthFloat (text)));
        return { right - width, static_cast<float> (height - 30), width, 10.0f };
    }
}

void CustomLookAndFeel_MainSlider::drawRotarySlider (juce::Graphics& g, int, int, int width, int height,
                                                     float sliderPosProportional, float, float, juce::Slider& slider)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const auto strip = juce::ImageCache::getFromMemory (SarnithAssets::knob_strip_png, SarnithAssets::knob_strip_pngSize);
    const auto sourceTop = frameSourceTop (sliderPosProportional, height, strip);
    g.drawImage (strip, 0, 0, width, height, 0, sourceTop, width, height, false);

    const auto previousFont = g.getCurrentFont();
    auto valueFont = previousFont;
    valueFont.setHeight (valueTextHeight);
    g.setFont (valueFont);

    g.setColour (juce::Colour (valueTextColour));
    const auto text = percentText (slider.getValue());
    g.drawText (text, valueTextBox (text, valueFont, height), juce::Justification::centredRight, true);

    g.setFont (previousFont);
}
