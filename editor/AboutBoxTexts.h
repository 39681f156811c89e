/*
    The About box's title and its eight-line message (version, credits and
    copyright notice) in the dialog language.
*/

#pragma once

#include "DialogLanguage.h"

#include <juce_core/juce_core.h>

struct AboutBoxTexts
{
    static AboutBoxTexts in (DialogLanguage language);

    juce::String title;
    juce::String message;
};
