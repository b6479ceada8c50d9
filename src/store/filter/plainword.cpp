/*
 * Decides whether the characters after a lone quote in a text constant form an ordinary word, so
 * that the quote stays in the text instead of ending it. IsPlainWordAfterQuote skips blanks and
 * ")" and then separators, and passes the run found there to IsPlainWordAt. IsPlainWordAt refuses
 * a run that starts with a digit or a comparison sign, holds a quoted text, a dot or a comment
 * opener, or is a keyword in any case; NextWordIs looks one word ahead for GROUP BY, ORDER BY and
 * FOR UPDATE.
 */
#include "store/filter/plainword.h"

#include <array>

namespace tessary::store::filter {

namespace {

// Only these five characters end a run, so a tab stays inside it.
bool EndsRun(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == ',' || c == '(';
}

// Folds only a to z before comparing, so "and" and "And" both match "AND"; unequal lengths never
// match.
bool SameWord(std::string_view word, std::string_view upper)
{
    if (word.size() != upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - ('a' - 'A'));
        }
        if (c != upper[i]) {
            return false;
        }
    }
    return true;
}

bool IsKeyword(std::string_view word)
{
    static constexpr std::array<std::string_view, 15> kKeywords = {
        "AND",    "OR",    "LIKE", "IS",  "NULL",      "SELECT", "FROM",      "WHERE",
        "HAVING", "UNION", "PLAN", "ASC", "ASCENDING", "DESC",   "DESCENDING"};
    for (std::string_view keyword : kKeywords) {
        if (SameWord(word, keyword)) {
            return true;
        }
    }
    return false;
}

// Whether the word after `pos` (separators and leading dots skipped) is `upper`.
bool NextWordIs(std::string_view text, std::size_t pos, std::string_view upper)
{
    while (pos < text.size() && EndsRun(text[pos])) {
        ++pos;
    }
    while (pos < text.size() && text[pos] == '.') {
        ++pos;
    }
    std::size_t end = pos;
    // The scan stops one character past the keyword's length, so a longer word cannot match by its
    // prefix: for "BY" and " BYTE", the run taken is "BYT", three characters against two.
    while (end < text.size() && end - pos <= upper.size() && !EndsRun(text[end]) &&
           text[end] != '.') {
        ++end;
    }
    return SameWord(text.substr(pos, end - pos), upper);
}

}  // namespace

bool IsPlainWordAt(std::string_view text, std::size_t pos, std::size_t lastQuote)
{
    while (pos < text.size() && text[pos] == '.') {
        ++pos;  // leading dots do not count
    }
    if (pos < text.size() && !EndsRun(text[pos])) {
        const char first = text[pos];
        if ((first >= '0' && first <= '9') || first == '<' || first == '=' || first == '>') {
            return false;
        }
    }
    std::size_t end = pos;
    for (; end < text.size() && !EndsRun(text[end]); ++end) {
        const char c = text[end];
        // A quote before lastQuote has a later quote that closes it, so the run holds a quoted
        // text; the last quote itself does not refuse the word.
        if (c == '\'' && end < lastQuote) {
            return false;  // a quoted text, closed by a later quote
        }
        if (c == '.') {
            return false;  // a qualified name
        }
        if (c == '/' && end + 1 < text.size() && (text[end + 1] == '*' || text[end + 1] == '/')) {
            return false;  // a comment
        }
    }
    const std::string_view word = text.substr(pos, end - pos);
    if (IsKeyword(word)) {
        return false;
    }
    // GROUP or ORDER alone is a plain word; it closes the text only when BY follows.
    if ((SameWord(word, "GROUP") || SameWord(word, "ORDER")) && NextWordIs(text, end, "BY")) {
        return false;
    }
    if (SameWord(word, "FOR") && NextWordIs(text, end, "UPDATE")) {
        return false;
    }
    return true;
}

bool IsPlainWordAfterQuote(std::string_view text, std::size_t pos, std::size_t lastQuote)
{
    // In "'x') AND y" this skips ") " and tests AND, which closes the text.
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == ')')) {
        ++pos;
    }
    while (pos < text.size() && EndsRun(text[pos])) {
        ++pos;
    }
    if (pos >= text.size()) {
        return false;  // nothing follows: no word
    }
    return IsPlainWordAt(text, pos, lastQuote);
}

}  // namespace tessary::store::filter
