/*
    The About box as the user meets it: a real alert window opened by a click
    on the logo, its texts in English or Japanese, the ways it ends, its
    replacement by the next one, and the editor closing while it shows.
*/

#include "DialogTestSupport.h"

using namespace dialog_test;

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    const juce::String englishTitle = "About Sarnith";
    const juce::String japaneseTitle = utf8 ("Sarnithについて");

    const juce::String englishMessage = utf8 ("Version:1.0.0\n"
                                              "\n"
                                              "Sound design : VELBO-AUDIO Sound Team\n"
                                              "UI Design :  VELBO-AUDIO Design Team\n"
                                              "Development : VELBO-AUDIO\n"
                                              "Distribute : VELBO-AUDIO\n"
                                              "\n"
                                              "© 2026 VELBO-AUDIO. Free software under the GNU GPL v3.");

    const juce::String japaneseMessage = utf8 ("Version:1.0.0\n"
                                               "\n"
                                               "サウンドデザイン : ヴェルボオーディオ サウンドチーム\n"
                                               "UIデザイン : ヴェルボオーディオ デザインチーム\n"
                                               "開発 : VELBO-AUDIO（ヴェルボオーディオ）\n"
                                               "販売 : ヴェルボオーディオ\n"
                                               "\n"
                                               "© 2026 VELBO-AUDIO. Free software under the GNU GPL v3.");

    struct LanguageCase
    {
        const char* displayLanguage;
        bool japanese;
    };

    // Only the first two characters count, letter case included.
    const LanguageCase languageCases[] = {
        { "ja", true },
        { "ja-JP", true },
        { "JA-JP", false },
        { "en-US", false },
        { "zh-CN", false },
        { "", false },
    };

    using AboutBox = EditorWithDialogs;
}

TEST_F (AboutBox, TextsFollowTheDisplayLanguageOfEachClick)
{
    for (const auto& c : languageCases)
    {
        SCOPED_TRACE (c.displayLanguage);
        useDisplayLanguage (c.displayLanguage);

        clickLogo();
        ASSERT_TRUE (isOpen (aboutWindow()));
        EXPECT_EQ (aboutWindow()->getName(), c.japanese ? japaneseTitle : englishTitle);
        EXPECT_EQ (messageOf (*aboutWindow()), c.japanese ? japaneseMessage : englishMessage);

        dismissAboutBox();
    }
}

TEST_F (AboutBox, MessageHasEightLinesWithoutATrailingLineFeed)
{
    for (const auto* language : { "en-US", "ja-JP" })
    {
        SCOPED_TRACE (language);
        useDisplayLanguage (language);
        clickLogo();
        ASSERT_TRUE (isOpen (aboutWindow()));

        const auto message = messageOf (*aboutWindow());
        const auto lines = juce::StringArray::fromTokens (message, "\n", "");

        ASSERT_EQ (lines.size(), 8);
        EXPECT_EQ (lines[0], "Version:1.0.0");
        EXPECT_TRUE (lines[1].isEmpty());
        EXPECT_TRUE (lines[6].isEmpty());
        EXPECT_FALSE (message.endsWithChar ('\n'));
        // The notice reads the same in both languages.
        EXPECT_EQ (lines[7], juce::StringArray::fromTokens (englishMessage, "\n", "")[7]);

        dismissAboutBox();
    }
}

TEST_F (AboutBox, IsAWindowOfItsOwnInFrontWithOneOkButton)
{
    clickLogo();
    auto* box = aboutWindow();
    ASSERT_TRUE (isOpen (box));

    EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::NoIcon);
    EXPECT_EQ (buttonsOf (*box), (std::vector<DialogButton> { { 1, "  OK  " } }));
    EXPECT_EQ (box->getParentComponent(), nullptr);
    EXPECT_TRUE (box->isOnDesktop());
    EXPECT_TRUE (box->isAlwaysOnTop());
    EXPECT_EQ (updateWindow(), nullptr);

    // Nothing is modal in JUCE's sense, which would keep the host from deleting
    // the editor when it closes the window.
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

TEST_F (AboutBox, TheWindowTakesNoInputUntilTheBoxEnds)
{
    const editor_test::HostEventRecorder recorder (processor);
    clickLogo();
    auto* box = aboutWindow();
    ASSERT_TRUE (isOpen (box));

    // No second box, no switch, no knob.
    clickLogo();
    editor_test::Mouse (*editor).click (editor_test::enableSwitchCentre);
    editor_test::Mouse (*editor).doubleClick (editor_test::knobCentre);
    settle();
    EXPECT_EQ (aboutWindow(), box);
    EXPECT_TRUE (recorder.events().empty());

    dismissAboutBox();
    editor_test::Mouse (*editor).click (editor_test::enableSwitchCentre);
    EXPECT_FALSE (recorder.events().empty());
}

TEST_F (AboutBox, EveryWayOfEndingItHidesItAndKeepsTheWindow)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::AlertWindow&)> end;
    };

    const Case cases[] = {
        { "OK button", [] (juce::AlertWindow& box) { clickButton (box, 1); } },
        // Return presses the only button; Escape and the close request end without one.
        { "Return", [] (juce::AlertWindow& box) { press (box, juce::KeyPress (juce::KeyPress::returnKey)); } },
        { "Escape", [] (juce::AlertWindow& box) { press (box, juce::KeyPress (juce::KeyPress::escapeKey)); } },
        { "close request", [] (juce::AlertWindow& box) { requestClose (box); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        clickLogo();
        auto* box = aboutWindow();
        ASSERT_TRUE (isOpen (box));

        c.end (*box);

        ASSERT_TRUE (pumpUntil ([&] { return ! box->isVisible(); }));
        EXPECT_EQ (aboutWindow(), box);
        EXPECT_TRUE (editor->isEnabled());
    }
}

TEST_F (AboutBox, NextBoxReplacesAndDeletesTheHiddenOne)
{
    clickLogo();
    const juce::Component::SafePointer<juce::AlertWindow> first (aboutWindow());
    dismissAboutBox();
    ASSERT_NE (first, nullptr);

    clickLogo();

    EXPECT_EQ (first, nullptr);
    EXPECT_TRUE (isOpen (aboutWindow()));
    EXPECT_EQ (alertWindowsOnDesktop(), 1);
}

TEST_F (AboutBox, TheEditorMayCloseWhileItShows)
{
    clickLogo();
    const juce::Component::SafePointer<juce::AlertWindow> box (aboutWindow());
    ASSERT_TRUE (isOpen (box));

    // The box goes with the editor; the fixture's teardown dispatches what is
    // left in the queue and checks that no window and no modal state remain.
    editor.reset();
    EXPECT_EQ (box, nullptr);
}
