/*
 * Checks that a byte string is well-formed UTF-8. ASCII bytes advance by one. Any other lead byte
 * must announce one to three continuation bytes, each of the form 10xxxxxx. The decoded value must
 * then be at least the shortest value for its length and be a Unicode scalar.
 */
#include "Utf8.h"

namespace
{
    // 0 for a byte that cannot start a multi-byte character.
    int continuationBytesAfter (std::uint8_t lead)
    {
        if (lead >= 0xc2 && lead <= 0xdf)
            return 1;

        if (lead >= 0xe0 && lead <= 0xef)
            return 2;

        return lead >= 0xf0 && lead <= 0xf4 ? 3 : 0;
    }
}

bool Utf8::isUnicodeScalar (std::uint32_t codePoint)
{
    return codePoint <= 0x10ffff && (codePoint < 0xd800 || codePoint > 0xdfff);
}

bool Utf8::isWellFormed (std::string_view text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<std::uint8_t> (text[i]);
        const auto extra = static_cast<size_t> (continuationBytesAfter (lead));

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The lead needs `extra` more bytes after it, and `<=` rejects a sequence cut off by the
        // end. For example, a three-byte lead with only one byte after it gives 2 <= 2.
        if (extra == 0 || text.size() - i <= extra)
            return false;

        // Keeps the lead's payload bits: the mask is 0x1f for one extra byte, 0x0f for two and
        // 0x07 for three.
        std::uint32_t codePoint = lead & (0x3fu >> extra);

        for (size_t k = 1; k <= extra; ++k)
        {
            const auto next = static_cast<std::uint8_t> (text[i + k]);

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        const std::uint32_t shortest[] { 0, 0x80, 0x800, 0x10000 };

        // This check refuses overlong forms: E0 80 80 decodes to 0, which is below 0x800. A
        // four-byte lead of F4 that decodes above 0x10FFFF fails the scalar check instead.
        if (codePoint < shortest[extra] || ! isUnicodeScalar (codePoint))
            return false;

        i += extra + 1;
    }

    return true;
}
