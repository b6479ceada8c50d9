#include "file/search_text.h"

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

}  // namespace tessary::file
