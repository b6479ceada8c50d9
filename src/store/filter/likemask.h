// The LIKE pattern: compiled once into a sequence of elements, then matched against whole values.
//
// Pattern grammar (no escape character; "%" and "_" are ordinary characters):
//   "*"            marks the next element as one that any run of characters may precede; a run of
//                  "*" acts as one, and a "?" met while a "*" is pending is dropped
//   "?"            one character of any kind, line breaks included
//   "[" ["!"] ... "]"  a set of characters (negated with "!"); "x-y" adds every character from x to
//                  the upper-case form of y, nothing when y lies below x. Ranges follow the
//                  order of the stored text's code page, Windows-1252: a character it holds
//                  sorts by its byte there ("€" at 0x80 before "é"), any other after all of
//                  them, by code point
//   any other      a literal character, compared in upper-case form
// The sequence ends with an end-of-value element. Upper-case form changes only "a" to "z"; a
// multi-byte UTF-8 character is one character everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::store::filter {

class TLikeMask
{
public:
    // At most this many elements may be marked by a pending "*", the end element included.
    static constexpr int kMaxMarked = 30;

    // Compiles `pattern`. Throws EMaskException "'<pattern>' is an invalid mask at (<n>)", n being
    // the 1-based character position read when the fault was found (one past the end when the
    // pattern ended too early): a "-" with nothing before it in a set, a missing "]", an empty
    // set, or a 31st marked element.
    explicit TLikeMask(std::string_view pattern);

    // True when the pattern accounts for the whole value. Resumes only at the one most recently
    // remembered place, so the time stays within pattern length x value length.
    bool Matches(std::string_view value) const;

    // The message of an invalid mask; `position` is 1-based.
    static std::string InvalidMaskMessage(std::string_view pattern, std::size_t position);

    // Where a character stands in set ranges: its Windows-1252 byte when that code page holds
    // it, otherwise 0x100 + its code point.
    static char32_t OrderKey(char32_t c);

private:
    enum class TKind : std::uint8_t { Literal, Any, Set, End };

    struct TElement
    {
        TKind Kind = TKind::End;
        bool SkipTo = false;   // marked by a pending "*"
        bool Negate = false;   // for a set
        char32_t Literal = 0;  // upper-case form
        std::uint32_t SetIndex = 0;
    };

    // Upper-case characters; ASCII in a bitmap, the rest as ranges.
    struct TCharSet
    {
        std::uint64_t Ascii[2] = {0, 0};
        std::vector<std::pair<char32_t, char32_t>> Ranges;
        void AddRange(char32_t low, char32_t high);
        bool Contains(char32_t c) const;

        bool Empty() const { return Ascii[0] == 0 && Ascii[1] == 0 && Ranges.empty(); }
    };

    class TCompiler;

    std::size_t SkipTo(const TElement &e, std::string_view value, std::size_t pos) const;
    bool MatchAt(const TElement &e,
                 std::string_view value,
                 std::size_t pos,
                 std::size_t &length) const;
    bool InSet(const TElement &e, char32_t c) const;

    std::vector<TElement> m_elements;
    std::vector<TCharSet> m_sets;
};

}  // namespace tessary::store::filter
