/*
 * Drives TFilterLexer over filter texts and checks the tokens it yields, above all how a quote
 * inside a search panel constant is treated: kept as part of the text, or taken as the constant's
 * end when what follows looks like expression syntax. Each helper calls Next to advance, reads
 * Kind, Text and Number through Token, and shows a token with TokenName, which gives nothing once
 * End is reached. Further tests cover the 256-character limit on a constant, the token kinds, the
 * lexical errors, and IsPlainWordAfterQuote on its own.
 */
#include "store/filter/lexer.h"

#include "store/errors.h"
#include "store/filter/plainword.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessary::store::filter {
namespace {

// The search panel's expression around a typed text.
std::string SearchExpression(const std::string &typed)
{
    // With NAME fixed, the first text constant is the typed text between stars.
    return "UPPER( NAME ) LIKE UPPER( '*" + typed + "*' )";
}

// The first text constant of `text` and the token after it.
struct TConstantAndNext
{
    std::string constant;
    std::string next;
};

// Next runs before every Token read; the first Text token is kept and one more Next fetches its
// follower. No text constant before End records a failure and returns two empty strings.
TConstantAndNext FirstConstant(const std::string &text)
{
    TFilterLexer lexer(text);
    for (lexer.Next(); lexer.Token().Kind != TTokenKind::End; lexer.Next()) {
        if (lexer.Token().Kind == TTokenKind::Text) {
            TConstantAndNext result{lexer.Token().Text, {}};
            lexer.Next();
            result.next = lexer.TokenName();
            return result;
        }
    }
    ADD_FAILURE() << "no text constant in " << text;
    return {};
}

// Typed O'Brien's gives *O and lexing resumes at Brien. group or for alone keeps the quote inside,
// while group by, order by with two spaces and for update end the constant.
TEST(FilterLexerTest, QuotesInTypedSearchTexts)
{
    static const struct
    {
        std::string typed;
        std::string constant;
        std::string next;  // the token after the constant
    } kCases[] = {
        {"ann", "*ann*", "')'"},
        {"O'Brien", "*O'Brien*", "')'"},  // a quote before a word stays
        {"''", "*'*", "')'"},             // two quotes are one
        {"O'", "*O'*", "')'"},            // a quote that ends the typed text stays
        {"'", "*'*", "')'"},
        {"it's a dog", "*it's a dog*", "')'"},
        {"rock 'n roll", "*rock 'n roll*", "')'"},
        {"x' or", "*x' or*", "')'"},  // "or*'" is a word, not the keyword
        // The constant ends early before a word with a further quote, a keyword, a digit, an
        // operator, a qualified name, a comment, or a quoted text.
        {"O'Brien's", "*O", "'Brien'"},
        {"x' and y", "*x", "'and'"},
        {"x' AND y", "*x", "'AND'"},
        {"x' Like y", "*x", "'Like'"},
        {"x' null y", "*x", "'null'"},
        {"x' select y", "*x", "'select'"},
        {"x' descending y", "*x", "'descending'"},
        {"x' 5", "*x", "'5'"},
        {"x' <y", "*x", "'<'"},
        {"x' =y", "*x", "'='"},
        {"x' a.b", "*x", "'a.b'"},
        {"x' a/*c", "*x", "'a'"},
        {"x' a//b", "*x", "'a'"},
        {"x' 'y", "*x", "''y*''"},
        {"x' group by z", "*x", "'group'"},
        {"x' order  by z", "*x", "'order'"},
        {"x' for update z", "*x", "'for'"},
        {"x' (and z", "*x", "'('"},
        {"x' )and z", "*x", "')'"},
        // ... but not before these.
        {"x' group z", "*x' group z*", "')'"},
        {"x' for z", "*x' for z*", "')'"},
        {"x' .b", "*x' .b*", "')'"},  // a leading "." does not count
        {"x' b.", "*x", "'b.'"},
        {"x' a=b", "*x' a=b*", "')'"},
        {"x' ,y", "*x' ,y*", "')'"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.typed);
        // Checking the next token too shows where lexing resumed after an early end.
        const TConstantAndNext got = FirstConstant(SearchExpression(c.typed));
        EXPECT_EQ(got.constant, c.constant);
        EXPECT_EQ(got.next, c.next);
    }
}

// In NAME = 'x' + 'y' the + counts as a plain word, so the quote before it stays and the constant
// runs to the last quote.
TEST(FilterLexerTest, QuoteRulesOutsideTheSearchPanel)
{
    static const struct
    {
        std::string text;
        std::string constant;
    } kCases[] = {
        {"NAME = 'a' OR NAME = 'b'", "a"},
        {"NAME IN ('a', 'b')", "a"},
        {"UPPER('a') = UPPER('b')", "a"},
        {"NAME = 'it''s'", "it's"},
        {"NAME = 'x' + 'y'", "x' + 'y"},  // "+" is a plain word
        {"NAME = 'a'b'", "a'b"},          // the last quote ends the constant
        {"NAME = 'a'b''", "a"},           // "b''" holds a quote closed later
        {"NAME = '''a'", "'a"},
        {"NAME = ''", ""},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FirstConstant(c.text).constant, c.constant);
    }
}

// 300 typed a's keep the star and 255 a's, 256 characters; 254 a's fit with both stars. A two-byte
// é counts once, as does each doubled quote, so 300 pairs keep 255 quotes.
TEST(FilterLexerTest, KeepsTheFirst256CharactersOfAConstant)
{
    const std::string typed(300, 'a');
    EXPECT_EQ(FirstConstant(SearchExpression(typed)).constant, "*" + std::string(255, 'a'));
    EXPECT_EQ(FirstConstant(SearchExpression(std::string(254, 'a'))).constant,
              "*" + std::string(254, 'a') + "*");

    std::string accents;
    for (int i = 0; i < 300; ++i) {
        accents += "é";
    }
    std::string expected = "*";
    for (int i = 0; i < 255; ++i) {
        expected += "é";
    }
    EXPECT_EQ(FirstConstant(SearchExpression(accents)).constant, expected);
    // Doubled quotes count once, as the character they stand for.
    std::string quotes;
    for (int i = 0; i < 300; ++i) {
        quotes += "''";
    }
    EXPECT_EQ(FirstConstant(SearchExpression(quotes)).constant, "*" + std::string(255, '\''));
}

std::vector<std::string> TokenNames(const std::string &text)
{
    std::vector<std::string> names;
    TFilterLexer lexer(text);
    for (lexer.Next(); lexer.Token().Kind != TTokenKind::End; lexer.Next()) {
        names.push_back(lexer.TokenName());
    }
    return names;
}

// Comments, whitespace and \x01 yield no token; names may hold dots, brackets and underscores, a
// bracketed name spaces too. <>= splits into <> and =, 1e into 1 and e, while 3. is one number; IS
// NULL and IS NOT NULL are single tokens keeping their spacing and case.
TEST(FilterLexerTest, Tokens)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(TokenNames(" \t\r\n/* note */NAME/**/=\x01'x'/* a */ "),
              (V{"'NAME'", "'='", "''x''"}));
    EXPECT_EQ(TokenNames("a.b[1]_c [my field]x"), (V{"'a.b[1]_c'", "'[my field]'", "'x'"}));
    EXPECT_EQ(TokenNames("Größe=ÄÖ"), (V{"'Größe'", "'='", "'ÄÖ'"}));
    EXPECT_EQ(TokenNames("<><=>=<>=+-*/(),"), (V{"'<>'", "'<='", "'>='", "'<>'", "'='", "'+'",
                                                 "'-'", "'*'", "'/'", "'('", "')'", "','"}));
    EXPECT_EQ(TokenNames("12 1.5 2e3 4E+2 1e x5 3."),
              (V{"'12'", "'1.5'", "'2e3'", "'4E+2'", "'1'", "'e'", "'x5'", "'3.'"}));
    EXPECT_EQ(TokenNames("A is null B IS  NOT\tNULL C like D In"),
              (V{"'A'", "'is null'", "'B'", "'IS  NOT\tNULL'", "'C'", "'like'", "'D'", "'In'"}));

    TFilterLexer lexer("NAME IS NOT NULL 2.5 Like");
    lexer.Next();
    EXPECT_EQ(lexer.Token().Kind, TTokenKind::Symbol);
    lexer.Next();
    EXPECT_EQ(lexer.Token().Kind, TTokenKind::IsNotNull);
    lexer.Next();
    EXPECT_EQ(lexer.Token().Kind, TTokenKind::Number);
    EXPECT_EQ(lexer.Token().Number, 2.5);
    lexer.Next();
    EXPECT_EQ(lexer.Token().Kind, TTokenKind::Like);
    // Past Like the lexer is at End, where TokenName gives nothing.
    lexer.Next();
    EXPECT_EQ(lexer.TokenName(), "nothing");
}

// An unclosed comment is reported as an invalid '/', and IS followed by anything but NULL or NOT
// NULL, or by nothing, is a misused keyword.
TEST(FilterLexerTest, LexicalErrors)
{
    static const struct
    {
        std::string text;
        std::string message;
    } kCases[] = {
        {"NAME = 'abc", "Unterminated string constant"},
        {"NAME = 'abc''", "Unterminated string constant"},
        {"[NAME = 'a'", "Unterminated field name"},
        {"NAME # 1", "Invalid filter expression character: '#'"},
        {"NAME = \"a\"", "Invalid filter expression character: '\"'"},
        {"NAME ; 1", "Invalid filter expression character: ';'"},
        {"\x80", "Invalid filter expression character: '\x80'"},
        {"NAME /* never closed", "Invalid filter expression character: '/'"},
        {"NAME IS NUL", "Invalid use of keyword"},
        {"NAME IS NOT 'x'", "Invalid use of keyword"},
        {"NAME IS", "Invalid use of keyword"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        // The lexer is built and drained inside the try, so an error from any token is caught.
        try {
            TFilterLexer lexer(c.text);
            for (lexer.Next(); lexer.Token().Kind != TTokenKind::End; lexer.Next()) {
            }
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(PlainWordTest, RunsAfterAQuote)
{
    static const struct
    {
        std::string text;  // the quote under test is the first character
        bool plain;
    } kCases[] = {
        {"'Brien*' )", true},
        {"'Brien's*' )", false},
        {"' ) ,( word'", true},
        {"'\tword'", true},  // a tab is part of the run
        {"'ascending x'", false},
        {"'and'", true},  // the quote belongs to the run: "and'" is no keyword
        {"'Ascend'", true},
        {"'GROUP\n\rBy x'", false},
        {"'GROUP By.x'", false},
        {"'GROUP Byx'", true},
        {"'FOR ,UPDATE x'", false},
        {"'..5'", false},
        {"'..x'", true},
        {"'x.'", false},
        {"'x/y'", true},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        // The call gets the index past the quote at position 0 and that of the last quote; true
        // matches a run like Brien*, which stays inside a constant in the lexer cases, false one
        // like Brien's*, which ends it.
        EXPECT_EQ(IsPlainWordAfterQuote(c.text, 1, c.text.rfind('\'')), c.plain);
    }
}

}  // namespace
}  // namespace tessary::store::filter
