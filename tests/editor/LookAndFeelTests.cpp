/*
    The drawing hooks on their own: which knob-strip frame a position shows, the
    knob's value text, the switches that draw nothing and the notice disc. Also
    the embedded artwork's sizes, which the layout relies on.
*/

#include "EditorTestSupport.h"

#include "CustomLookAndFeel_BeatBtn.h"
#include "CustomLookAndFeel_BypassBtn.h"
#include "CustomLookAndFeel_MainSlider.h"
#include "CustomLookAndFeel_NoticationBtn.h"
#include "ParameterTable.h"
#include "SarnithAssets.h"

#include <gtest/gtest.h>

using namespace editor_test;

namespace
{
    // Draws the knob into a cleared ARGB image, 264 wide and `height` tall, with a slider on the
    // Amount parameter's range and step, so the look draws both a strip frame and value text just
    // as it would in the editor.
    juce::Image drawKnob (CustomLookAndFeel_MainSlider& lookAndFeel, double value, int height = 264)
    {
        // On the grid of the editor's knob, whose value text this draws.
        const auto& amount = ParameterTable::at (ParameterTable::amount);
        juce::Slider slider;
        slider.setRange (amount.minimum, amount.maximum, amount.step);
        // setValue snaps to the step without notifying anyone, so the text comes from a value on
        // the parameter's grid.
        slider.setValue (value, juce::dontSendNotification);

        // The final `true` clears the image, so any pixel the look leaves unpainted reads as fully
        // transparent.
        juce::Image image (juce::Image::ARGB, 264, height, true);
        juce::Graphics g (image);
        // The position is given as it is; the slider's own value (snapped to its
        // interval) is only what the text shows.
        lookAndFeel.drawRotarySlider (g, 0, 0, 264, height, static_cast<float> (value), 0.0f, 6.0f, slider);
        return image;
    }

    // Counts the pixels whose colours differ, walking `a`'s size; each caller passes two images of
    // the same size, and a result of 0 means they match pixel for pixel.
    int countDifferences (const juce::Image& a, const juce::Image& b)
    {
        int differences = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                differences += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return differences;
    }

    // Stops at the first pixel with nonzero alpha; an image with no pixels counts as transparent.
    bool isFullyTransparent (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }
}

//==============================================================================
TEST (KnobFrame, PositionSelectsTheFrameBelowIt)
{
    const StandInArtwork artwork;
    CustomLookAndFeel_MainSlider lookAndFeel;

    struct Case
    {
        double position;
        int frame;
    };

    // The expected frame is floor(position × 64): 0.015 × 64 = 0.96 gives 0, 0.7 × 64 = 44.8 gives
    // 44 and 0.999 × 64 = 63.936 gives 63. Only 1.0 reaches frame 64.
    const Case cases[] = {
        { 0.0, 0 },
        { 0.015, 0 },
        { 1.0 / 64.0, 1 },
        { 0.5, 32 },
        { 0.7, 44 },
        { 0.984375, 63 },
        { 0.999, 63 },
        { 1.0, 64 },
    };

    for (const auto& c : cases)
    {
        // At the default height the whole 264 × 264 body must be a single frame, so all four
        // corners and the point above the text box must agree.
        const auto image = drawKnob (lookAndFeel, c.position);

        // Corners and edges, clear of the value text.
        for (const auto& p : { juce::Point<int> (0, 0), juce::Point<int> (263, 0), juce::Point<int> (0, 263),
                               juce::Point<int> (263, 263), juce::Point<int> (132, 100) })
            EXPECT_EQ (image.getPixelAt (p.x, p.y), StandInArtwork::frame (c.frame))
                << "position " << c.position << " at " << p.x << "," << p.y;
    }
}

TEST (KnobFrame, BodyTallerThanAFrameShowsTheStripsBottomWhenAtOrPastItsEnd)
{
    const StandInArtwork artwork;
    CustomLookAndFeel_MainSlider lookAndFeel;
    // 60 × 286 = 17160 in the case list below, so this product is 17160.
    constexpr int stripHeight = StandInArtwork::frameSize * StandInArtwork::frameCount;

    struct Case
    {
        int height;
        double position;
        int sourceTop;
    };

    // sourceTop is frame × height, clamped to stripHeight − height. For 58/64 at height 300, 58 ×
    // 300 = 17400 overshoots, so it clamps to 17160 − 300 = 16860. At height 286 and 60/64, 60 ×
    // 286 starts exactly at the end and clamps to 16874.
    const Case cases[] = {
        { 300, 0.0, 0 },
        { 300, 0.5, 32 * 300 },                   // inside the strip: frame index × body height
        { 300, 58.0 / 64.0, stripHeight - 300 },  // 58 × 300 runs past the end
        { 300, 1.0, stripHeight - 300 },
        { 286, 60.0 / 64.0, stripHeight - 286 },  // 60 × 286 is exactly the strip's height
    };

    for (const auto& c : cases)
    {
        const auto image = drawKnob (lookAndFeel, c.position, c.height);

        // Column 3 stays clear of the text. Each sampled row maps to source row sourceTop + row,
        // and dividing by frameSize gives the frame band that row must show. The neighbouring rows
        // 35 and 36 expose a body drawn one row off.
        for (const auto row : { 0, 35, 36, 150, c.height - 1 })
            EXPECT_EQ (image.getPixelAt (3, row), StandInArtwork::frame ((c.sourceTop + row) / StandInArtwork::frameSize))
                << "height " << c.height << " position " << c.position << " row " << row;
    }
}

TEST (KnobValueText, PercentTruncatedInTheBoxNearTheBottom)
{
    // A uniform strip makes every frame the same colour, so any difference from the expected image
    // can only come from the text.
    const StandInArtwork artwork (StandInArtwork::Strip::uniform);
    CustomLookAndFeel_MainSlider lookAndFeel;

    // The box is (110, 234, 50, 10); a text that needs more width gets it to the
    // left, its right edge and its line staying where they are.
    const auto textIn = [] (const juce::String& text, float boxWidth) {
        juce::Image image (juce::Image::ARGB, 264, 264, true);
        juce::Graphics g (image);
        g.fillAll (StandInArtwork::uniformFrame());
        g.setColour (juce::Colour (0xfff5f5f5));
        g.setFont (juce::Font (20.0f));
        g.drawText (text, juce::Rectangle<float> (160.0f - boxWidth, 234.0f, boxWidth, 10.0f), juce::Justification::centredRight, true);
        return image;
    };

    // Only "100 %" gets the 100-wide box (x 60 to 160); every other text is drawn in the 50-wide
    // box at x 110.
    const auto expectedImage = [&] (const juce::String& text) { return textIn (text, text == "100 %" ? 100.0f : 50.0f); };

    struct Case
    {
        double value;
        const char* text;
    };

    // The knob's values are multiples of 0.001; the product with 100 is truncated,
    // and for 0.29 and 0.58 it falls just below the whole number.
    std::vector<Case> cases = { { 0.0, "0 %" }, { 0.7, "70 %" }, { 1.0, "100 %" }, { 0.999, "99 %" }, { 0.005, "0 %" }, { 0.29, "28 %" }, { 0.58, "57 %" } };

    // All the strings are built before any pointer is taken. The cases keep c_str() pointers, and
    // a vector that grows after that could move the strings those pointers point into.
    std::vector<std::string> texts;
    for (int percent = 0; percent <= 100; ++percent)
        texts.push_back (std::to_string (percent == 29 || percent == 58 ? percent - 1 : percent) + " %");
    // This covers every whole percent from 0 to 100, reading one less at 29 and 58 as noted above;
    // 0.999 gives 99.9, which truncates to 99.
    for (int percent = 0; percent <= 100; ++percent)
        cases.push_back ({ percent / 100.0, texts[(size_t) percent].c_str() });

    // drawKnob's default height of 264 matches the 264 × 264 expected image, so the difference
    // count compares like with like.
    for (const auto& c : cases)
        EXPECT_EQ (countDifferences (drawKnob (lookAndFeel, c.value), expectedImage (c.text)), 0)
            << c.value << " should read " << c.text;

    // The oracle itself tells texts apart, and a full "100 %" from a shortened one.
    EXPECT_GT (countDifferences (expectedImage ("28 %"), expectedImage ("29 %")), 0);
    // Same text in both boxes: a zero here would mean the box width has no effect, and the "100 %"
    // case would prove nothing.
    EXPECT_GT (countDifferences (textIn ("100 %", 100.0f), textIn ("100 %", 50.0f)), 0);
}

TEST (KnobValueText, LeavesTheContextsFontAsItFoundIt)
{
    const StandInArtwork artwork;
    CustomLookAndFeel_MainSlider lookAndFeel;
    juce::Slider slider;

    juce::Image image (juce::Image::ARGB, 264, 264, true);
    juce::Graphics g (image);
    // A bold italic 33 point font is unlike any the look would pick for itself, so if the look
    // changed the font and left it changed, the comparison below would fail.
    const auto font = juce::Font (33.0f, juce::Font::bold | juce::Font::italic);
    g.setFont (font);

    lookAndFeel.drawRotarySlider (g, 0, 0, 264, 264, 0.5f, 0.0f, 6.0f, slider);

    EXPECT_EQ (g.getCurrentFont(), font);
}

//==============================================================================
TEST (SwitchLooks, DrawNothingInAnyState)
{
    CustomLookAndFeel_BypassBtn bypassLook;
    CustomLookAndFeel_BeatBtn beatLook;

    for (auto* look : { static_cast<juce::LookAndFeel*> (&bypassLook), static_cast<juce::LookAndFeel*> (&beatLook) })
    {
        juce::ToggleButton button;
        button.setLookAndFeel (look);
        // These are the enable lamp's dimensions from the artwork test below.
        button.setBounds (0, 0, 51, 76);

        // The nested loops cover 2 toggle states × 2 enabled states × 3 button states, which is 12
        // renders for each look.
        for (const auto on : { false, true })
            for (const auto enabled : { false, true })
                for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
                {
                    button.setToggleState (on, juce::dontSendNotification);
                    button.setEnabled (enabled);
                    button.setState (state);
                    EXPECT_TRUE (isFullyTransparent (button.createComponentSnapshot (button.getLocalBounds())))
                        << "on " << on << " enabled " << enabled << " state " << state;
                }

        // Detaches the look before the button is destroyed at the end of this iteration.
        button.setLookAndFeel (nullptr);
    }
}

TEST (NoticeLook, RedDiscWithWhiteExclamationMarkInEveryState)
{
    const StandInArtwork artwork;
    CustomLookAndFeel_NoticationBtn look;
    juce::ImageButton button;
    button.setLookAndFeel (&look);
    button.setBounds (0, 0, 24, 24);

    // Any valid image: without one the button draws nothing at all.
    const juce::Image anyImage (juce::Image::ARGB, 5, 5, true);
    // The over state gets its own settings here (opacity 0.3 and a blue overlay). If the look
    // honoured them, the over render would differ from the normal one, so the comparison below
    // shows the look ignores them.
    button.setImages (false, false, false, anyImage, 1.0f, {}, anyImage, 0.3f, juce::Colours::blue, anyImage, 1.0f, {}, 0.0f);

    const auto red = juce::Colour (0xffff0000);
    const auto white = juce::Colour (0xffffffff);

    std::vector<juce::Image> renders;
    for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
    {
        button.setState (state);
        renders.push_back (button.createComponentSnapshot (button.getLocalBounds()));
    }

    const auto& image = renders.front();
    // The points are in the 24 × 24 button's own coordinates, with the disc centred on (12, 12);
    // the corners below lie outside the disc and must stay transparent.
    EXPECT_EQ (image.getPixelAt (12, 2), red);  // disc above the bar
    EXPECT_EQ (image.getPixelAt (2, 12), red);
    EXPECT_EQ (image.getPixelAt (12, 8), white);   // bar, rows 4..13
    EXPECT_EQ (image.getPixelAt (12, 15), red);    // gap
    EXPECT_EQ (image.getPixelAt (12, 19), white);  // dot, rows 17..20
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (23, 23).getAlpha(), 0);

    // Renders 1 and 2 (over and down) must match the normal render exactly.
    for (size_t i = 1; i < renders.size(); ++i)
        EXPECT_EQ (countDifferences (renders[i], image), 0) << "state " << i;

    button.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (EmbeddedArtwork, DecodesWithTheSizesTheWindowIsLaidOutFor)
{
    struct Case
    {
        const char* name;
        const char* data;
        int size;
        int width;
        int height;
        juce::Image::PixelFormat format;
    };

    const Case cases[] = {
        { "background", SarnithAssets::background_png, SarnithAssets::background_pngSize, 360, 580, juce::Image::RGB },
        { "knob strip", SarnithAssets::knob_strip_png, SarnithAssets::knob_strip_pngSize, 264, 17160, juce::Image::ARGB },
        { "enable lamp", SarnithAssets::enable_lamp_png, SarnithAssets::enable_lamp_pngSize, 51, 76, juce::Image::ARGB },
        { "beat lamp", SarnithAssets::beat_lamp_png, SarnithAssets::beat_lamp_pngSize, 51, 73, juce::Image::ARGB },
    };

    for (const auto& c : cases)
    {
        const auto image = juce::ImageFileFormat::loadFrom (c.data, static_cast<size_t> (c.size));
        // ASSERT ends the test at the first asset that does not decode, so no sizes are read from
        // an invalid image.
        ASSERT_TRUE (image.isValid()) << c.name;
        EXPECT_EQ (image.getWidth(), c.width) << c.name;
        EXPECT_EQ (image.getHeight(), c.height) << c.name;
        EXPECT_EQ (image.getFormat(), c.format) << c.name;
    }
}
