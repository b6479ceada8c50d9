// Character reading for the filter language and the LIKE mask, through the table's one UTF-8
// reader (store/utf8.h). A character is one code point of a well-formed UTF-8 sequence; any other
// byte is a character of its own, so no input is rejected and every byte belongs to exactly one
// character.
#pragma once

#include "store/utf8.h"

#include <cstddef>
#include <string_view>

namespace tessary::store::filter {

// A byte that starts no well-formed sequence reads as kLoneByteBase + byte: a lone low surrogate,
// which no well-formed sequence yields, so it equals only the same lone byte.
inline constexpr char32_t kLoneByteBase = 0xDC00;

// Reads the character at text[pos] (pos < text.size()) into `cp`; returns its length in bytes,
// 1 to 4. A byte of an ill-formed sequence is a lone byte (see DecodeUtf8).
inline std::size_t DecodeChar(std::string_view text, std::size_t pos, char32_t &cp)
{
    const TUtf8Char c = DecodeUtf8(text, pos);
    if (!c.wellFormed) {
        cp = kLoneByteBase + c.point;
        return 1;
    }
    cp = c.point;
    return c.length;
}

inline std::size_t CharLength(std::string_view text, std::size_t pos)
{
    char32_t cp;
    return DecodeChar(text, pos, cp);
}

// Number of characters in text.
inline std::size_t CharCount(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += CharLength(text, pos)) {
        ++count;
    }
    return count;
}

// Byte length of the first `count` characters (all of text when it has fewer).
inline std::size_t PrefixBytes(std::string_view text, std::size_t count)
{
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
        pos += CharLength(text, pos);
    }
    return pos;
}

// The upper-case form of the LIKE rules and of UPPER: only "a" to "z" change.
constexpr char32_t AsciiUpperChar(char32_t c)
{
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

}  // namespace tessary::store::filter
