/*
    The UTF-8 check that host text passes before JUCE decodes it: every edge of
    RFC 3629's table, on both sides, and sequences cut short or broken.
*/

#include "Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>

TEST (Utf8, AcceptsExactlyTheWellFormedSequences)
{
    const std::pair<std::string, bool> cases[] {
        { "", true },
        { "0.5 dB", true },
        { std::string ("a\0b", 3), true },
        { "\x7f", true },
        // Two bytes: U+0080..U+07FF; 0xc0 and 0xc1 could only start overlong forms.
        { "\xc2\x80", true },
        { "\xdf\xbf", true },
        { "\xc0\x80", false },
        { "\xc1\xbf", false },
        // Three bytes: U+0800..U+FFFF without the surrogates U+D800..U+DFFF.
        { "\xe0\xa0\x80", true },
        { "\xe0\x9f\xbf", false },
        { "\xed\x9f\xbf", true },
        { "\xed\xa0\x80", false },
        { "\xed\xbf\xbf", false },
        { "\xee\x80\x80", true },
        { "\xef\xbf\xbf", true },
        // Four bytes: U+10000..U+10FFFF; 0xf5 and above could only start more.
        { "\xf0\x90\x80\x80", true },
        { "\xf0\x8f\xbf\xbf", false },
        { "\xf4\x8f\xbf\xbf", true },
        { "\xf4\x90\x80\x80", false },
        { "\xf5\x80\x80\x80", false },
        { "\xf8\x88\x80\x80\x80", false },
        { "\xfe", false },
        { "\xff", false },
        // Continuation bytes only after a lead, and as many as the lead says.
        { "\x80", false },
        { "a\xbf", false },
        { "\xc3", false },
        { "\xe2\x82", false },
        { "\xf0\x9f\x8e", false },
        { "\xc3"
          "a",
          false },
        { "\xe2\x82"
          "a",
          false },
        { std::string ("\xc3\0", 2), false },
        { "\xc3\xa9\xc3", false },
        { "\xc3\xa9\x80", false },
        { "0.5\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", true },
    };

    for (const auto& [text, wellFormed] : cases)
    {
        std::ostringstream shown;
        for (const auto c : text)
            shown << std::hex << static_cast<int> (static_cast<unsigned char> (c)) << ' ';

        EXPECT_EQ (Utf8::isWellFormed (text), wellFormed) << shown.str();
    }
}

TEST (Utf8, UnicodeScalarsStopAtTheSurrogatesAndU10FFFF)
{
    const std::pair<std::uint32_t, bool> cases[] {
        { 0, true },
        { 0xd7ff, true },
        { 0xd800, false },
        { 0xdfff, false },
        { 0xe000, true },
        { 0x10ffff, true },
        { 0x110000, false },
        { 0xffffffff, false },
    };

    for (const auto& [codePoint, scalar] : cases)
        EXPECT_EQ (Utf8::isUnicodeScalar (codePoint), scalar) << std::hex << codePoint;
}
