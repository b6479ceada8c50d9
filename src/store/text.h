// Helpers for UTF-8 text: the table holds UTF-8 and counts characters as code points.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::store {

// Number of code points; a malformed byte counts as one character.
std::size_t Utf8Length(std::string_view text);
// Byte length of the first `count` code points (the whole text when it has fewer).
std::size_t Utf8PrefixBytes(std::string_view text, std::size_t count);

// The first `count` code points.
inline std::string Utf8Left(std::string_view text, std::size_t count)
{
    return std::string(text.substr(0, Utf8PrefixBytes(text, count)));
}

// Text up to (not including) the first zero byte.
std::string_view UpToZero(std::string_view text);
// ASCII-only case conversions: "a".."z" <-> "A".."Z", every other byte unchanged.
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b);

}  // namespace tessary::store
