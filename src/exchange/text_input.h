// Bytes of an exchange file as UTF-8 text.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The position of the first of the bytes `Cs` at or after `from`, or npos. Sixteen bytes at a
// time where the processor compares them so: lines and runs between escapes are short, and a
// call of memchr for each costs more than the search.
template <char... Cs>
inline std::size_t FindFirst(std::string_view text, std::size_t from)
{
    const char *const begin = text.data();
    const char *p = begin + std::min(from, text.size());
    const char *const end = begin + text.size();
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i hit = _mm_setzero_si128();
        ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, _mm_set1_epi8(Cs)))), ...);
        if (const int mask = _mm_movemask_epi8(hit)) {
            return static_cast<std::size_t>(p - begin) + static_cast<std::size_t>(__builtin_ctz(mask));
        }
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        if (((*p == Cs) || ...)) {
            return static_cast<std::size_t>(p - begin);
        }
    }
    return std::string_view::npos;
}

}  // namespace tessary::exchange
