// Text conversions at the file boundary. The table holds UTF-8; older files hold Windows-1252
// bytes, and UTF-16 may appear in wide-text values.
#pragma once

#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessary::file {

// True when none of the 64 bytes at `block` is beyond ASCII. The bytes are folded together
// before one test, so there is no branch per byte.
inline bool IsAsciiBlock64(const unsigned char *block)
{
#if defined(__SSE2__)
    const auto *b = reinterpret_cast<const __m128i *>(block);
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(b), _mm_loadu_si128(b + 1)),
                                     _mm_or_si128(_mm_loadu_si128(b + 2), _mm_loadu_si128(b + 3)));
    return _mm_movemask_epi8(any) == 0;
#else
    unsigned char any = 0;
    for (int k = 0; k < 64; ++k) {
        any |= block[k];
    }
    return any < 0x80;
#endif
}

// True when every byte is below 0x80.
bool IsAscii(std::string_view text);
// Copies `text` to `to` and answers as IsAscii: the bytes are read once for both.
bool CopyIsAscii(char *to, std::string_view text);
// True when the bytes are UTF-8 as they stand: no ill-formed sequence in them.
bool IsWellFormedUtf8(std::string_view text);
// Windows-1252 bytes as UTF-8. The five bytes that code page leaves undefined become U+FFFD.
std::string Windows1252ToUtf8(std::string_view bytes);
// The same; plain ASCII comes back as the very string given, without a copy.
std::string Windows1252ToUtf8(std::string &&bytes);
// The text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);
// The same; well-formed text comes back as the very string given, without a copy.
std::string SanitizeUtf8(std::string &&bytes);
// UTF-16 (little-endian code units as bytes) as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);

}  // namespace tessary::file
