/*
 * Counts and cuts UTF-8 text by stepping Utf8CharBytes over it, cuts text at a zero byte, and maps
 * or compares case for ASCII letters only, leaving every other byte as it is.
 */
#include "store/text.h"

#include "store/utf8.h"

namespace tessary::store {

std::size_t Utf8Length(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += Utf8CharBytes(text, i)) {
        ++count;
    }
    return count;
}

std::size_t Utf8PrefixBytes(std::string_view text, std::size_t count)
{
    // Every code point takes at least one byte, so a count no smaller than the byte length covers
    // the whole text. For example "héllo" is 6 bytes, and a count of 2 gives 3 bytes: "h" and the
    // two bytes of "é".
    if (text.size() <= count) {
        return text.size();  // no more characters than bytes
    }
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n) {
        i += Utf8CharBytes(text, i);
    }
    return i;
}

std::string_view UpToZero(std::string_view text)
{
    const auto zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

std::string AsciiUpper(std::string_view text)
{
    std::string out(text);
    for (char &c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string AsciiLower(std::string_view text)
{
    std::string out(text);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool SameTextAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y) {
            return false;
        }
    }
    return true;
}

}  // namespace tessary::store
