// The type rules of the filter language, checked while the tree is built.
//
//   compared values   of one type; numbers and date-times compare with each other; a constant
//                     beside a value that is not one is converted to that value's type ('5' to a
//                     number, '2009-06-19' to a date-time, 5 to the text '5'), or the expression
//                     is refused
//   arithmetic        number op number; text + text; date-time +/- number; date-time - date-time
//   AND, OR, NOT      conditions only
// Every refusal is EDatabaseError "Type mismatch in expression".
#pragma once

#include "store/fields.h"
#include "store/filter/tree.h"

namespace tessary::store::filter {

inline bool IsTextual(TStaticType type)
{
    return type == TStaticType::Text || type == TStaticType::Memo;
}

inline bool IsNumeric(TStaticType type)
{
    return type == TStaticType::Number || type == TStaticType::DateTime;
}

// Converts a constant node to `target`; false when it cannot be (the node is then unchanged).
bool CoerceConstant(TExprNode &constant, TStaticType target);
// Makes two compared values agree in type, converting a constant that meets a non-constant.
void Reconcile(TExprNode &a, TExprNode &b);
// A condition: boolean, or the NULL that NOT NULL yields.
void RequireCondition(const TExprNode &node);
// The result type of + - * / MOD, after converting a text constant beside a number.
TStaticType ArithmeticType(TCANOperator op, TExprNode &left, TExprNode &right);

// No field and nothing that changes between records: the value can be computed once.
bool IsConstantTree(const TExprNode &node);

// How a field of a type is read, and what it yields.
TFieldRead ReadOf(TFieldType type);
TStaticType TypeOf(TFieldRead read);

}  // namespace tessary::store::filter
