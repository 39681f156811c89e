/*
    The texts of the dialog that offers a newer version, in the dialog language.
*/

#pragma once

#include "DialogLanguage.h"

#include <juce_core/juce_core.h>

struct UpdateDialogTexts
{
    static UpdateDialogTexts in (DialogLanguage language);

    juce::String title;
    juce::String message;
    /** Opens the maker's home page. */
    juce::String yesButton;
    /** Goes on to the About box. */
    juce::String noButton;
};
