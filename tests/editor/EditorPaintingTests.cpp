/*
    What the window looks like, read back from rendered pixels: the layout, the
    grey under the background, the lamps that follow the switches, the knob's
    frame at its place and the notice disc. Stand-in artwork with known colours
    keeps this independent of the pictures themselves.
*/

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace editor_test;

namespace
{
    struct RenderedEditor : ::testing::Test
    {
        const StandInArtwork artwork;
        SarnithAudioProcessor processor;
        std::unique_ptr<SarnithAudioProcessorEditor> editor = std::make_unique<SarnithAudioProcessorEditor> (processor);

        // A snapshot of the editor's own bounds, so image coordinates are editor coordinates.
        juce::Image render() const { return editor->createComponentSnapshot (editor->getLocalBounds()); }

        static juce::Colour background() { return StandInArtwork::background(); }
    };

    using Layout = RenderedEditor;
    using Lamps = RenderedEditor;
    using KnobPicture = RenderedEditor;
    using NoticePicture = RenderedEditor;
    using WindowPicture = RenderedEditor;

    const juce::Rectangle<int> enableLampArea { 51, 61, 51, 76 };
    const juce::Rectangle<int> beatLampArea { 50, 437, 51, 73 };
    const juce::Rectangle<int> knobArea { 48, 140, 264, 264 };

    // A rectangle's last pixel is one before its right and bottom edges, hence the subtractions;
    // for enableLampArea this gives (51,61), (101,61), (51,136), (101,136) and centre (76,99).
    std::vector<juce::Point<int>> cornersAndCentre (juce::Rectangle<int> area)
    {
        return { area.getTopLeft(), area.getTopRight() - juce::Point<int> (1, 0), area.getBottomLeft() - juce::Point<int> (0, 1),
                 area.getBottomRight() - juce::Point<int> (1, 1), area.getCentre() };
    }

    // A pixel just past each corner; getBottomRight and getTopRight already lie outside. For
    // enableLampArea these are (50,60), (102,137), (102,61) and (50,137).
    std::vector<juce::Point<int>> justOutside (juce::Rectangle<int> area)
    {
        return { area.getTopLeft() - juce::Point<int> (1, 1), area.getBottomRight(),
                 area.getTopRight(), area.getBottomLeft() - juce::Point<int> (1, 0) };
    }
}

TEST_F (Layout, ControlsStandAtTheirPlacesAfterEveryResize)
{
    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> expected {
        { &enableSwitchOf (*editor), { 51, 61, 51, 76 } },
        { &beatSwitchOf (*editor), { 50, 437, 51, 73 } },
        { &logoOf (*editor), { 113, 53, 204, 53 } },
        { &knobOf (*editor), { 48, 140, 264, 264 } },
        { &noticeOf (*editor), { 330, 6, 24, 24 } },
    };

    // Round 0 checks the bounds as built, round 1 those after one more resized(), so a layout that
    // drifts on resizing fails.
    for (int round = 0; round < 2; ++round)
    {
        for (const auto& [control, bounds] : expected)
            EXPECT_EQ (control->getBounds(), bounds) << control->getName() << " round " << round;

        editor->resized();
    }
}

TEST_F (Lamps, ShowExactlyTheSwitchesToggleStates)
{
    // Toggle states set directly: the lamps follow them, not the parameters.
    for (const auto enableOn : { false, true })
        for (const auto beatOn : { false, true })
        {
            // dontSendNotification keeps the switches' listeners from hearing the change.
            enableSwitchOf (*editor).setToggleState (enableOn, juce::dontSendNotification);
            beatSwitchOf (*editor).setToggleState (beatOn, juce::dontSendNotification);
            const auto image = render();

            for (const auto& p : cornersAndCentre (enableLampArea))
                EXPECT_EQ (image.getPixelAt (p.x, p.y), enableOn ? StandInArtwork::enableLamp() : background())
                    << "enable " << enableOn << " at " << p.x << "," << p.y;

            for (const auto& p : cornersAndCentre (beatLampArea))
                EXPECT_EQ (image.getPixelAt (p.x, p.y), beatOn ? StandInArtwork::beatLamp() : background())
                    << "beat " << beatOn << " at " << p.x << "," << p.y;

            // Nothing of a lamp spills past its area, whether it is lit or not.
            for (const auto& area : { enableLampArea, beatLampArea })
                for (const auto& p : justOutside (area))
                    EXPECT_EQ (image.getPixelAt (p.x, p.y), background()) << p.x << "," << p.y;
        }
}

TEST_F (Lamps, FollowTheParametersThroughThePoll)
{
    processor.enableParameter->setValueNotifyingHost (0.0f);
    processor.beatParameter->setValueNotifyingHost (1.0f);
    // One poll run directly instead of waiting for the editor's timer; both values are the
    // opposite of the switches' initial on state.
    editor->timerCallback();

    const auto image = render();
    EXPECT_EQ (image.getPixelAt (enableLampArea.getCentreX(), enableLampArea.getCentreY()), background());
    EXPECT_EQ (image.getPixelAt (beatLampArea.getCentreX(), beatLampArea.getCentreY()), StandInArtwork::beatLamp());
}

TEST_F (KnobPicture, FrameFillsTheKnobsBounds)
{
    editor->timerCallback();  // Amount 0.7 shows frame 44
    const auto image = render();

    // frame(44) is (132, 123, 100), a colour no other frame has, so the pixel tells which frame is
    // drawn.
    for (const auto& p : cornersAndCentre (knobArea))
        EXPECT_EQ (image.getPixelAt (p.x, p.y), StandInArtwork::frame (44)) << p.x << "," << p.y;

    for (const auto& p : justOutside (knobArea))
        EXPECT_EQ (image.getPixelAt (p.x, p.y), background()) << p.x << "," << p.y;
}

TEST_F (NoticePicture, DiscAppearsOnlyWhileTheNoticeIsVisible)
{
    // Both points lie in the notice's 24-pixel square at (330, 6), on its centre column 342.
    const auto discTop = juce::Point<int> (342, 8);
    const auto markBar = juce::Point<int> (342, 14);

    // The notice starts hidden, so neither point shows anything over the background.
    auto image = render();
    EXPECT_EQ (image.getPixelAt (discTop.x, discTop.y), background());
    EXPECT_EQ (image.getPixelAt (markBar.x, markBar.y), background());

    noticeOf (*editor).setVisible (true);
    image = render();
    EXPECT_EQ (image.getPixelAt (discTop.x, discTop.y), juce::Colour (0xffff0000));
    EXPECT_EQ (image.getPixelAt (markBar.x, markBar.y), juce::Colour (0xffffffff));
    EXPECT_EQ (image.getPixelAt (330, 6), background());  // the disc's corner stays clear
}

TEST_F (WindowPicture, GreyUnderTheBackgroundAndNothingOverTheClickAreas)
{
    const auto image = render();

    // Where the background lets it through, the fill shows.
    const auto foot = StandInArtwork::clearFoot();
    // The foot spans rows 570 to 579: these read (5, 575) and (355, 579), its left side and its
    // bottom-right corner.
    EXPECT_EQ (image.getPixelAt (foot.getX() + 5, foot.getCentreY()), juce::Colour (0xff555555));
    EXPECT_EQ (image.getPixelAt (foot.getRight() - 5, foot.getBottom() - 1), juce::Colour (0xff555555));

    // The logo area and the window's corners show only the background.
    for (const auto& p : cornersAndCentre ({ 113, 53, 204, 53 }))
        EXPECT_EQ (image.getPixelAt (p.x, p.y), background()) << p.x << "," << p.y;
    // The window is 360 wide, so 359 is its last column.
    EXPECT_EQ (image.getPixelAt (0, 0), background());
    EXPECT_EQ (image.getPixelAt (359, 0), background());
}
