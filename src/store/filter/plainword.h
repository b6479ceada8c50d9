// The test that decides whether a quote inside a text constant ends it. A text constant may hold a
// single quote that is followed by an ordinary word (O'Brien); a quote followed by a keyword,
// a number, an operator or another quoted text closes the constant instead.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessary::store::filter {

// `text` is the whole expression text, `pos` the position just after a quote that is not doubled
// and `lastQuote` the position of the last quote in `text` (a later quote must exist). Skips blanks
// and ")", then blanks, line breaks, "," and "(", and reports whether the run of characters found
// there is a plain word: up to a blank, a line break, ",", "(" or the end; not beginning with a
// digit, "<", "=" or ">"; without "/*", "//" or a "." after its leading dots (those do not count);
// not a keyword (AND OR LIKE IS NULL SELECT FROM WHERE HAVING UNION PLAN ASC ASCENDING DESC
// DESCENDING, GROUP or ORDER followed by BY, FOR followed by UPDATE; any case); and with no quote
// that a later quote closes.
bool IsPlainWordAfterQuote(std::string_view text, std::size_t pos, std::size_t lastQuote);

// The run test alone, for the run that starts at `pos` (no characters skipped first).
bool IsPlainWordAt(std::string_view text, std::size_t pos, std::size_t lastQuote);

}  // namespace tessary::store::filter
