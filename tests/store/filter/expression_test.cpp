// Parsing and evaluating filter expressions through a table whose fields may be null.
#include "store/errors.h"
#include "store/filter/filter.h"
#include "store/memtable.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessary::store::filter {
namespace {

// Sets up a four-field table and five cards whose IDs, 1 to 5, the expected lists below refer to;
// card 3 has a null name and cards 2 and 4 have a null WHEN.
class FilterExpressionTest : public ::testing::Test
{
protected:
    FilterExpressionTest()
        : table("qelCards")
    {
        // Field order matters: index 3 is WHEN, which the calculated-field test changes.
        table.FieldDefs = {
            {"ID", ftAutoInc, 0, false, false},
            {"NAME", ftString, 50, false, false},
            {"TEXT", ftMemo, 0, false, false},
            {"WHEN", ftDateTime, 0, false, false},
        };
        table.Open();
        addCard("Joanne", "likes tea", "2009-06-19 12:00:00");  // 1
        addCard("ANNA", "", "");                                // 2: notes never written
        addCard(std::nullopt, "Anna's notes", "2020-01-02");    // 3: no name
        addCard("Tom O'Brien", "line one\r\nline two", "");     // 4
        addCard("CAFÉ", "ab", "1899-12-29 18:00:00");           // 5
    }

    // A missing name, or empty notes or date text, leaves that field unwritten; WHEN is set from
    // text.
    void addCard(std::optional<std::string> name, const std::string &notes, const std::string &when)
    {
        table.SetAutoIncMinValue(1);
        table.Append();
        if (name) {
            table.FieldByName("NAME").SetAsString(*name);
        }
        if (!notes.empty()) {
            table.FieldByName("TEXT").SetAsString(notes);
        }
        if (!when.empty()) {
            table.FieldByName("WHEN").SetAsString(when);
        }
        table.Post();
    }

    // The IDs of the cards that pass, walked in the table's order.
    std::vector<int> passing(const std::string &text, TFilterOptions options = 0)
    {
        // Options and text are changed with filtering off and take effect when it is turned back
        // on; the walk then lists only the passing IDs.
        table.SetFiltered(false);
        table.SetFilterOptions(options);
        table.SetFilter(text);
        table.SetFiltered(true);
        std::vector<int> ids;
        for (table.First(); !table.Eof(); table.Next()) {
            ids.push_back(table.FieldByName("ID").AsInteger());
        }
        return ids;
    }

    TqelMemTable table;
};

using Ids = std::vector<int>;

// Expected IDs show how null behaves: comparisons with card 3's null name fail both ways, yet NOT
// around such a comparison lets card 3 through; NAME = NULL acts as IS NULL; NOT NULL passes
// nothing, even inside OR or AND; functions of a null give null; a NULL inside IN matches nothing;
// a never-written memo reads as empty, so TEXT LIKE '' passes card 2; and WHEN + 1 > WHEN leaves
// out the null dates of cards 2 and 4.
TEST_F(FilterExpressionTest, NullRules)
{
    static const struct
    {
        const char *text;
        Ids ids;
    } kCases[] = {
        {"NAME = 'ANNA'", {2}},
        {"NAME <> 'ANNA'", {1, 4, 5}},  // a null name is neither equal nor unequal
        {"NAME > 'B'", {1, 4, 5}},
        {"NAME IS NULL", {3}},
        {"NAME IS NOT NULL", {1, 2, 4, 5}},
        {"NAME = NULL", {3}},
        {"NULL <> NAME", {1, 2, 4, 5}},
        {"TEXT IS NULL", {}},  // a memo is never null
        {"NOT (NAME = 'ANNA')", {1, 3, 4, 5}},
        {"NOT NULL", {}},
        {"NOT NOT NULL", {}},
        {"(NOT NULL) OR NAME = 'ANNA'", {}},
        {"NAME = 'ANNA' OR (NOT NULL)", {}},
        {"(NOT NULL) AND NAME = 'ANNA'", {}},
        {"NAME = 'ANNA' OR NAME = 'Joanne' OR NAME IS NULL", {1, 2, 3}},
        {"UPPER(NAME) IS NULL", {3}},
        {"UPPER(NAME) = 'JOANNE'", {1}},
        {"LOWER(NAME) = 'joanne'", {1}},
        {"UPPER(NAME) LIKE '*'", {1, 2, 4, 5}},
        {"UPPER(TEXT) LIKE '*'", {1, 2, 3, 4, 5}},
        {"TEXT LIKE ''", {2}},
        {"NAME IN ('ANNA', 'Joanne')", {1, 2}},
        {"NAME IN (NULL, 'ANNA')", {2}},
        {"ID IN (1, 3 + 2)", {1, 5}},
        {"YEAR(WHEN) = 2009", {1}},
        {"YEAR(WHEN) IS NULL", {2, 4}},
        {"WHEN + 1 > WHEN", {1, 3, 5}},
        {"SUBSTRING(NAME, 2, 3) = 'NNA'", {2}},
        {"TRIM(NAME) IS NULL", {3}},
        {"TRUE", {1, 2, 3, 4, 5}},
        {"FALSE", {}},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(passing(c.text), c.ids);
    }
}

// Worked cases: MOD by zero gives null, so ID MOD 0 IS NULL passes all five, while division by
// zero passes none; '3' converts to a number against ID, but 5 never equals a name; SUBSTRING
// counts from 1, so SUBSTRING of ANNA at 2 for 3 is NNA; TIME(WHEN) is the day fraction, 0.5 for
// noon on card 1; keywords and bracketed field names match in any case; UPPER leaves é as it is,
// so '*é*' finds nothing in CAFÉ while '*É*' finds card 5.
TEST_F(FilterExpressionTest, OperatorsAndFunctions)
{
    static const struct
    {
        const char *text;
        Ids ids;
    } kCases[] = {
        {"UPPER( NAME ) LIKE UPPER( '*ann*' )", {1, 2}},
        {"UPPER( TEXT ) LIKE UPPER( '*ann*' )", {3}},
        {"upper ( text ) like upper('*ONE?LINE*')", {}},
        {"UPPER(TEXT) LIKE UPPER('*ONE??LINE*')", {4}},  // CR LF are two characters
        {"UPPER(NAME) LIKE UPPER('*é*')", {}},
        {"UPPER(NAME) LIKE '*É*'", {5}},
        {"NAME LIKE '*o''b*'", {4}},  // a prefix compare, but the whole value matched
        {"TEXT LIKE NAME", {}},
        {"TEXT LIKE 'A?'", {5}},
        {"ID LIKE '1'", {1}},
        {"UPPER(NAME) LIKE SUBSTRING(NAME, 1, 1) + '*'", {1, 2, 4, 5}},
        {"ID MOD 2 = 1", {1, 3, 5}},
        {"ID / 0 = 1", {}},
        {"ID MOD 0 IS NULL", {1, 2, 3, 4, 5}},
        {"-ID = -2", {2}},
        {"ID * 2 - 1 = 3 OR ID - -1 = 6", {2, 5}},
        {"ID = '3'", {3}},
        {"NAME = 5", {}},
        {"NAME + '!' = 'ANNA!'", {2}},
        {"[NAME] = 'ANNA' AND [id] < 3", {2}},
        {"HOUR(WHEN) = 12 AND MINUTE(WHEN) = 0 AND SECOND(WHEN) = 0", {1}},
        {"HOUR(WHEN) = 18 AND DAY(WHEN) = 29 AND MONTH(WHEN) = 12", {5}},  // before 1899-12-30
        {"DATE(WHEN) = '2009-06-19'", {1}},
        {"TIME(WHEN) = 0.5", {1}},
        {"WHEN > '2010-01-01'", {3}},
        {"WHEN - '2009-06-19' = 0.5", {1}},
        {"WHEN < GETDATE()", {1, 3, 5}},
        {"TRIM('  x  ') = 'x' AND TRIMLEFT(' x ') = 'x ' AND TRIMRIGHT(' x ') = ' x' AND ID = 1",
         {1}},
        {"TRIM('xxaxx', 'x') = 'a' AND SUBSTRING('CAFÉS', 4, 1) = 'É' AND ID = 1", {1}},
        {"SUBSTRING(NAME, 0) = NAME", {1, 2, 4, 5}},
        {"/* all */ ID >= 4", {4, 5}},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(passing(c.text), c.ids);
    }
}

// A trailing star after = or <> compares a prefix, so 'Jo*' finds only Joanne, and <> leaves out
// both Joanne and the null card 3; foNoPartialCompare turns the prefix off, and foCaseInsensitive
// applies to both = and LIKE, so 'café' finds CAFÉ.
TEST_F(FilterExpressionTest, ComparisonNodeOptions)
{
    static const struct
    {
        const char *text;
        TFilterOptions options;
        Ids ids;
    } kCases[] = {
        {"NAME = 'Jo*'", 0, {1}},  // a trailing "*" compares a prefix
        {"NAME = 'jo*'", 0, {}},
        {"NAME <> 'Jo*'", 0, {2, 4, 5}},
        {"NAME = 'Jo*'", foNoPartialCompare, {}},
        {"NAME = '*'", 0, {}},  // one character is no prefix
        {"NAME = 'anna'", foCaseInsensitive, {2}},
        {"NAME = 'café'", foCaseInsensitive, {5}},
        {"NAME = 'jo*'", foCaseInsensitive, {1}},
        {"NAME LIKE 'ca*'", 0, {5}},
        {"NAME LIKE 'caf?'", foCaseInsensitive, {5}},
        {"TEXT LIKE 'LIKES*'", 0, {1}},
        {"TEXT LIKE 'anna''s*'", foCaseInsensitive, {3}},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(passing(c.text, c.options), c.ids);
    }
}

// Fails when the action returns, checks what() word for word when it throws E, and lets any other
// exception escape to gtest, which reports it as a failure.
template <typename E>
void ExpectError(const std::function<void()> &action, const std::string &message)
{
    try {
        action();
        ADD_FAILURE() << "no error; expected " << message;
    } catch (const E &e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// Every message is compared exactly. The cases show memo fields rejected with =, > and as a LIKE
// pattern, though TEXT LIKE NAME parses; unknown function names and bracketed keywords are
// reported as missing fields, prefixed with the table name; a quote inside a string must be
// doubled, or the string ends at O; and 200 nested parentheses fail where the test below parses
// 100.
TEST_F(FilterExpressionTest, ParseErrors)
{
    static const struct
    {
        std::string text;
        std::string message;
    } kCases[] = {
        {"NAME = 'a' 'b'", "Filter expression incorrectly terminated"},
        {"NAME = 1 = 2", "Filter expression incorrectly terminated"},
        {"NAME (1)", "Filter expression incorrectly terminated"},
        {"NAME = 'abc", "Unterminated string constant"},
        {"[NAME = 'a'", "Unterminated field name"},
        {"NAME # 'a'", "Invalid filter expression character: '#'"},
        {"NAME IN 'a'", "'(' expected but ''a'' found"},
        {"(NAME = 'a'", "')' expected but nothing found"},
        {"(NAME = 'a' OR", "Expression expected but nothing found"},
        {"UPPER(NAME", "')' or ',' expected but nothing found"},
        {"UPPER(NAME,)", "Expression expected but ')' found"},
        {"NAME IN ('a' 'b')", "')' or ',' expected but ''b'' found"},
        {"UPPER( NAME ) LIKE UPPER( '*O'Brien's*' )", "')' or ',' expected but 'Brien' found"},
        {"NAME =", "Expression expected but nothing found"},
        {"NAME = )", "Expression expected but ')' found"},
        {"NAME = AND", "Expression expected but 'AND' found"},
        {"LIKE 'a'", "Expression expected but 'LIKE' found"},
        {"TEXT = 'x'", "Type mismatch in expression"},
        {"TEXT > NAME", "Type mismatch in expression"},
        {"NAME LIKE TEXT", "Type mismatch in expression"},
        {"ID = 'abc'", "Type mismatch in expression"},
        {"WHEN > 'soon'", "Type mismatch in expression"},
        {"NAME AND ID = 1", "Type mismatch in expression"},
        {"NOT NAME", "Type mismatch in expression"},
        {"NAME - 'a' = 'b'", "Type mismatch in expression"},
        {"ID + 1", "Incorrectly formed filter expression"},
        {"NAME", "Incorrectly formed filter expression"},
        {"NAME IS NUL", "Invalid use of keyword"},
        {"NAME IS NOT 'a'", "Invalid use of keyword"},
        {"NAME > NULL", "NULL only allowed with '=' and '<>'"},
        {"NAME LIKE NULL", "NULL only allowed with '=' and '<>'"},
        {"ID + NULL = 1", "NULL only allowed with '=' and '<>'"},
        {"NULL AND ID = 1", "NULL only allowed with '=' and '<>'"},
        {"NAME IN ()", "IN predicate list may not be empty"},
        {"SUM(ID) > 1", "Aggregate expressions not allowed in filters"},
        {"COUNT(*) > 1", "Aggregate expressions not allowed in filters"},
        {"PHONE = 'x'", "qelCards: Field 'PHONE' not found"},
        {"FOO(1) = 1", "qelCards: Field 'FOO' not found"},
        {"[AND] = 1", "qelCards: Field 'AND' not found"},
        {std::string(200, '(') + "ID = 1" + std::string(200, ')'),
         "Incorrectly formed filter expression"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        ExpectError<EDatabaseError>(
            [&] {
                // ParseFilter is called directly, without setting a filter on the table, so any
                // error comes from parsing itself.
                ParseFilter(c.text, table, 0);
            },
            c.message);
    }
}

TEST_F(FilterExpressionTest, CalculatedFieldsCannotBeUsed)
{
    // Index 3 is WHEN in the fixture's field order; its kind changes after the table is already
    // open.
    table.Field(3).FieldKind = fkCalculated;
    ExpectError<EDatabaseError>(
        [&] {
            ParseFilter("WHEN IS NULL", table, 0);
        },
        "Field 'WHEN' cannot be used in a filter expression");
}

// Parenthesis depth is limited somewhere between 100 and 200 levels, per ParseErrors, but a chain
// of 5001 OR terms both parses and evaluates; with terms for IDs 0 to 4999 it passes all five
// cards.
TEST_F(FilterExpressionTest, NestingWithinTheLimitParses)
{
    EXPECT_NO_THROW(
        ParseFilter(std::string(100, '(') + "ID = 1" + std::string(100, ')'), table, 0));
    std::string chain = "ID = 0";
    for (int i = 0; i < 5000; ++i) {
        chain += " OR ID = " + std::to_string(i);
    }
    EXPECT_EQ(passing(chain), (Ids{1, 2, 3, 4, 5}));
}

// Wrong or missing function arguments pass parsing and surface only in Evaluate, as
// EMemTableFilterError naming the function as written, so upper keeps its lower case.
TEST_F(FilterExpressionTest, EvaluatorErrorsArriveWhenACardIsTested)
{
    static const struct
    {
        std::string text;
        std::string message;
    } kCases[] = {
        {"SUBSTRING(NAME) = 'x'", "Invalid or missing parameter for function SUBSTRING"},
        {"upper(NAME, 1) = 'x'", "Invalid or missing parameter for function upper"},
        {"YEAR(NAME) = 1", "Invalid or missing parameter for function YEAR"},
        {"SUBSTRING(NAME, 'a') = 'x'", "Invalid or missing parameter for function SUBSTRING"},
        {"GETDATE(1) > WHEN", "Invalid or missing parameter for function GETDATE"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        auto expression = ParseFilter(c.text, table, 0);
        // Evaluate reads the current card, so one must be made current first: card 1 here.
        table.First();
        ExpectError<EMemTableFilterError>(
            [&] {
                expression->Evaluate(table);
            },
            c.message);
    }
}

// Mask errors come from Evaluate on card 1 as EMaskException, and a mask may be built per card, as
// Joanne[ from NAME + '['; on card 3 the same expression must simply fail without throwing.
TEST_F(FilterExpressionTest, InvalidMasksArriveWhenACardIsTestedAndNotForNull)
{
    static const struct
    {
        std::string text;
        std::string message;
    } kCases[] = {
        {"UPPER( NAME ) LIKE UPPER( '*[*' )", "'*[*' is an invalid mask at (4)"},
        {"UPPER( NAME ) LIKE UPPER( '*[]*' )", "'*[]*' is an invalid mask at (3)"},
        {"NAME LIKE '[a-'", "'[a-' is an invalid mask at (4)"},
        {"NAME LIKE '[*'", "'[*' is an invalid mask at (3)"},
        {"NAME LIKE NAME + '['", "'Joanne[' is an invalid mask at (8)"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        auto expression = ParseFilter(c.text, table, 0);
        table.First();  // Joanne
        ExpectError<EMaskException>(
            [&] {
                expression->Evaluate(table);
            },
            c.message);
        // No filter is set in this test, so two steps from card 1 reach card 3.
        table.Next();
        table.Next();  // the card without a name: NULL, so no pattern is read
        EXPECT_FALSE(expression->Evaluate(table));
    }
}

}  // namespace
}  // namespace tessary::store::filter
