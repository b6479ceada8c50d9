#include "store/filter/likemask.h"

#include "store/errors.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tessary::store::filter {
namespace {

bool Like(std::string_view pattern, std::string_view value)
{
    return TLikeMask(pattern).Matches(value);
}

TEST(LikeMaskTest, MatchesByTheRules)
{
    using namespace std::string_literals;

    static const struct
    {
        std::string pattern;
        std::string value;
        bool matches;
    } kCases[] = {
        // The search panel's shape: a to z compared without case, nothing else.
        {"*ANN*", "Joanne", true},
        {"*ANN*", "ANNA", true},
        {"*ANN*", "Jo An ne", false},
        {"*é*", "CAFÉ", false},
        {"*É*", "xÉx", true},
        // "*" runs and "?" dropped while a "*" is pending.
        {"*", "", true},
        {"**", "anything", true},
        {"*?*", "", true},
        {"*??", "", true},
        {"A*?", "a", true},
        {"A?*", "a", false},
        {"A?*", "ab", true},
        {"*A?B*", "AXB", true},
        {"*A?B*", "xaxbx", true},
        {"*A?B*", "ab", false},
        // "?" is one character of any kind, never the end of the value.
        {"A?B", "a\r\nb", false},
        {"A??B", "a\r\nb", true},
        {"A?B", "a\0b"s, true},
        {"?", "", false},
        {"?", "é", true},
        {"??", "é", false},
        {"?", "\xE9", true},          // a lone byte is one character
        {"\xC3", "\xC3\xA9", false},  // never half of a character
        // The end-of-value element: the pattern accounts for the whole value.
        {"A*", "abc", true},
        {"*C", "abc", true},
        {"*C", "abcd", false},
        {"A", "ab", false},
        {"", "", true},
        {"", "a", false},
        // Sets: upper-case form, "!", ranges, reversed ranges, multi-byte characters.
        {"*[AB]C*", "xBCx", true},
        {"*[ab]c*", "xbcx", true},
        {"*[B-A]*", "abc", true},
        {"*[B-A]*", "xyz", false},
        {"*[B-A]*", "a", false},
        {"[a-z]", "Q", true},
        {"[a-z]", "é", false},
        {"[à-ÿ]", "é", true},
        {"[à-ÿ]", "É", false},
        {"[!A]", "b", true},
        {"[!A]", "a", false},
        {"[!A]", "", false},
        {"[!é]", "e", true},
        {"[A-C-E]", "d", true},  // after a range the character before its "-" starts the next
        {"[a-]x]", "\\", true},  // "]" right after "-" ends a range, not the set
        // Ranges follow Windows-1252 bytes: "€" is 0x80, "Š" 0x8A, "ÿ" 0xFF; characters it
        // does not hold come after all of them, by code point.
        {"[€-ÿ]", "€", true},
        {"[€-ÿ]", "Š", true},
        {"[€-ÿ]", "é", true},
        {"[€-ÿ]", "ÿ", true},
        {"[€-ÿ]", "~", false},
        {"[€-ÿ]", "Ā", false},  // U+0100, not in the code page
        {"[ÿ-€]", "é", false},  // reversed in byte order
        {"[ -~]", "€", false},
        {"[Ÿ-é]", "¡", true},  // 0x9F to 0xE9
        {"[ÿ-Ā]", "Ā", true},
        {"[ÿ-Ā]", "\u0081", true},  // not in the code page: after ÿ, by code point
        {"[€-Ÿ]", "\u0081", false},
        {"[[]", "[", true},
        {"]", "]", true},
        // No escape character; "%" and "_" are ordinary.
        {"A%B_", "a%b_", true},
        {"A%B_", "aXbY", false},
        // Backtracking to the most recently remembered place.
        {"*AB*AC", "aabacac", true},
        {"*A*B", "aaaaab", true},
        {"*A*B", "aaaaac", false},
        {"*ABC*ABD", "abcabcabdx", false},
        {"*ABC*ABD", "xabcabcabd", true},
        {"*[AB]?C", "ab-cbac", true},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE("pattern '" + c.pattern + "', value '" + c.value + "'");
        EXPECT_EQ(Like(c.pattern, c.value), c.matches);
    }
}

TEST(LikeMaskTest, InvalidMasksNameTheCharacterPosition)
{
    static const struct
    {
        std::string pattern;
        int position;
    } kCases[] = {
        {"*[*", 4},                             // the set never ends: one past the end
        {"*[]*", 3},                            // empty set: at its "]"
        {"[", 2},     {"[!]", 3}, {"[-a]", 2},  // "-" with nothing before it
        {"[!-a]", 3}, {"[a-", 4},               // the range's end is missing
        {"[a-]", 5},                            // "]" ended the range, so the set is open
        {"é[", 3},                              // positions count characters, not bytes
        {"[éè", 4},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.pattern);
        try {
            TLikeMask mask(c.pattern);
            ADD_FAILURE() << "no error";
        } catch (const EMaskException &e) {
            EXPECT_EQ(std::string(e.what()), "'" + c.pattern + "' is an invalid mask at (" +
                                                 std::to_string(c.position) + ")");
        }
    }
}

TEST(LikeMaskTest, ThirtyMarkedElementsAtMost)
{
    std::string thirty;
    for (int i = 0; i < 30; ++i) {
        thirty += "*a";
    }
    EXPECT_TRUE(Like(thirty, std::string(30, 'a')));  // the end element is not marked here
    EXPECT_THROW(TLikeMask(thirty + "*"), EMaskException);
    try {
        TLikeMask mask(thirty + "*a");
        ADD_FAILURE() << "no error";
    } catch (const EMaskException &e) {
        EXPECT_EQ(std::string(e.what()), "'" + thirty + "*a' is an invalid mask at (62)");
    }
    try {
        TLikeMask mask(thirty + "*[b]");
        ADD_FAILURE() << "no error";
    } catch (const EMaskException &e) {
        EXPECT_EQ(std::string(e.what()), "'" + thirty + "*[b]' is an invalid mask at (64)");
    }
}

TEST(LikeMaskTest, FindsALetterAtAnyOffsetAmongLookalikeBytes)
{
    // Bytes that differ from "a" or "A" in bit 5 only, or in the high bit.
    const std::string filler = "@`![{\xC1\xE1\x01";
    for (std::size_t length = 0; length < 40; ++length) {
        std::string value;
        for (std::size_t i = 0; i < length; ++i) {
            value += filler[i % filler.size()];
        }
        SCOPED_TRACE(length);
        EXPECT_FALSE(Like("*A*", value));
        for (std::size_t k = 0; k <= length; ++k) {
            std::string with = value;
            with.insert(k, k % 2 ? "a" : "A");
            EXPECT_TRUE(Like("*A*", with));
            EXPECT_EQ(Like("*A", with), k == length);
        }
    }
}

// Remembering every place instead of the latest one makes this pattern exponential.
TEST(LikeMaskTest, ManyStarsAgainstALongValueStayLinear)
{
    std::string pattern;
    for (int i = 0; i < 29; ++i) {
        pattern += "*A";
    }
    pattern += "*B";
    const std::string value(20000, 'a');
    EXPECT_FALSE(Like(pattern, value));
    EXPECT_TRUE(Like(pattern, value + "b"));
}

// A plain definition to check the matcher against: some way of spending the value on the
// elements exists. Elements are one character each here (ASCII only); '*' marks, '?' after a
// pending '*' is dropped.
bool ReferenceLike(const std::vector<std::string> &tokens, const std::string &value)
{
    std::vector<std::string> elements;
    std::vector<bool> marked;
    bool pending = false;
    for (const std::string &t : tokens) {
        if (t == "*") {
            pending = true;
        } else if (t == "?" && pending) {
            continue;
        } else {
            elements.push_back(t);
            marked.push_back(pending);
            pending = false;
        }
    }
    const bool markedEnd = pending;
    auto one = [](const std::string &e, char c) {
        const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (e == "?") {
            return true;
        }
        if (e == "[AB]") {
            return u == 'A' || u == 'B';
        }
        if (e == "[!A]") {
            return u != 'A';
        }
        return static_cast<char>(std::toupper(static_cast<unsigned char>(e[0]))) == u;
    };
    std::vector<std::vector<int>> memo(elements.size() + 1, std::vector<int>(value.size() + 1, -1));
    std::function<bool(std::size_t, std::size_t)> match = [&](std::size_t i, std::size_t p) {
        int &m = memo[i][p];
        if (m >= 0) {
            return m == 1;
        }
        bool result = false;
        if (i == elements.size()) {
            result = markedEnd || p == value.size();
        } else {
            for (std::size_t q = p; q < value.size() && !result; ++q) {
                result = one(elements[i], value[q]) && match(i + 1, q + 1);
                if (!marked[i]) {
                    break;
                }
            }
        }
        m = result ? 1 : 0;
        return result;
    };
    return match(0, 0);
}

TEST(LikeMaskTest, AgreesWithTheDefinitionOnRandomPatterns)
{
    static const char *const kTokens[] = {"a", "A", "b", "-", "*", "*", "?", "[AB]", "[!A]"};
    static const char kValueChars[] = "aAb-";
    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::string> tokens(random() % 8);
        std::string pattern;
        for (std::string &t : tokens) {
            t = kTokens[random() % std::size(kTokens)];
            pattern += t;
        }
        std::string value(random() % 10, ' ');
        for (char &c : value) {
            c = kValueChars[random() % 4];
        }
        SCOPED_TRACE("pattern '" + pattern + "', value '" + value + "'");
        ASSERT_EQ(Like(pattern, value), ReferenceLike(tokens, value));
    }
}

}  // namespace
}  // namespace tessary::store::filter
