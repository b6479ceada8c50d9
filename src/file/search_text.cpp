/*
 * Turns typed search text into the filter expression of a card search: the text is wrapped in "*"
 * wildcards and quoted as one constant. CheckSearchPattern compiles the same upper-cased pattern,
 * so mask errors surface before any search.
 */
#include "file/search_text.h"

#include "store/filter/likemask.h"
#include "store/text.h"

namespace tessary::file {

std::string FilterConstant(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted.push_back(c);
        // A quote is doubled, so O'B becomes 'O''B' and stays inside the constant.
        if (c == '\'') {
            quoted.push_back('\'');
        }
    }
    quoted.push_back('\'');
    return quoted;
}

std::string SearchFilterText(std::string_view typed, SearchField field)
{
    std::string pattern = "*";
    pattern += typed;
    pattern += '*';
    return (field == SearchField::Names ? "UPPER( NAME ) LIKE UPPER( "
                                        : "UPPER( TEXT ) LIKE UPPER( ") +
           FilterConstant(pattern) + " )";
}

void CheckSearchPattern(std::string_view typed)
{
    // The pattern as the evaluator compiles it: UPPER( '*typed*' ).
    std::string pattern = "*";
    pattern += typed;
    pattern += '*';
    // Only the construction matters: compiling the mask is what throws for a bad pattern.
    store::filter::TLikeMask mask(store::AsciiUpper(pattern));
}

}  // namespace tessary::file
