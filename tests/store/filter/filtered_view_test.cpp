// The filtered view of the card table with filter expressions: the search panel's two
// expressions, the Filter / Filtered state, counting, moving and locating.
#include "card_table_fixture.h"

#include "store/errors.h"
#include "store/memtable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessary::store::testing {
namespace {

using Names = std::vector<std::string>;

// Helpers drive the fixture's table the way the search panel does, and check that an action throws
// one exception type with an exact message.
class FilteredViewTest : public CardTableTest
{
protected:
    // The expression the search panel builds for a typed text.
    static std::string searchText(const std::string &field, const std::string &typed)
    {
        // Stars and UPPER on both sides make a case-folded match anywhere in the field; quotes in
        // the typed text are not doubled, so they reach the lexer as typed. NAME and ann give
        // UPPER( NAME ) LIKE UPPER( '*ann*' ).
        return "UPPER( " + field + " ) LIKE UPPER( '*" + typed + "*' )";
    }

    void search(const std::string &field, const std::string &typed)
    {
        // If SetFilter throws, SetFiltered is never reached, so a rejected text does not switch
        // filtering on.
        table.SetFilter(searchText(field, typed));
        table.SetFiltered(true);
    }

    void clearSearch()
    {
        // Switching off first makes the first card current; the blank text is then assigned while
        // off, which leaves the view unchanged.
        table.SetFiltered(false);
        table.SetFilter("");
    }

    template <typename E, typename F>
    void expectError(F &&action, const std::string &message)
    {
        // Only E is caught; an exception of another type escapes and fails the test, and no
        // exception at all is recorded as a failure.
        try {
            action();
            ADD_FAILURE() << "no error; expected " << message;
        } catch (const E &e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
};

// UPPER folds only a to z, so é never matches CAFÉ while É does. A typed * or ? passes every card,
// even one without notes; [b-a] passes just the names holding a B; %, _ and - match only
// themselves.
TEST_F(FilteredViewTest, SearchPanelTexts)
{
    appendCard("Joanne", "likes tea");
    appendCard("ANNA");  // no notes
    appendCard("Tom O'Brien", "Irish\r\nsea");
    appendCard("AXB", "a-b");
    appendCard("xaxbx");
    appendCard("ab", "ANN");
    appendCard("CAFÉ");
    appendCard("xBCx", "50% off_");

    static const struct
    {
        const char *field;
        std::string typed;
        Names names;
    } kCases[] = {
        {"NAME", "ann", {"Joanne", "ANNA"}},
        {"NAME", "ANN", {"Joanne", "ANNA"}},
        {"NAME", "é", {}},
        {"NAME", "É", {"CAFÉ"}},
        {"NAME", "*", {"Joanne", "ANNA", "Tom O'Brien", "AXB", "xaxbx", "ab", "CAFÉ", "xBCx"}},
        {"TEXT", "*", {"Joanne", "ANNA", "Tom O'Brien", "AXB", "xaxbx", "ab", "CAFÉ", "xBCx"}},
        {"TEXT", "?", {"Joanne", "ANNA", "Tom O'Brien", "AXB", "xaxbx", "ab", "CAFÉ", "xBCx"}},
        {"NAME", "a?b", {"AXB", "xaxbx"}},
        {"NAME", "O'Brien", {"Tom O'Brien"}},
        {"NAME", "''", {"Tom O'Brien"}},
        {"NAME", "'", {"Tom O'Brien"}},
        {"NAME", "[ab]c", {"xBCx"}},
        {"NAME", "[b-a]", {"Tom O'Brien", "AXB", "xaxbx", "ab", "xBCx"}},
        {"NAME", "[!x]", {"Joanne", "ANNA", "Tom O'Brien", "AXB", "xaxbx", "ab", "CAFÉ", "xBCx"}},
        {"TEXT", "ann", {"ab"}},
        {"TEXT", "h?s", {}},  // CR LF are two characters
        {"TEXT", "h??s", {"Tom O'Brien"}},
        {"TEXT", "%", {"xBCx"}},
        {"TEXT", "_", {"xBCx"}},
        {"TEXT", "a-b", {"AXB"}},
    };

    // Each case reassigns the filter while it is on, and RecordCount must agree with the names
    // walked.
    for (const auto &c : kCases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        search(c.field, c.typed);
        EXPECT_EQ(walk(), c.names);
        EXPECT_EQ(table.RecordCount(), static_cast<int>(c.names.size()));
    }
}

// 260 typed a's leave '*' plus 255 a's with no closing star, so the notes must end in a's: x then
// 300 a's passes, 300 a's then x does not. 254 a's fit with both stars, and both cards pass.
TEST_F(FilteredViewTest, ALongTypedTextLosesTheClosingStar)
{
    appendCard("ends", "x" + std::string(300, 'a'));
    appendCard("inside", std::string(300, 'a') + "x");
    search("TEXT", std::string(260, 'a'));
    EXPECT_EQ(walk(), (Names{"ends"}));
    search("TEXT", std::string(254, 'a'));
    EXPECT_EQ(walk(), (Names{"ends", "inside"}));
}

TEST_F(FilteredViewTest, FilterAndFilteredFollowTheStateTable)
{
    for (const char *n : {"Ann", "Bob", "Anna", "Carl"}) {
        appendCard(n);
    }
    // Carl is current so the checks below show whether an assignment moves the current card.
    table.Last();  // Carl
    // Assigned while off: parsed, the view is unchanged.
    table.SetFilter(searchText("NAME", "ann"));
    EXPECT_TRUE(table.HasParsedFilter());
    EXPECT_FALSE(table.Filtered());
    EXPECT_EQ(name(), "Carl");
    EXPECT_EQ(table.RecordCount(), 4);
    // Switched on: the first visible card is current.
    table.SetFiltered(true);
    EXPECT_EQ(name(), "Ann");
    EXPECT_EQ(table.RecordCount(), 2);
    // Assigned while on: rebuilt, the first visible card is current.
    table.Next();
    table.SetFilter(searchText("NAME", "a"));
    EXPECT_EQ(name(), "Ann");
    EXPECT_EQ(walk(), (Names{"Ann", "Anna", "Carl"}));
    // Switched off: the expression is kept, the first card is current.
    table.SetFiltered(false);
    EXPECT_TRUE(table.HasParsedFilter());
    EXPECT_EQ(name(), "Ann");
    EXPECT_EQ(table.RecordCount(), 4);
    // Blank text: no expression; with Filtered on every card passes.
    table.SetFilter(" \r\n ");
    table.SetFiltered(true);
    EXPECT_FALSE(table.HasParsedFilter());
    EXPECT_EQ(table.RecordCount(), 4);
}

// Typed O'Brien's closes the constant at *O, so the parser meets Brien where it wants ')' or ','.
TEST_F(FilteredViewTest, AParseErrorLeavesTheRejectedTextAndNoExpression)
{
    for (const char *n : {"Ann", "Tom O'Brien", "Bob"}) {
        appendCard(n);
    }
    search("NAME", "b");
    // Tom O'Brien is the first card with a B; Next goes to Bob, so Bob still being current after
    // the failure shows the view was not rebuilt.
    table.Next();
    EXPECT_EQ(name(), "Bob");
    const std::string rejected = searchText("NAME", "O'Brien's");
    expectError<EDatabaseError>(
        [&] {
            table.SetFilter(rejected);
        },
        "')' or ',' expected but 'Brien' found");
    EXPECT_EQ(table.Filter(), rejected);
    EXPECT_FALSE(table.HasParsedFilter());
    EXPECT_TRUE(table.Filtered());
    EXPECT_EQ(name(), "Bob") << "the view is not rebuilt";
    EXPECT_EQ(table.RecordCount(), 3) << "every card passes while no expression exists";
    expectError<EDatabaseError>(
        [&] {
            table.SetFilter("NAME = PHONE");
        },
        "qelCards: Field 'PHONE' not found");
    expectError<EDatabaseError>(
        [&] {
            table.SetFilter("NAME = 'a' SELECT");
        },
        "Filter expression incorrectly terminated");
}

// The expression is kept after its mask fails, so with Filtered on each count or move throws
// again. Position 4 is one past the end of '*[*', whose set never closes.
TEST_F(FilteredViewTest, AnInvalidMaskFailsEveryTestUntilTheFilterChanges)
{
    appendCard("Ann");
    appendCard("Bob");
    table.SetFiltered(true);
    expectError<EMaskException>(
        [&] {
            table.SetFilter(searchText("NAME", "["));
        },
        "'*[*' is an invalid mask at (4)");
    EXPECT_TRUE(table.HasParsedFilter()) << "the expression stays in force";
    expectState(dsBrowse);
    expectError<EMaskException>(
        [&] {
            table.RecordCount();
        },
        "'*[*' is an invalid mask at (4)");
    expectError<EMaskException>(
        [&] {
            table.First();
        },
        "'*[*' is an invalid mask at (4)");
    // A second invalid text replaces the first: later errors name '*[]*'.
    expectError<EMaskException>(
        [&] {
            table.SetFilter(searchText("NAME", "[]"));
        },
        "'*[]*' is an invalid mask at (3)");
    // With Filtered off the mask is not applied, so all cards count and walk.
    table.SetFiltered(false);
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(walk(), (Names{"Ann", "Bob"}));
    // Switching on again tests the cards with the same pattern; typing on replaces it.
    expectError<EMaskException>(
        [&] {
            table.SetFiltered(true);
        },
        "'*[]*' is an invalid mask at (3)");
    // A valid text assigned while on replaces the broken mask; only Bob holds a B.
    table.SetFilter(searchText("NAME", "[b]"));
    EXPECT_EQ(walk(), (Names{"Bob"}));
}

// Searching an passes Ann, Anna and Dan. The walk ends at Eof on Dan; Prior from Dan skips Carl to
// Anna, and Prior past Ann sets Bof and stays on Ann.
TEST_F(FilteredViewTest, CountingMovingAndLocatingSeeOnlyPassingCards)
{
    for (const char *n : {"Ann", "Bob", "Anna", "Carl", "Dan"}) {
        appendCard(n);
    }
    search("NAME", "an");
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(walk(), (Names{"Ann", "Anna", "Dan"}));
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(name(), "Dan");
    table.Last();
    table.Prior();
    EXPECT_EQ(name(), "Anna");
    table.Prior();
    table.Prior();
    EXPECT_TRUE(table.Bof());
    EXPECT_EQ(name(), "Ann");

    // A failed Locate leaves the current card where it was.
    EXPECT_FALSE(table.Locate("NAME", TVariant("Bob"), 0)) << "hidden by the filter";
    EXPECT_EQ(name(), "Ann");
    EXPECT_TRUE(table.Locate("NAME", TVariant("Dan"), 0));
    EXPECT_EQ(name(), "Dan");
    EXPECT_FALSE(table.Bof());
    EXPECT_FALSE(table.Eof());

    // Counting during an edit keeps the edit, its modified flag and the current card.
    table.Edit();
    table.FieldByName("TEXT").SetAsString("pending");
    EXPECT_EQ(table.RecordCount(), 3);
    expectState(dsEdit);
    EXPECT_TRUE(table.Modified());
    EXPECT_EQ(name(), "Dan");
    EXPECT_EQ(notes(), "pending");

    // Changing the filter commits the edit and makes the first passing card current.
    search("TEXT", "pend");
    expectState(dsBrowse);
    EXPECT_EQ(walk(), (Names{"Dan"}));
}

// With no passing card RecNo is -1 and Bof and Eof hold together, Next and Prior change nothing,
// and clearing the search brings back the first card.
TEST_F(FilteredViewTest, NoPassingCardLeavesAnEmptyView)
{
    appendCard("Ann");
    appendCard("Bob");
    search("NAME", "zzz");
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_TRUE(table.Bof());
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RecNo(), -1);
    table.Next();
    table.Prior();
    EXPECT_TRUE(table.Bof() && table.Eof());
    EXPECT_EQ(table.RecordCount(), 0);
    clearSearch();
    EXPECT_EQ(name(), "Ann");
}

// Closing first lets the filter be assigned while closed and parsed by Open; of Bob and Ann only
// Ann holds an A.
TEST_F(FilteredViewTest, TheFilterIsParsedAgainWhenTheTableOpens)
{
    table.Close();
    table.SetFilter(searchText("NAME", "a"));
    table.SetFiltered(true);
    table.Open();
    EXPECT_TRUE(table.HasParsedFilter());
    appendCard("Bob");
    appendCard("Ann");
    EXPECT_EQ(table.RecordCount(), 1);

    table.Close();
    // An unknown field assigned while closed raises nothing; Open reports it.
    table.SetFilter("NAME = PHONE");
    expectError<EDatabaseError>(
        [&] {
            table.Open();
        },
        "qelCards: Field 'PHONE' not found");
}

}  // namespace
}  // namespace tessary::store::testing
