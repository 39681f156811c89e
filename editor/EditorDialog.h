/*
    The About box and the update dialog: an alert window that stays in front of
    the plug-in window and reports how it ended to its owner at once, without
    JUCE's modal state. JUCE's VST wrapper will not delete an editor while any
    component is modal; it would keep our windows alive after the host closed
    and destroyed the window they live in.
*/

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class EditorDialog : public juce::AlertWindow
{
public:
    /** Called once each time the dialog ends, after it is hidden: with a button's
        result, or 0 for Escape or a request to close the window. */
    using Completion = std::function<void (int result)>;

    EditorDialog (const juce::String& title, const juce::String& message,
                  juce::MessageBoxIconType icon, Completion completionToUse);

    /** A button that ends the dialog with this result; no shortcut key. */
    void addChoice (const juce::String& text, int result);

    /** Shows the dialog in front of other windows, with the keyboard focus. */
    void show();

    bool keyPressed (const juce::KeyPress& key) override;
    void userTriedToCloseWindow() override;

private:
    void finish (int result);

    Completion completion;
};
