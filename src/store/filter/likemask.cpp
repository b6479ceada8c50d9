#include "store/filter/likemask.h"

#include "store/errors.h"
#include "store/filter/utf8.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessary::store::filter {

// ---- Character sets ---------------------------------------------------------------------------

namespace {

// The characters that Windows-1252 holds at 0x80 to 0x9F, by byte; 0 where the byte is unused.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

char32_t TLikeMask::OrderKey(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return c;
    }
    for (char32_t b = 0; b < 32; ++b) {
        if (kCp1252High[b] != 0 && kCp1252High[b] == c) {
            return 0x80 + b;
        }
    }
    return 0x100 + c;
}

void TLikeMask::TCharSet::AddRange(char32_t low, char32_t high)
{
    const char32_t lowKey = OrderKey(low);
    const char32_t highKey = OrderKey(high);
    for (char32_t k = lowKey; k <= highKey && k < 128; ++k) {
        Ascii[k >> 6] |= std::uint64_t{1} << (k & 63);
    }
    if (highKey >= 128 && highKey >= lowKey) {
        Ranges.emplace_back(lowKey < 128 ? 128 : lowKey, highKey);
    }
}

bool TLikeMask::TCharSet::Contains(char32_t c) const
{
    if (c < 128) {
        return (Ascii[c >> 6] >> (c & 63)) & 1;
    }
    const char32_t key = OrderKey(c);
    for (const auto &[low, high] : Ranges) {
        if (key >= low && key <= high) {
            return true;
        }
    }
    return false;
}

// ---- Compiling --------------------------------------------------------------------------------

std::string TLikeMask::InvalidMaskMessage(std::string_view pattern, std::size_t position)
{
    return "'" + std::string(pattern) + "' is an invalid mask at (" + std::to_string(position) +
           ")";
}

class TLikeMask::TCompiler
{
public:
    TCompiler(TLikeMask &mask, std::string_view pattern)
        : m_mask(mask)
        , m_pattern(pattern)
    {}

    void Run()
    {
        while (m_pos < m_pattern.size()) {
            const char c = m_pattern[m_pos];
            if (c == '*') {
                m_skipTo = true;
                ++m_pos;
            } else if (c == '?') {
                if (!m_skipTo) {
                    Write(TElement{TKind::Any});
                }
                ++m_pos;
            } else if (c == '[') {
                ScanSet();
            } else {
                char32_t cp;
                const std::size_t length = DecodeChar(m_pattern, m_pos, cp);
                TElement e{TKind::Literal};
                e.Literal = AsciiUpperChar(cp);
                Write(e);
                m_pos += length;
            }
        }
        Write(TElement{TKind::End});
    }

private:
    // Faults are reported at the character being read: m_pos, a byte offset.
    [[noreturn]] void Invalid() const
    {
        const std::size_t position = CharCount(m_pattern.substr(0, m_pos)) + 1;
        throw EMaskException(InvalidMaskMessage(m_pattern, position));
    }

    void Write(TElement e)
    {
        if (m_skipTo && ++m_marked > kMaxMarked) {
            Invalid();
        }
        e.SkipTo = m_skipTo;
        m_mask.m_elements.push_back(e);
        m_skipTo = false;
    }

    // At "[": reads the set up to its "]" and leaves m_pos after it.
    void ScanSet()
    {
        TCharSet set;
        bool negate = false;
        bool haveLast = false;
        char32_t last = 0;
        ++m_pos;
        if (m_pos < m_pattern.size() && m_pattern[m_pos] == '!') {
            negate = true;
            ++m_pos;
        }
        while (m_pos < m_pattern.size() && m_pattern[m_pos] != ']') {
            char32_t cp;
            if (m_pattern[m_pos] == '-') {
                if (!haveLast) {
                    Invalid();
                }
                if (++m_pos >= m_pattern.size()) {
                    Invalid();
                }
                m_pos += DecodeChar(m_pattern, m_pos, cp);
                set.AddRange(last, AsciiUpperChar(cp));
            } else {
                m_pos += DecodeChar(m_pattern, m_pos, cp);
                last = AsciiUpperChar(cp);
                haveLast = true;
                set.AddRange(last, last);
            }
        }
        if (m_pos >= m_pattern.size() || set.Empty()) {
            Invalid();
        }
        TElement e{TKind::Set};
        e.Negate = negate;
        e.SetIndex = static_cast<std::uint32_t>(m_mask.m_sets.size());
        m_mask.m_sets.push_back(std::move(set));
        Write(e);  // a 31st marked element is reported at the "]"
        ++m_pos;
    }

    TLikeMask &m_mask;
    std::string_view m_pattern;
    std::size_t m_pos = 0;
    bool m_skipTo = false;
    int m_marked = 0;
};

TLikeMask::TLikeMask(std::string_view pattern)
{
    TCompiler(*this, pattern).Run();
}

// ---- Matching ---------------------------------------------------------------------------------

bool TLikeMask::InSet(const TElement &e, char32_t c) const
{
    return e.Negate != m_sets[e.SetIndex].Contains(AsciiUpperChar(c));
}

// Whether element `e` matches the character at `pos`; `length` receives its byte length.
bool TLikeMask::MatchAt(const TElement &e,
                        std::string_view value,
                        std::size_t pos,
                        std::size_t &length) const
{
    if (e.Kind == TKind::End) {
        length = 0;
        return pos == value.size();
    }
    if (pos >= value.size()) {
        return false;
    }
    char32_t c;
    length = DecodeChar(value, pos, c);
    switch (e.Kind) {
        case TKind::Literal:
            return AsciiUpperChar(c) == e.Literal;
        case TKind::Set:
            return InSet(e, c);
        default:
            return true;  // "?"
    }
}

namespace {

// A long text is read faster than memory delivers it unasked: ask for the bytes a little ahead.
inline void Prefetch(const char *at)
{
    constexpr std::size_t kAhead = 2048;
    // Only a hint: an address past the text is never read, so it is formed as a number.
    __builtin_prefetch(
        reinterpret_cast<const void *>(reinterpret_cast<std::uintptr_t>(at) + kAhead));
}

// The first position from `pos` on of the ASCII letter `lower` in either case; `n` when none.
// Setting bit 5 folds the case of a letter and maps no other byte onto a letter's lower case, so
// sixteen bytes are compared at a time (eight without SSE2).
std::size_t FindLetter(const char *s, std::size_t pos, std::size_t n, unsigned char lower)
{
#if defined(__SSE2__)
    {
        const __m128i fold = _mm_set1_epi8(0x20);
        const __m128i wanted = _mm_set1_epi8(static_cast<char>(lower));
        for (; pos + 16 <= n; pos += 16) {
            Prefetch(s + pos);
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + pos));
            const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(block, fold), wanted));
            if (found != 0) {
                return pos +
                       static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(found)));
            }
        }
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101;
        constexpr std::uint64_t kHighs = 0x8080808080808080;
        const std::uint64_t wanted = kOnes * lower;
        for (; pos + 8 <= n; pos += 8) {
            std::uint64_t word;
            std::memcpy(&word, s + pos, 8);
            const std::uint64_t x = (word | (kOnes * 0x20)) ^ wanted;  // 0 where found
            const std::uint64_t zero = (x - kOnes) & ~x & kHighs;      // lowest set byte is exact
            if (zero != 0) {
                return pos + static_cast<std::size_t>(std::countr_zero(zero) / 8);
            }
        }
    }
    while (pos < n && (static_cast<unsigned char>(s[pos]) | 0x20) != lower) {
        ++pos;
    }
    return pos;
}

// The byte `b` as it compares with an ASCII literal: letters with bit 5 set (see FindLetter).
constexpr unsigned char Folded(unsigned char literal)
{
    return literal >= 'A' && literal <= 'Z' ? literal | 0x20 : literal;
}

// 0x80 in exactly the bytes of `x` that are zero.
inline std::uint64_t ZeroBytes(std::uint64_t x)
{
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
    return ~(((x & kLow7) + kLow7) | x) & ~kLow7;
}

// The first position from `pos` on where the ASCII literal `first` stands directly before the ASCII
// literal `second` (both upper-case forms); `n` when nowhere. Sixteen places are tried at a time
// (eight without SSE2).
std::size_t FindPair(
    const char *s, std::size_t pos, std::size_t n, unsigned char first, unsigned char second)
{
    const unsigned char a = Folded(first);
    const unsigned char b = Folded(second);
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    const std::uint64_t foldA = a != first ? kOnes * 0x20 : 0;
    const std::uint64_t foldB = b != second ? kOnes * 0x20 : 0;
#if defined(__SSE2__)
    {
        const __m128i maskA = _mm_set1_epi8(a != first ? 0x20 : 0);
        const __m128i maskB = _mm_set1_epi8(b != second ? 0x20 : 0);
        const __m128i wantA = _mm_set1_epi8(static_cast<char>(a));
        const __m128i wantB = _mm_set1_epi8(static_cast<char>(b));
        for (; pos + 17 <= n; pos += 16) {
            Prefetch(s + pos);
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + pos));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + pos + 1));
            const int both =
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(here, maskA), wantA),
                                                _mm_cmpeq_epi8(_mm_or_si128(next, maskB), wantB)));
            if (both != 0) {
                return pos +
                       static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(both)));
            }
        }
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        for (; pos + 9 <= n; pos += 8) {
            std::uint64_t here, next;
            std::memcpy(&here, s + pos, 8);
            std::memcpy(&next, s + pos + 1, 8);
            const std::uint64_t both =
                ZeroBytes((here | foldA) ^ (kOnes * a)) & ZeroBytes((next | foldB) ^ (kOnes * b));
            if (both != 0) {
                return pos + static_cast<std::size_t>(std::countr_zero(both) / 8);
            }
        }
    }
    for (; pos + 1 < n; ++pos) {
        const auto x = static_cast<unsigned char>(s[pos]);
        const auto y = static_cast<unsigned char>(s[pos + 1]);
        if ((foldA ? x | 0x20 : x) == a && (foldB ? y | 0x20 : y) == b) {
            return pos;
        }
    }
    return n;
}

}  // namespace

// The nearest position from `pos` on where the marked element `e` can match; value.size() when
// there is none. When an unmarked ASCII literal follows an ASCII literal, the place must hold
// both: a place that holds only the first would fail at the second and resume one character on,
// which is where this search goes on anyway.
std::size_t TLikeMask::SkipTo(const TElement &e, std::string_view value, std::size_t pos) const
{
    const std::size_t n = value.size();
    const char *s = value.data();
    if (e.Kind == TKind::End) {
        return n;
    }
    if (e.Kind == TKind::Literal && e.Literal < 128) {
        // An ASCII byte is always a whole character, so a byte scan finds the same place.
        const auto upper = static_cast<unsigned char>(e.Literal);
        const TElement &next = (&e)[1];  // an End element closes every sequence
        if (next.Kind == TKind::Literal && !next.SkipTo && next.Literal < 128) {
            return FindPair(s, pos, n, upper, static_cast<unsigned char>(next.Literal));
        }
        if (upper >= 'A' && upper <= 'Z') {
            return FindLetter(s, pos, n, upper | 0x20);
        }
        const void *hit = pos < n ? std::memchr(s + pos, upper, n - pos) : nullptr;
        return hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - s) : n;
    }
    std::size_t length;
    while (pos < n && !MatchAt(e, value, pos, length)) {
        pos += CharLength(value, pos);
    }
    return pos;
}

bool TLikeMask::Matches(std::string_view value) const
{
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t pos = 0;
    std::size_t i = 0;
    std::size_t resumeElement = kNone;
    std::size_t resumePos = 0;
    for (;;) {
        const TElement &e = m_elements[i];
        if (e.SkipTo) {
            pos = SkipTo(e, value, pos);
            if (pos == value.size()) {
                // Nowhere left for this element; resuming an earlier one only starts this one's
                // search further on, so the pattern cannot match.
                return e.Kind == TKind::End;
            }
            resumeElement = i;
            resumePos = pos + CharLength(value, pos);
        }
        std::size_t length = 0;
        if (MatchAt(e, value, pos, length)) {
            if (e.Kind == TKind::End) {
                return true;
            }
            pos += length;
            ++i;
            continue;
        }
        if (resumeElement == kNone) {
            return false;
        }
        i = resumeElement;
        pos = resumePos;
        resumeElement = kNone;
    }
}

}  // namespace tessary::store::filter
