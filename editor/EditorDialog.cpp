#include "EditorDialog.h"

EditorDialog::EditorDialog (const juce::String& title, const juce::String& message,
                            juce::MessageBoxIconType icon, Completion completionToUse)
    : juce::AlertWindow (title, message, icon, nullptr),
      completion (std::move (completionToUse))
{
    jassert (completion != nullptr);
}

void EditorDialog::addChoice (const juce::String& text, int result)
{
    addButton (text, result, juce::KeyPress(), juce::KeyPress());

    // The window's own buttons end its modal state, which this window never
    // enters; they end the dialog instead.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getCommandID() == result)
                button->onClick = [this, result] { finish (result); };
}

void EditorDialog::show()
{
    // Not modal, so nothing else keeps it from falling behind the host's window.
    setAlwaysOnTop (true);
    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
}

bool EditorDialog::keyPressed (const juce::KeyPress& key)
{
    // Escape ends the dialog with 0, as it ends JUCE's modal alert windows.
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        finish (0);
        return true;
    }

    return juce::AlertWindow::keyPressed (key);
}

void EditorDialog::userTriedToCloseWindow()
{
    finish (0);
}

void EditorDialog::finish (int result)
{
    if (! isVisible())
        return;

    setVisible (false);

    // A copy: the completion may replace this dialog with another.
    const auto done = completion;
    done (result);
}
