// Bytes of an exchange file as UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace tessary::exchange {

// A file's bytes as UTF-8: a UTF-8 byte-order mark is dropped; UTF-16 with its byte-order mark
// is converted; other bytes stay as they are (each reader decides about bytes that are not
// UTF-8).
std::string WithoutByteOrderMark(std::string bytes);

// Text in a named character set as UTF-8. Without a name, or with one that is not known, bytes
// that are UTF-8 stay as they are and others are read as Windows-1252 (ISO-8859-1 is read as
// Windows-1252 too, as mail programs do).
std::string CharsetToUtf8(std::string_view bytes, std::string_view charset = {});

// Quoted-printable ("=C3=A9", "=0D=0A") as the bytes it stands for; an "=" that does not start
// a pair of hexadecimal digits is kept.
std::string DecodeQuotedPrintable(std::string_view text);

// The position of the first byte at or after `from` that is one of `set`, or npos. A plain loop:
// the library's find_first_of looks the set up once per byte, which the long notes feel.
inline std::size_t FindAny(std::string_view text, std::size_t from, std::string_view set)
{
    bool in[256] = {};
    for (char c : set) {
        in[static_cast<unsigned char>(c)] = true;
    }
    for (std::size_t i = from; i < text.size(); ++i) {
        if (in[static_cast<unsigned char>(text[i])]) {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace tessary::exchange
