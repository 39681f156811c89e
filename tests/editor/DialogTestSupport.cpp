/*
 * Helpers for driving the editor's alert windows in tests. pumpUntil and settle run the message
 * loop; the click, key and close helpers reach a window the way the mouse, the keyboard or the
 * close box would; and the query helpers read a window's title, message, buttons and count on the
 * desktop. EditorWithDialogs shows the editor, sends the pages it opens into the fixture's list
 * and selects English. Its teardown deletes the editor, lets queued messages run, and then
 * requires that no alert window and no modal component remain.
 */
#include "DialogTestSupport.h"

#include <algorithm>
#include <ostream>

namespace juce
{
    // Declared here to reach JUCE's function that dispatches one message from the system queue.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace dialog_test
{
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds);

        // The condition is checked before the deadline, so a condition that is already true
        // returns at once, even with a zero timeout.
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return false;

            // When nothing was dispatched, sleep 1 ms rather than spin until the deadline.
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }

        return true;
    }

    void settle()
    {
        editor_test::runMessageLoopFor (100);
    }

    juce::String messageOf (const juce::AlertWindow& window)
    {
        // The window's description holds its title, then ". ", then the message; the prefix is
        // checked and then cut off.
        const auto description = window.getDescription();
        const auto prefix = window.getName() + ". ";
        EXPECT_TRUE (description.startsWith (prefix)) << description;
        return description.substring (prefix.length());
    }

    std::ostream& operator<< (std::ostream& stream, const DialogButton& button)
    {
        return stream << button.returnValue << " \"" << button.text << '"';
    }

    namespace
    {
        juce::TextButton* buttonReturning (juce::AlertWindow& window, int returnValue)
        {
            for (auto* child : window.getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                    if (button->getCommandID() == returnValue)
                        return button;

            return nullptr;
        }
    }

    std::vector<DialogButton> buttonsOf (juce::AlertWindow& window)
    {
        std::vector<DialogButton> buttons;

        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                buttons.push_back ({ button->getCommandID(), button->getButtonText() });

        // Sorting by return value makes comparisons independent of the order of the children.
        std::sort (buttons.begin(), buttons.end(), [] (auto& a, auto& b) { return a.returnValue < b.returnValue; });
        return buttons;
    }

    void clickButton (juce::AlertWindow& window, int returnValue)
    {
        auto* button = buttonReturning (window, returnValue);
        ASSERT_NE (button, nullptr) << "no button returns " << returnValue;

        // The button's centre, converted to the window's coordinates, where the mouse helper
        // clicks.
        const auto centre = window.getLocalPoint (button, button->getLocalBounds().getCentre());
        editor_test::Mouse (window).click (centre);
    }

    void press (juce::AlertWindow& window, const juce::KeyPress& key)
    {
        // The key goes to the window's peer as it would from the system, so the window must be on
        // the desktop.
        ASSERT_NE (window.getPeer(), nullptr);
        window.getPeer()->handleKeyPress (key);
    }

    void requestClose (juce::AlertWindow& window)
    {
        ASSERT_NE (window.getPeer(), nullptr);
        window.getPeer()->handleUserClosingWindow();
    }

    int alertWindowsOnDesktop()
    {
        auto& desktop = juce::Desktop::getInstance();
        int count = 0;

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)) != nullptr)
                ++count;

        return count;
    }

    bool isOpen (const juce::AlertWindow* window)
    {
        return window != nullptr && window->isShowing();
    }

    //==============================================================================
    void EditorWithDialogs::SetUp()
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (editor->isShowing());

        // The lambda holds its own copy of pagesOpened, so the pages the editor opens land in the
        // fixture's list.
        EditorTestAccess::setBrowser (*editor, [pages = pagesOpened] (const juce::URL& page) { pages->push_back (page); });
        useDisplayLanguage ("en-US");
    }

    void EditorWithDialogs::TearDown()
    {
        // The editor is deleted first and the loop runs afterwards, so deferred deletions happen
        // before the checks.
        editor.reset();
        settle();

        // Nothing may outlive the editor: no window, no modal state.
        EXPECT_EQ (alertWindowsOnDesktop(), 0);
        EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    }

    void EditorWithDialogs::useDisplayLanguage (const juce::String& language)
    {
        EditorTestAccess::setDisplayLanguage (*editor, language);
    }

    void EditorWithDialogs::setUpdateAvailable()
    {
        EditorTestAccess::updateCheckState (*editor).updateAvailable = true;
        // Runs one timer tick at once instead of waiting for the timer.
        editor->timerCallback();
        ASSERT_TRUE (editor_test::noticeOf (*editor).isVisible());
    }

    void EditorWithDialogs::clickLogo() { editor_test::Mouse (*editor).click (editor_test::logoCentre); }
    void EditorWithDialogs::clickNotice() { editor_test::Mouse (*editor).click (editor_test::noticeCentre); }

    juce::AlertWindow* EditorWithDialogs::aboutWindow() { return EditorTestAccess::aboutWindow (*editor); }
    juce::AlertWindow* EditorWithDialogs::updateWindow() { return EditorTestAccess::updateWindow (*editor); }

    void EditorWithDialogs::dismissAboutBox()
    {
        ASSERT_TRUE (isOpen (aboutWindow()));
        // Escape ends the box without pressing a button; the window stays, hidden, until the next
        // box replaces it.
        press (*aboutWindow(), juce::KeyPress (juce::KeyPress::escapeKey));
        ASSERT_TRUE (pumpUntil ([this] { return ! aboutWindow()->isVisible(); }));
    }
}
