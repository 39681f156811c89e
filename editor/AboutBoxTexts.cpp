#include "AboutBoxTexts.h"

namespace
{
    // Reads the bytes as UTF-8, which the non-ASCII texts below need.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // The plug-in's identity as the hosts see it.
    juce::String productName() { return JucePlugin_Name; }
    juce::String version() { return JucePlugin_VersionString; }

    // The same in both languages.
    juce::String copyrightNotice()
    {
        return utf8 ("© 2026 VELBO-AUDIO. Free software under the GNU GPL v3.");
    }

    juce::String englishCredits()
    {
        // The line feed ending the last credit line and the one added after the block together
        // make the empty seventh line.
        return juce::String ("Sound design : VELBO-AUDIO Sound Team\n")
               + "UI Design :  VELBO-AUDIO Design Team\n"
               + "Development : VELBO-AUDIO\n"
               + "Distribute : VELBO-AUDIO\n";
    }

    juce::String japaneseCredits()
    {
        return utf8 ("サウンドデザイン : ヴェルボオーディオ サウンドチーム\n")
               + utf8 ("UIデザイン : ヴェルボオーディオ デザインチーム\n")
               + utf8 ("開発 : VELBO-AUDIO（ヴェルボオーディオ）\n")
               + utf8 ("販売 : ヴェルボオーディオ\n");
    }
}

AboutBoxTexts AboutBoxTexts::in (DialogLanguage language)
{
    const auto japanese = language == DialogLanguage::japanese;

    // Eight lines, the second and the seventh empty; no line feed after the last.
    auto message = "Version:" + version() + "\n" + "\n"
                   + (japanese ? japaneseCredits() : englishCredits())
                   + "\n"
                   + copyrightNotice();

    // Japanese puts its phrase after the product name; English puts "About " before it.
    auto title = japanese ? productName() + utf8 ("について") : "About " + productName();

    return { std::move (title), std::move (message) };
}
