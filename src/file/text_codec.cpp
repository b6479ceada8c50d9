/*
 * Converts text from data files into UTF-8. Windows-1252 bytes go through a table of the 0x80–0x9F
 * code points built once from ICU. UTF-16LE code units are paired into surrogates. Ill-formed
 * UTF-8 sequences are replaced by U+FFFD. Each conversion first runs an ASCII or well-formedness
 * scan, vectorized with SSE2 where available, and returns the input as it stands when the scan
 * passes. AppendUtf8 is the shared encoder for single code points.
 */
#include "file/text_codec.h"

#include "store/utf8.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace tessary::file {

namespace {

constexpr UChar32 kReplacement = 0xFFFD;

// U8_APPEND flags code points it cannot encode, such as surrogates or values beyond U+10FFFF;
// those are written as U+FFFD instead.
void AppendUtf8(std::string &out, UChar32 c)
{
    char buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, U8_MAX_LENGTH, c, error);
    if (error) {
        length = 0;
        U8_APPEND_UNSAFE(buffer, length, kReplacement);
    }
    out.append(buffer, static_cast<std::size_t>(length));
}

// The code points of the bytes 0x80 to 0x9F, from ICU's Windows-1252 converter; 0 for a byte the
// code page leaves undefined. The other bytes are their own code points.
struct HighTable
{
    UChar32 points[32] = {};
};

const HighTable &Windows1252High()
{
    // Built on the first call under the language's thread-safe static initialization. If the
    // converter cannot be opened, every entry stays 0, so all of 0x80–0x9F then decode to U+FFFD.
    static const HighTable table = [] {
        HighTable t;
        UErrorCode status = U_ZERO_ERROR;
        UConverter *converter = ucnv_open("windows-1252", &status);
        if (U_FAILURE(status)) {
            return t;
        }
        // With the stop callback, an unmappable byte sets a failure status instead of being
        // substituted, so its entry stays 0.
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        for (int i = 0; i < 32; ++i) {
            char byte = static_cast<char>(0x80 + i);
            UChar out[4];
            status = U_ZERO_ERROR;
            // Resetting before each byte keeps state left by a previous failed conversion out of
            // the next one.
            ucnv_reset(converter);
            std::int32_t n = ucnv_toUChars(converter, out, 4, &byte, 1, &status);
            // ICU maps the undefined bytes to C1 controls; they never stood for a character.
            if (U_SUCCESS(status) && n == 1 && !(out[0] >= 0x80 && out[0] <= 0x9F)) {
                t.points[i] = out[0];
            }
        }
        ucnv_close(converter);
        return t;
    }();
    return table;
}

}  // namespace

bool IsAscii(std::string_view text)
{
    // Most texts are short (names, addresses): their ends are read as two words that may
    // overlap, without a loop; notes run to kilobytes and go 64 bytes at a time.
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    constexpr std::uint64_t kHigh = 0x8080808080808080;
    if (n < 4) {
        unsigned char any = 0;
        for (std::size_t i = 0; i < n; ++i) {
            any |= s[i];
        }
        return any < 0x80;
    }
    // Two overlapping words cover every byte: for n = 6 they span bytes 0–3 and 2–5.
    if (n < 8) {
        std::uint32_t first;
        std::uint32_t last;
        std::memcpy(&first, s, 4);
        std::memcpy(&last, s + n - 4, 4);
        return ((first | last) & static_cast<std::uint32_t>(kHigh)) == 0;
    }
    if (n < 16) {
        std::uint64_t first;
        std::uint64_t last;
        std::memcpy(&first, s, 8);
        std::memcpy(&last, s + n - 8, 8);
        return ((first | last) & kHigh) == 0;
    }
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        if (!IsAsciiBlock64(s + i)) {
            return false;
        }
    }
#if defined(__SSE2__)
    // Seeding with the last 16 bytes covers a tail shorter than 16. For n = 100 the block covers
    // bytes 0–63, the loop covers 64–95 and the seed covers 84–99.
    __m128i any = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + n - 16));
    for (; i + 16 <= n; i += 16) {
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i)));
    }
    return _mm_movemask_epi8(any) == 0;
#else
    std::uint64_t any = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s + i, 8);
        any |= word;
    }
    std::uint64_t last;
    std::memcpy(&last, s + n - 8, 8);
    return ((any | last) & kHigh) == 0;
#endif
}

// `to` must have room for text.size() bytes. Whole 16-byte chunks are copied and tested together,
// and the remainder is handled byte by byte.
bool CopyIsAscii(char *to, std::string_view text)
{
    const char *s = text.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    __m128i any = _mm_setzero_si128();
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), bytes);
        any = _mm_or_si128(any, bytes);
    }
    bool ascii = _mm_movemask_epi8(any) == 0;
#else
    bool ascii = true;
#endif
    unsigned char rest = 0;
    for (; i < text.size(); ++i) {
        to[i] = s[i];
        rest |= static_cast<unsigned char>(s[i]);
    }
    return ascii && rest < 0x80;
}

bool IsWellFormedUtf8(std::string_view text)
{
    const auto *s = reinterpret_cast<const std::uint8_t *>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
#if defined(__SSE2__)
        // Runs of ASCII, common even in text with accents, are passed sixteen bytes at a time.
        if (i + 16 <= text.size() &&
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i))) == 0) {
            i += 16;
            continue;
        }
#endif
        // A chunk holding a non-ASCII byte, or fewer than 16 remaining bytes, falls back to
        // decoding one character.
        const store::TUtf8Char c = store::DecodeUtf8(text, i);
        if (!c.wellFormed) {
            return false;
        }
        i += c.length;
    }
    return true;
}

std::string Windows1252ToUtf8(std::string_view bytes)
{
    if (IsAscii(bytes)) {
        return std::string(bytes);
    }
    const HighTable &high = Windows1252High();
    std::string out;
    // Twice the input length covers bytes 0xA0–0xFF, each of which becomes two UTF-8 bytes.
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0xA0) {
            UChar32 point = high.points[c - 0x80];
            AppendUtf8(out, point != 0 ? point : kReplacement);
        } else {
            // Bytes from 0xA0 up equal their code points: 0xE9 becomes U+00E9, written as C3 A9.
            AppendUtf8(out, c);
        }
    }
    return out;
}

std::string Windows1252ToUtf8(std::string &&bytes)
{
    // ASCII text is moved out unchanged; otherwise the view overload builds a new string.
    return IsAscii(bytes) ? std::move(bytes) : Windows1252ToUtf8(std::string_view(bytes));
}

std::string SanitizeUtf8(std::string &&bytes)
{
    return IsWellFormedUtf8(bytes) ? std::move(bytes) : SanitizeUtf8(std::string_view(bytes));
}

std::string SanitizeUtf8(std::string_view bytes)
{
    if (IsAscii(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const store::TUtf8Char c = store::DecodeUtf8(bytes, i);
        if (c.wellFormed) {
            out.append(bytes.substr(i, c.length));
        } else {
            out.append("\xEF\xBF\xBD");  // one U+FFFD for each maximal subpart
        }
        // On ill-formed input the step is the length DecodeUtf8 reports for the bad run, so each
        // run yields a single U+FFFD.
        i += c.length;
    }
    return out;
}

std::string Utf16LeToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // A trailing odd byte is ignored.
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t k) {
        return static_cast<UChar>(static_cast<std::uint8_t>(bytes[2 * k]) |
                                  (static_cast<std::uint8_t>(bytes[2 * k + 1]) << 8));
    };
    std::size_t k = 0;
    while (k < units) {
        UChar lead = unit(k++);
        UChar32 c = lead;
        // A lead followed by a trail combines: D83D then DE00 gives U+1F600. An unpaired lead
        // leaves the next unit unconsumed, so that unit is decoded on its own.
        if (U16_IS_LEAD(lead) && k < units && U16_IS_TRAIL(unit(k))) {
            c = U16_GET_SUPPLEMENTARY(lead, unit(k));
            ++k;
        } else if (U16_IS_SURROGATE(lead)) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

}  // namespace tessary::file
