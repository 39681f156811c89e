/*
    Reads the XML element out of a saved state blob (JUCE's binary XML form) so
    that no blob a host hands over can harm it: JUCE's own parser and number
    reader are not safe on every text, so the text is checked before it is
    parsed and numbers are bounded before they are read.
*/

#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string_view>

class StateBlobReader
{
public:
    /** The blob's element, or none for a blob that is not in the form or not safe to parse. */
    static std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes);

    /** The attribute as a number, read as getDoubleAttribute reads it; fallback when it is missing. */
    static double numberAttribute (const juce::XmlElement& state, const char* name, double fallback);
};
