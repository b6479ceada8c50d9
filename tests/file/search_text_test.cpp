// The search panel's filter text: built from typed text that may hold quotes and wildcards.
#include "file/search_text.h"

#include <gtest/gtest.h>

namespace tessary::file {
namespace {

TEST(SearchTextTest, TypedTextStaysOneTextConstant)
{
    static const struct
    {
        const char *typed;
        SearchField field;
        const char *filter;
    } kCases[] = {
        {"ann", SearchField::Names, "UPPER( NAME ) LIKE UPPER( '*ann*' )"},
        {"ann", SearchField::Contents, "UPPER( TEXT ) LIKE UPPER( '*ann*' )"},
        {" a b ", SearchField::Names, "UPPER( NAME ) LIKE UPPER( '* a b *' )"},
        {"O'Brien's", SearchField::Names, "UPPER( NAME ) LIKE UPPER( '*O''Brien''s*' )"},
        {"'", SearchField::Names, "UPPER( NAME ) LIKE UPPER( '*''*' )"},
        {"x' OR 'a", SearchField::Contents, "UPPER( TEXT ) LIKE UPPER( '*x'' OR ''a*' )"},
        {"a?[bc]*", SearchField::Names, "UPPER( NAME ) LIKE UPPER( '*a?[bc]**' )"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(SearchFilterText(c.typed, c.field), c.filter);
    }
}

}  // namespace
}  // namespace tessary::file
