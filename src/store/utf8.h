// The one reader of UTF-8 in the program: every count of characters, every check and every
// repair of UTF-8 text reads its characters through DecodeUtf8, so they all agree on what a
// character is and where an ill-formed sequence ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessary::store {

struct TUtf8Char
{
    char32_t point;        // the code point; for an ill-formed sequence, its first byte
    std::uint8_t length;   // bytes taken: the whole sequence, or its maximal subpart
    bool wellFormed;
};

// Reads the character at text[pos] (pos < text.size()). A well-formed sequence gives its code
// point. Anything else (a byte that starts no sequence, an overlong form, a surrogate, a value
// past U+10FFFF, a sequence cut short) is ill-formed: `length` is then the maximal subpart, the
// longest start of a well-formed sequence there (at least one byte), as U+FFFD replaces it.
inline TUtf8Char DecodeUtf8(std::string_view text, std::size_t pos)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data()) + pos;
    const std::size_t left = text.size() - pos;
    const unsigned char b0 = s[0];
    if (b0 < 0x80) {
        return {b0, 1, true};
    }
    std::size_t len = 0;
    unsigned char lo = 0x80;  // the range of the second byte
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        lo = b0 == 0xE0 ? 0xA0 : 0x80;  // no overlong form
        hi = b0 == 0xED ? 0x9F : 0xBF;  // no surrogate
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        lo = b0 == 0xF0 ? 0x90 : 0x80;  // no overlong form
        hi = b0 == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    }
    if (len == 0 || left < 2 || s[1] < lo || s[1] > hi) {
        return {b0, 1, false};
    }
    char32_t value = (b0 & (0x7F >> len)) << 6 | (s[1] & 0x3F);
    std::size_t k = 2;
    for (; k < len && k < left && (s[k] & 0xC0) == 0x80; ++k) {
        value = (value << 6) | (s[k] & 0x3F);
    }
    if (k < len) {
        return {b0, static_cast<std::uint8_t>(k), false};
    }
    return {value, static_cast<std::uint8_t>(len), true};
}

// Bytes of the character at text[pos] when every ill-formed byte counts as a character of its
// own: the way the table counts the characters of a text.
inline std::size_t Utf8CharBytes(std::string_view text, std::size_t pos)
{
    const TUtf8Char c = DecodeUtf8(text, pos);
    return c.wellFormed ? c.length : 1;
}

}  // namespace tessary::store
