#include "StateBlobReader.h"

#include "Utf8.h"

#include <algorithm>

namespace
{
    // The header that copyXmlToBinary writes in front of the XML text.
    constexpr juce::uint32 stateMagic = 0x21324356;
    constexpr int stateHeaderSize = 8;

    // Beyond any state of ours, and a bound on the XML parser's recursion.
    constexpr int maxOpeningTags = 256;

    // Whether the text after an '&' is one of XML's five entities or a character
    // reference to a character.
    bool startsWithReference (std::string_view afterAmpersand)
    {
        for (const std::string_view entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (afterAmpersand.substr (0, entity.size()) == entity)
                return true;

        if (afterAmpersand.substr (0, 1) != "#")
            return false;

        const auto hex = afterAmpersand.substr (1, 1) == "x";
        const auto digits = afterAmpersand.substr (hex ? 2 : 1);
        const auto end = digits.find (';');

        if (end == std::string_view::npos || end == 0 || end > (hex ? 6u : 7u))
            return false;

        juce::uint32 codePoint = 0;

        for (const auto c : digits.substr (0, end))
        {
            const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (c))
                                   : (c >= '0' && c <= '9' ? c - '0' : -1);

            if (digit < 0)
                return false;

            codePoint = codePoint * (hex ? 16u : 10u) + static_cast<juce::uint32> (digit);
        }

        return codePoint != 0 && Utf8::isUnicodeScalar (codePoint);
    }

    // JUCE's XML parser is not safe on every text a host may hand over; none of
    // what this refuses is needed by a state of ours:
    // - text that is not well-formed UTF-8: JUCE sizes string copies by decoded
    //   characters and steps over a character by its first byte alone, so
    //   overlong forms and cut sequences make it write and read past buffers;
    // - an '&' that starts no entity or character reference: the parser runs
    //   past the text on a cut-off hexadecimal reference, and parses an unknown
    //   name again as markup, without end when a DTD entity refers to itself;
    // - a processing instruction other than the leading declaration: inside an
    //   element and followed by text, one sends the parser round forever;
    // - deep nesting: the parser recurses once per level, so a long enough text
    //   exhausts the thread's stack. Every element starts at a '<' not followed
    //   by '/', so counting those bounds the depth.
    bool isSafeToParse (std::string_view text)
    {
        if (! Utf8::isWellFormed (text))
            return false;

        auto afterDeclaration = text;

        if (text.substr (0, 2) == "<?")
        {
            const auto declarationEnd = text.find ("?>", 2);

            if (declarationEnd == std::string_view::npos)
                return false;

            afterDeclaration.remove_prefix (declarationEnd + 2);
        }

        if (afterDeclaration.find ("<?") != std::string_view::npos)
            return false;

        auto openingTags = 0;

        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == '&' && ! startsWithReference (text.substr (i + 1)))
                return false;

            if (text[i] == '<' && text.substr (i + 1, 1) != "/" && ++openingTags > maxOpeningTags)
                return false;
        }

        return true;
    }

    // JUCE reads a number's exponent into an int without a bound, so a long run
    // of exponent digits overflows it (undefined, and in practice a wrong value).
    // Nine digits already give infinity or zero for any number of fewer than a
    // billion digits, so a longer run is cut to nine nines. Where JUCE would not
    // read an exponent, changing the digits makes no difference.
    juce::String withBoundedExponent (const juce::String& number)
    {
        constexpr auto maxExponentDigits = 9;
        auto character = number.getCharPointer().findEndOfWhitespace();

        if (*character == '-' || *character == '+')
            ++character;

        while (character.isDigit() || *character == '.')
            ++character;

        if (*character != 'e' && *character != 'E')
            return number;

        ++character;

        if (*character == '-' || *character == '+')
            ++character;

        while (*character == '0')
            ++character;

        const auto digits = character;
        auto numDigits = 0;

        for (; character.isDigit(); ++character)
            ++numDigits;

        if (numDigits <= maxExponentDigits)
            return number;

        return juce::String (number.getCharPointer(), digits) + juce::String::repeatedString ("9", maxExponentDigits)
               + juce::String (character);
    }

    // The XML text of a state blob: up to the length field or a zero byte,
    // whichever comes first. A blob shorter than its length field promises was cut
    // short on its way (a truncated file, a host's partial copy): whatever text it
    // still has is not the state that was saved, so it is not read at all. Bytes
    // after the text are hosts' padding and stay unread.
    std::string_view stateText (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= stateHeaderSize || juce::ByteOrder::littleEndianInt (data) != stateMagic)
            return {};

        const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));

        if (length <= 0 || length > sizeInBytes - stateHeaderSize)
            return {};

        const auto* text = static_cast<const char*> (data) + stateHeaderSize;
        const auto* end = text + length;
        return { text, static_cast<size_t> (std::find (text, end, '\0') - text) };
    }
}

std::unique_ptr<juce::XmlElement> StateBlobReader::parse (const void* data, int sizeInBytes)
{
    const auto text = stateText (data, sizeInBytes);

    if (text.empty() || ! isSafeToParse (text))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
}

double StateBlobReader::numberAttribute (const juce::XmlElement& state, const char* name, double fallback)
{
    if (! state.hasAttribute (name))
        return fallback;

    return withBoundedExponent (state.getStringAttribute (name)).getDoubleValue();
}
