// The filter text of a card search: the one place where typed search text becomes a filter
// expression, shared by the search panel and tessary_cards.
#pragma once

#include <string>
#include <string_view>

namespace tessary::file {

enum class SearchField {
    Names,     // the NAME field ("Card Names")
    Contents,  // the TEXT field, the notes ("Card Contents")
};

// `text` as one filter text constant: in single quotes, each quote inside doubled.
std::string FilterConstant(std::string_view text);

// "UPPER( NAME ) LIKE UPPER( '*" + typed + "*' )" (TEXT for Contents), with every single quote
// of `typed` doubled so that the typed text always stays one text constant: a name such as
// O'Brien's is found, and no typed text can change the expression around it. Wildcards typed
// ("*", "?", "[...]") keep their meaning.
std::string SearchFilterText(std::string_view typed, SearchField field);

// Throws EMaskException, with the very message the search would raise, when `typed` makes the
// search's LIKE pattern invalid (an unclosed or empty set, a set that begins with a range sign,
// too many marked elements). Returns quietly otherwise; it reads no card.
void CheckSearchPattern(std::string_view typed);

}  // namespace tessary::file
