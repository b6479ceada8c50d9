// The parser of the filter language: builds the expression tree and checks it.
//
//   expr      := and { OR and }
//   and       := not { AND not }
//   not       := NOT not | relation
//   relation  := sum [ (= | <> | < | > | <= | >= | LIKE) sum | IS [NOT] NULL
//                      | IN "(" expr { "," expr } ")" ]
//   sum       := product { (+ | -) product }
//   product   := unary { (* | / | MOD) unary }
//   unary     := - unary | primary
//   primary   := function "(" [ expr { "," expr } ] ")" | NULL | TRUE | FALSE | name | [name]
//              | 'text' | number | "(" expr ")"
//
// A function is one of the names of functions.h directly followed by "(" (blanks between are
// allowed); any other name is a field of the table. The words AND OR NOT NULL TRUE FALSE MOD are
// keywords in any case; a field with such a name is written in square brackets.
#pragma once

#include "store/dataset.h"
#include "store/filter/lexer.h"
#include "store/filter/tree.h"

#include <memory>
#include <string>
#include <string_view>

namespace tessary::store::filter {

class TFilterParser
{
public:
    // Deeper nesting, or a longer chain of arithmetic, is refused as an incorrectly formed
    // expression: it keeps parsing and evaluation within a small, fixed stack.
    static constexpr int kMaxDepth = 128;

    // `options` holds the bits foCaseInsensitive and foNoPartialCompare. The text must stay alive
    // during Parse.
    TFilterParser(std::string_view text, const TDataSet &table, std::uint8_t options);

    // Parses the whole text. Throws EDatabaseError with the parse error's message; a name that is
    // not a field raises "<table>: Field '<name>' not found".
    std::unique_ptr<TExprNode> Parse();

private:
    using TNode = std::unique_ptr<TExprNode>;

    TNode ParseExpr();
    TNode ParseAnd();
    TNode ParseLogicalChain(TCANOperator op);
    TNode ParseNot();
    TNode ParseRelation();
    TNode ParseSum();
    TNode ParseProduct();
    TNode ParseUnary();
    TNode ParsePrimary();
    TNode ParseFunction(TFunction function);
    TNode ParseIn(TNode left);

    TNode MakeField(const std::string &name);
    TNode MakeRelation(TCANOperator op, TNode left, TNode right);
    TNode MakeLike(TNode left, TNode right);
    TNode MakeComparison(TCANOperator op, TNode field, const TExprNode &constant);
    TNode MakeArithmetic(TCANOperator op, TNode left, TNode right);
    void PlanLike(TExprNode &like, const TExprNode &left, const TExprNode &right);
    bool WantsComparisonNode(const TExprNode &left, const TExprNode &right) const;
    bool IsSymbol(std::string_view upper) const;

    TFilterLexer m_lexer;
    const TDataSet &m_table;
    std::uint8_t m_options;
    int m_nesting = 0;
    bool m_hasAggregate = false;
};

}  // namespace tessary::store::filter
