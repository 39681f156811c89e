/*
    The language of the About box and the update dialog, taken from the user's
    display language.
*/

#pragma once

#include <juce_core/juce_core.h>

enum class DialogLanguage
{
    english,
    japanese
};

/** Japanese for a display language that begins with "ja" in exactly these two
    letters ("ja", "ja-JP"); English for anything else ("JA-JP", "en-US", ""). */
inline DialogLanguage dialogLanguageFor (const juce::String& displayLanguage)
{
    return displayLanguage.startsWith ("ja") ? DialogLanguage::japanese : DialogLanguage::english;
}
