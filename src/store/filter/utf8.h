// Character reading for the filter language and the LIKE mask. A character is one code point of a
// well-formed UTF-8 sequence; any other byte is a character of its own, so no input is rejected
// and every byte belongs to exactly one character.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessary::store::filter {

// A byte that starts no well-formed sequence reads as kLoneByteBase + byte: a lone low surrogate,
// which no well-formed sequence yields, so it equals only the same lone byte.
inline constexpr char32_t kLoneByteBase = 0xDC00;

// Reads the character at text[pos] (pos < text.size()) into `cp`; returns its length in bytes,
// 1 to 4. Overlong forms, surrogates and values past U+10FFFF are lone bytes.
inline std::size_t DecodeChar(std::string_view text, std::size_t pos, char32_t &cp)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data()) + pos;
    const std::size_t left = text.size() - pos;
    const unsigned char b0 = s[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        lo = b0 == 0xE0 ? 0xA0 : 0x80;
        hi = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        lo = b0 == 0xF0 ? 0x90 : 0x80;
        hi = b0 == 0xF4 ? 0x8F : 0xBF;
    }
    if (len == 0 || left < len || s[1] < lo || s[1] > hi) {
        cp = kLoneByteBase + b0;
        return 1;
    }
    char32_t value = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        if (k > 1 && (s[k] & 0xC0) != 0x80) {
            cp = kLoneByteBase + b0;
            return 1;
        }
        value = (value << 6) | (s[k] & 0x3F);
    }
    cp = value;
    return len;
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
