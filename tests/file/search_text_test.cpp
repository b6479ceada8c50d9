// The search panel's filter text: built from typed text that may hold quotes and wildcards.
#include "file/search_text.h"

#include "file_test_util.h"

namespace tessary::file {
namespace {

// Each case shows the typed text wrapped in * at both ends and upper-cased on both sides of LIKE.
// Every single quote is doubled, so "x' OR 'a" stays inside one literal. Wildcards ? [ ] * pass
// through unchanged.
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

class SearchFilterTest : public testing::CardFileTest
{
protected:
    // The filter is applied from the typed text, and the names of the matching cards are collected
    // in row order.
    std::vector<std::string> search(const std::string &typed, SearchField field)
    {
        table.SetFilter(SearchFilterText(typed, field));
        table.SetFiltered(true);
        std::vector<std::string> names;
        for (table.First(); !table.Eof(); table.Next()) {
            names.push_back(text("NAME"));
        }
        return names;
    }
};

TEST_F(SearchFilterTest, QuotesAreFoundAndCannotWidenTheSearch)
{
    addCard(1, "O'Brien's Pub", "", "open late");
    addCard(2, "Obrien", "", "it's here");
    addCard(3, "Smith", "", "");
    using V = std::vector<std::string>;
    EXPECT_EQ(search("O'Brien's", SearchField::Names), V{"O'Brien's Pub"});
    // "brien" matches both names because both sides are upper-cased.
    EXPECT_EQ(search("brien", SearchField::Names), (V{"O'Brien's Pub", "Obrien"}));
    EXPECT_EQ(search("it's", SearchField::Contents), V{"Obrien"});
    // The quoted OR stays part of the searched text, so nothing matches instead of every card.
    EXPECT_EQ(search("x' OR 'a", SearchField::Names), V{});
}

}  // namespace
}  // namespace tessary::file
