#include "JuceText.h"

#include <juce_core/juce_core.h>

#include <cmath>

bool JuceText::readsAsNoFiniteNumber (const char* utf8) noexcept
{
    // The number JUCE's parameters take from a text, before any range.
    return ! std::isfinite (juce::String::fromUTF8 (utf8).getFloatValue());
}
