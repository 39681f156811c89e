/*
    Shared pieces of the About box and update dialog tests: an editor on the
    desktop with a chosen display language and a browser that only records,
    and ways to read and answer the real alert windows it opens.
*/

#pragma once

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dialog_test
{
    /** Dispatches messages until the condition holds or the time is up; says whether it holds. */
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 2000);

    /** Dispatches what is due now, such as a click that a key press posted. */
    void settle();

    /** The message an alert window shows (JUCE keeps it only in the window's description). */
    juce::String messageOf (const juce::AlertWindow& window);

    struct DialogButton
    {
        int returnValue;
        juce::String text;

        bool operator== (const DialogButton& other) const { return returnValue == other.returnValue && text == other.text; }
    };

    std::ostream& operator<< (std::ostream& stream, const DialogButton& button);

    /** The window's buttons, by return value. */
    std::vector<DialogButton> buttonsOf (juce::AlertWindow& window);

    /** Clicks the button with this return value through the window's peer, as a user would. */
    void clickButton (juce::AlertWindow& window, int returnValue);

    /** A key press arriving through the window's peer, as from the keyboard. */
    void press (juce::AlertWindow& window, const juce::KeyPress& key);

    /** The window manager's close request (the title bar's close button). */
    void requestClose (juce::AlertWindow& window);

    /** The alert windows on the desktop, shown or hidden. */
    int alertWindowsOnDesktop();

    struct EditorWithDialogs : ::testing::Test
    {
        SarnithAudioProcessor processor;
        std::unique_ptr<SarnithAudioProcessorEditor> editor = std::make_unique<SarnithAudioProcessorEditor> (processor);
        std::shared_ptr<std::vector<juce::URL>> pagesOpened = std::make_shared<std::vector<juce::URL>>();

        void SetUp() override;
        void TearDown() override;

        void useDisplayLanguage (const juce::String& language);
        void setUpdateAvailable();
        void clickLogo();
        void clickNotice();

        juce::AlertWindow* aboutWindow();
        juce::AlertWindow* updateWindow();

        /** Ends the showing About box with Escape and waits until it is hidden. */
        void dismissAboutBox();
    };

    bool isOpen (const juce::AlertWindow* window);
}
