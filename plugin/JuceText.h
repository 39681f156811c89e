/*
    How JUCE's parameters read a host's text, asked before the text reaches
    them: what they store, the audio thread may hear at once.
*/

#pragma once

class JuceText
{
public:
    /** True when JUCE reads the well-formed UTF-8 text as no finite number
        ("nan", "inf"). */
    static bool readsAsNoFiniteNumber (const char* utf8) noexcept;
};
