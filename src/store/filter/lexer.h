// Tokens of the filter language.
//
//   blanks      every byte up to " " (control characters too) between tokens; "/*" ... "*/"
//   name        a letter, "_" or a character from byte 0x81 to 0xFE, then letters, digits, "_",
//               ".", "[", "]" and such characters; LIKE, IN and IS [NOT] NULL in any case are
//               operators, every other name is a symbol that the parser interprets
//   [name]      any characters up to the next "]"
//   'text'      a text constant (TFilterLexer::ReadText gives its quote rules)
//   number      digits [ "." digits ] [ ("e" | "E") ["+" | "-"] digits ]
//   operators   ( ) , = <> < > <= >= + - * /
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::store::filter {

enum class TTokenKind {
    End,
    Symbol,  // a name, a function name or a keyword such as AND
    Name,    // a name in square brackets
    Text,    // a text constant
    Number,
    LParen,
    RParen,
    Comma,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Add,
    Sub,
    Mul,
    Div,
    Like,
    In,
    IsNull,
    IsNotNull,
};

struct TToken
{
    TTokenKind Kind = TTokenKind::End;
    std::size_t Begin = 0;  // the token's source text is [Begin, End)
    std::size_t End = 0;
    std::string Text;  // the symbol, the name, or the text constant's characters
    double Number = 0;
};

class TFilterLexer
{
public:
    // At most this many characters of a text constant are kept; the rest are dropped silently.
    static constexpr std::size_t kMaxTextChars = 256;

    // The text must stay alive while the lexer is used. Reads no token yet.
    explicit TFilterLexer(std::string_view text);

    // Reads the next token. Throws EDatabaseError "Unterminated string constant", "Unterminated
    // field name" or "Invalid filter expression character: '<c>'".
    void Next();

    const TToken &Token() const { return m_token; }

    // The current token's source text in single quotes, or "nothing" at the end of the text.
    std::string TokenName() const;
    // True when "(" is the next character after blanks and control characters.
    bool NextIsLParen() const;

private:
    void SkipBlanksAndComments();
    void ReadSymbol();
    void ReadIs();
    void ReadBracketName();
    void ReadText();
    void ReadNumber();
    bool ReadOperator();
    std::size_t NameCharLength(std::size_t pos, bool first) const;
    [[noreturn]] void InvalidCharacter(std::size_t pos) const;

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_lastQuote;
    TToken m_token;
};

}  // namespace tessary::store::filter
