/*
 * Splits a filter text into tokens one at a time. Each Next call moves m_pos past blanks and
 * comments, then past one token, and leaves the token's kind, text or number and its Begin and End
 * offsets in m_token. The first character picks the reader: a name character, '[', a quote, a
 * digit or an operator sign. m_lastQuote is found once, at construction, and lets ReadText decide
 * whether a quote closes a constant. Syntax errors throw EDatabaseError.
 */
#include "store/filter/lexer.h"

#include "store/errors.h"
#include "store/filter/plainword.h"
#include "store/filter/utf8.h"

#include <charconv>
#include <limits>

namespace tessary::store::filter {

namespace {

// ASCII letters only; letters of other scripts come in as multibyte name characters through
// NameCharLength.
bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Every byte up to and including the space counts as blank, so tabs, newlines and other control
// characters separate tokens.
bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

// Only `a` is folded, from "a".."z" to upper case; `upper` must already be an upper-case keyword.
bool SameText(std::string_view a, std::string_view upper)
{
    if (a.size() != upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char c = (a[i] >= 'a' && a[i] <= 'z') ? static_cast<char>(a[i] - 32) : a[i];
        if (c != upper[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

// m_lastQuote holds the offset of the text's last quote, or npos when the text has none.
TFilterLexer::TFilterLexer(std::string_view text)
    : m_text(text)
    , m_lastQuote(text.rfind('\''))
{}

std::string TFilterLexer::TokenName() const
{
    // At the end of the text the token is empty (Begin equals End), and error messages name it
    // "nothing".
    if (m_token.Begin == m_token.End) {
        return "nothing";
    }
    return "'" + std::string(m_text.substr(m_token.Begin, m_token.End - m_token.Begin)) + "'";
}

// Looks ahead without moving m_pos. It skips blanks but not comments, so it answers false when a
// comment comes before the '('.
bool TFilterLexer::NextIsLParen() const
{
    std::size_t pos = m_pos;
    while (pos < m_text.size() && IsBlank(m_text[pos])) {
        ++pos;
    }
    return pos < m_text.size() && m_text[pos] == '(';
}

void TFilterLexer::InvalidCharacter(std::size_t pos) const
{
    // The whole UTF-8 character is quoted, not just its first byte.
    const std::string_view c = m_text.substr(pos, CharLength(m_text, pos));
    throw EDatabaseError("Invalid filter expression character: '" + std::string(c) + "'");
}

void TFilterLexer::SkipBlanksAndComments()
{
    // Loops so that any run of blanks and comments, in any order, is passed over before a token.
    for (;;) {
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) {
            ++m_pos;
        }
        if (m_text.substr(m_pos, 2) != "/*") {
            return;
        }
        const std::size_t close = m_text.find("*/", m_pos + 2);
        if (close == std::string_view::npos) {
            InvalidCharacter(m_pos);  // a comment that never ends
        }
        m_pos = close + 2;
    }
}

void TFilterLexer::Next()
{
    SkipBlanksAndComments();
    // Reset so that the Text or Number of the previous token is not left behind.
    m_token = TToken{};
    m_token.Begin = m_pos;
    if (m_pos >= m_text.size()) {
        m_token.End = m_pos;
        return;
    }
    const char c = m_text[m_pos];
    // A name never starts with a digit, '.', '[' or ']', so digits reach ReadNumber and '['
    // reaches ReadBracketName.
    if (NameCharLength(m_pos, true) > 0) {
        ReadSymbol();
    } else if (c == '[') {
        ReadBracketName();
    } else if (c == '\'') {
        ReadText();
    } else if (IsDigit(c)) {
        ReadNumber();
    } else if (!ReadOperator()) {
        InvalidCharacter(m_pos);
    }
    m_token.End = m_pos;
}

// Byte length of the name character at `pos`, 0 when none is there.
std::size_t TFilterLexer::NameCharLength(std::size_t pos, bool first) const
{
    if (pos >= m_text.size()) {
        return 0;
    }
    const char c = m_text[pos];
    const auto byte = static_cast<unsigned char>(c);
    if (IsLetter(c) || c == '_') {
        return 1;
    }
    // A byte from 0x81 to 0xFE starts a name character whose full length CharLength gives.
    if (byte >= 0x81 && byte <= 0xFE) {
        return CharLength(m_text, pos);
    }
    // After the first character, digits, '.', '[' and ']' continue the name, so a.b[1] is one
    // symbol.
    if (!first && (IsDigit(c) || c == '.' || c == '[' || c == ']')) {
        return 1;
    }
    return 0;
}

void TFilterLexer::ReadSymbol()
{
    const std::size_t start = m_pos;
    m_pos += NameCharLength(m_pos, true);
    // The loop ends at the first position where NameCharLength returns 0, including at the end of
    // the text.
    while (std::size_t length = NameCharLength(m_pos, false)) {
        m_pos += length;
    }
    m_token.Text = std::string(m_text.substr(start, m_pos - start));
    m_token.Kind = TTokenKind::Symbol;
    // LIKE and IN become keyword tokens in any case. IS also takes in the NULL or NOT NULL after
    // it, so the token's End lies past those words.
    if (SameText(m_token.Text, "LIKE")) {
        m_token.Kind = TTokenKind::Like;
    } else if (SameText(m_token.Text, "IN")) {
        m_token.Kind = TTokenKind::In;
    } else if (SameText(m_token.Text, "IS")) {
        ReadIs();
    }
}

// After IS: NULL or NOT NULL must follow, each a run of letters after blanks.
void TFilterLexer::ReadIs()
{
    auto word = [this]() {
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) {
            ++m_pos;
        }
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && IsLetter(m_text[m_pos])) {
            ++m_pos;
        }
        return m_text.substr(start, m_pos - start);
    };
    // Only letters are read, so 'IS NOTNULL' reads the single word NOTNULL and throws, as does 'IS
    // NULLX'.
    std::string_view next = word();
    bool negated = false;
    if (SameText(next, "NOT")) {
        negated = true;
        next = word();
    }
    if (!SameText(next, "NULL")) {
        throw EDatabaseError("Invalid use of keyword");
    }
    m_token.Kind = negated ? TTokenKind::IsNotNull : TTokenKind::IsNull;
}

void TFilterLexer::ReadBracketName()
{
    // The first ']' ends the name and there is no escape, so [a b] gives the name 'a b' and a name
    // cannot contain ']'.
    const std::size_t close = m_text.find(']', m_pos + 1);
    if (close == std::string_view::npos) {
        throw EDatabaseError("Unterminated field name");
    }
    m_token.Text = std::string(m_text.substr(m_pos + 1, close - m_pos - 1));
    m_token.Kind = TTokenKind::Name;
    m_pos = close + 1;
}

// A quote inside the constant: doubled, it stands for one quote; with no quote anywhere after it,
// it ends the constant; otherwise it stays a character only when a plain word follows.
void TFilterLexer::ReadText()
{
    std::string &out = m_token.Text;
    std::size_t kept = 0;
    // Characters past kMaxTextChars are still read but dropped. The limit counts characters, not
    // bytes.
    auto keep = [&](std::string_view character) {
        if (kept < kMaxTextChars) {
            out.append(character);
            ++kept;
        }
    };
    ++m_pos;
    for (;;) {
        if (m_pos >= m_text.size()) {
            throw EDatabaseError("Unterminated string constant");
        }
        if (m_text[m_pos] == '\'') {
            const std::size_t after = m_pos + 1;
            // 'it''s' gives it's; the doubled quote never ends the constant.
            if (after < m_text.size() && m_text[after] == '\'') {
                keep("'");
                m_pos += 2;
                continue;
            }
            m_pos = after;
            // m_lastQuote < after means this is the last quote in the text, so it must close the
            // constant.
            if (m_lastQuote < after || !IsPlainWordAfterQuote(m_text, after, m_lastQuote)) {
                break;
            }
            keep("'");
            continue;
        }
        const std::size_t length = CharLength(m_text, m_pos);
        keep(m_text.substr(m_pos, length));
        m_pos += length;
    }
    m_token.Kind = TTokenKind::Text;
}

void TFilterLexer::ReadNumber()
{
    const std::size_t start = m_pos;
    auto digits = [this]() {
        while (m_pos < m_text.size() && IsDigit(m_text[m_pos])) {
            ++m_pos;
        }
    };
    digits();
    // A '.' with no digits after it is still consumed, so '2.' reads as 2.
    if (m_pos < m_text.size() && m_text[m_pos] == '.') {
        ++m_pos;
        digits();
    }
    if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
        std::size_t p = m_pos + 1;
        if (p < m_text.size() && (m_text[p] == '+' || m_text[p] == '-')) {
            ++p;
        }
        // The exponent is taken only when a digit follows the e and its optional sign. For '2e'
        // the number is 2, and the 'e' then starts a symbol token.
        if (p < m_text.size() && IsDigit(m_text[p])) {
            m_pos = p;
            digits();
        }
    }
    const std::string_view number = m_text.substr(start, m_pos - start);
    // No sign is read here; a leading '-' becomes a Sub token. Out of range, '1e400' becomes
    // infinity and '1e-400' becomes 0.
    const auto result =
        std::from_chars(number.data(), number.data() + number.size(), m_token.Number);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: infinity, or zero under a negative exponent.
        const bool tiny = number.find("e-") != std::string_view::npos ||
                          number.find("E-") != std::string_view::npos;
        m_token.Number = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    m_token.Kind = TTokenKind::Number;
}

bool TFilterLexer::ReadOperator()
{
    const char c = m_text[m_pos];
    // At the end of the text d is '\0', so a trailing '<' or '>' is read as a one-character
    // operator.
    const char d = m_pos + 1 < m_text.size() ? m_text[m_pos + 1] : '\0';
    TTokenKind kind;
    std::size_t length = 1;
    switch (c) {
        case '(':
            kind = TTokenKind::LParen;
            break;
        case ')':
            kind = TTokenKind::RParen;
            break;
        case ',':
            kind = TTokenKind::Comma;
            break;
        case '=':
            kind = TTokenKind::Eq;
            break;
        case '+':
            kind = TTokenKind::Add;
            break;
        case '-':
            kind = TTokenKind::Sub;
            break;
        case '*':
            kind = TTokenKind::Mul;
            break;
        case '/':
            kind = TTokenKind::Div;
            break;
        case '<':
            // '<=' and '<>' take two characters and any other '<' takes one; '!=' is not an
            // operator, so '!' is reported as an invalid character.
            kind = d == '=' ? TTokenKind::Le : d == '>' ? TTokenKind::Ne : TTokenKind::Lt;
            length = kind == TTokenKind::Lt ? 1 : 2;
            break;
        case '>':
            kind = d == '=' ? TTokenKind::Ge : TTokenKind::Gt;
            length = kind == TTokenKind::Ge ? 2 : 1;
            break;
        default:
            return false;
    }
    m_token.Kind = kind;
    m_pos += length;
    return true;
}

}  // namespace tessary::store::filter
