/*
 * Picks the update dialog's title, message and two button labels for a dialog language: Japanese
 * has its own texts, any other language gets English, and both titles carry the plug-in's name.
 */
#include "UpdateDialogTexts.h"

namespace
{
    // Decodes the literal's bytes as UTF-8, so the Japanese texts do not depend on the narrow
    // character encoding.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    juce::String productName() { return JucePlugin_Name; }
}

UpdateDialogTexts UpdateDialogTexts::in (DialogLanguage language)
{
    // Both messages end with one ordinary blank.
    if (language == DialogLanguage::japanese)
        return { utf8 ("新しいバージョンの") + productName() + utf8 ("がリリースされています"),
                 utf8 ("Webサイトから新しいバージョンを入手しますか？ "),
                 utf8 ("はい"),
                 utf8 ("いいえ") };

    return { "New " + productName() + " is released",
             "Do you want to get the new version ? ",
             "Yes, open the webpage",
             "No, check later" };
}
