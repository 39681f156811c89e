/*
    Well-formed UTF-8, the one check that text from a host (a parameter's text,
    a saved state) passes before JUCE's decoder, which trusts its input, sees it.
    Plain C++, so that the VST boundary shares it.
*/

#pragma once

#include <cstdint>
#include <string_view>

struct Utf8
{
    /** UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing
        above U+10FFFF and no sequence cut short. */
    static bool isWellFormed (std::string_view text);

    /** A code point UTF-8 may encode: at most U+10FFFF and no surrogate. */
    static bool isUnicodeScalar (std::uint32_t codePoint);
};
