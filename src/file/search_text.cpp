#include "file/search_text.h"

#include "store/filter/likemask.h"
#include "store/text.h"

namespace tessary::file {

std::string SearchFilterText(std::string_view typed, SearchField field)
{
    std::string text = field == SearchField::Names ? "UPPER( NAME ) LIKE UPPER( '*"
                                                   : "UPPER( TEXT ) LIKE UPPER( '*";
    for (char c : typed) {
        text.push_back(c);
        if (c == '\'') {
            text.push_back('\'');
        }
    }
    text += "*' )";
    return text;
}

void CheckSearchPattern(std::string_view typed)
{
    // The pattern as the evaluator compiles it: UPPER( '*typed*' ).
    std::string pattern = "*";
    pattern += typed;
    pattern += '*';
    store::filter::TLikeMask mask(store::AsciiUpper(pattern));
}

}  // namespace tessary::file
