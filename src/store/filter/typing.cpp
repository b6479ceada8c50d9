/*
 * Applies the filter language's type rules to nodes as the tree is built, throwing "Type mismatch
 * in expression" on any refusal. CoerceConstant rewrites a constant node's value and type in
 * place. Reconcile and ArithmeticType call it so that a constant takes the type of the
 * non-constant beside it before the two types are checked. ReadOf and TypeOf map a field's stored
 * type to how it is read and then to the type it yields. IsConstantTree tells whether a subtree
 * can be computed once for all records.
 */
#include "store/filter/typing.h"

#include "store/errors.h"
#include "store/filter/functions.h"

#include <algorithm>
#include <utility>

namespace tessary::store::filter {

namespace {

[[noreturn]] void TypeMismatch()
{
    throw EDatabaseError("Type mismatch in expression");
}

}  // namespace

// Equal types, or two textual ones, succeed without touching the node. For example, number 5 to
// Text gives "5", text '5' to Number gives 5, and 'abc' to Number fails and leaves the node as it
// was.
bool CoerceConstant(TExprNode &constant, TStaticType target)
{
    const TValue &v = constant.Constant;
    const TStaticType from = constant.Type;
    double number = 0;
    if (from == target || (IsTextual(from) && IsTextual(target))) {
        return true;
    }
    if (IsTextual(target) && IsNumeric(from)) {
        constant.Constant = TValue::Text(ValueToText(v));
    } else if (target == TStaticType::Number && from == TStaticType::Text &&
               TextToNumber(v.Chars(), number)) {
        constant.Constant = TValue::Number(number);
    } else if (target == TStaticType::DateTime && from == TStaticType::Text &&
               TextToDateTime(v.Chars(), number)) {
        constant.Constant = TValue::DateTime(number);
    } else if (IsNumeric(target) && IsNumeric(from)) {
        constant.Constant = target == TStaticType::DateTime ? TValue::DateTime(v.AsNumber())
                                                            : TValue::Number(v.AsNumber());
    } else {
        return false;
    }
    // A memo target is stored as Text, so a constant never carries the memo type.
    constant.Type = target == TStaticType::Memo ? TStaticType::Text : target;
    return true;
}

void Reconcile(TExprNode &a, TExprNode &b)
{
    // A NULL side, as in a field compared with NULL, accepts any type, so nothing is converted.
    if (a.Type == TStaticType::Null || b.Type == TStaticType::Null) {
        return;
    }
    const bool aConst = a.NodeClass == nodeCONST;
    const bool bConst = b.NodeClass == nodeCONST;
    // Only a constant that faces a non-constant is converted; two constants must already agree
    // under the check below.
    if (aConst && !bConst && !CoerceConstant(a, b.Type)) {
        TypeMismatch();
    }
    if (bConst && !aConst && !CoerceConstant(b, a.Type)) {
        TypeMismatch();
    }
    const bool same = a.Type == b.Type || (IsTextual(a.Type) && IsTextual(b.Type)) ||
                      (IsNumeric(a.Type) && IsNumeric(b.Type));
    // Other is refused even on both sides, as with two fields whose type ReadOf maps to Unknown.
    if (!same || a.Type == TStaticType::Other) {
        TypeMismatch();
    }
}

void RequireCondition(const TExprNode &node)
{
    if (node.Type != TStaticType::Boolean && node.Type != TStaticType::Null) {
        TypeMismatch();
    }
}

bool IsConstantTree(const TExprNode &node)
{
    // A comparison node's operand is a field. GetDate and the aggregates change between
    // evaluations or records. A leaf with no operands, such as a constant, passes because all_of
    // over nothing is true.
    if (node.NodeClass == nodeFIELD || node.NodeClass == nodeCOMPARE) {
        return false;
    }
    if (node.NodeClass == nodeFUNC &&
        (node.Function == TFunction::GetDate || IsAggregate(node.Function))) {
        return false;
    }
    return std::all_of(node.Operands.begin(), node.Operands.end(), [](const auto &operand) {
        return IsConstantTree(*operand);
    });
}

TFieldRead ReadOf(TFieldType type)
{
    switch (type) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
            return TFieldRead::Text;
        case ftMemo:
        case ftFmtMemo:
            return TFieldRead::Memo;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
            return TFieldRead::Integer;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd:
            return TFieldRead::Float;
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp:
            return TFieldRead::DateTime;
        // Any type not listed reads as Unknown, which TypeOf turns into Other.
        default:
            return TFieldRead::Unknown;
    }
}

TStaticType TypeOf(TFieldRead read)
{
    switch (read) {
        case TFieldRead::Text:
            return TStaticType::Text;
        case TFieldRead::Memo:
            return TStaticType::Memo;
        case TFieldRead::Integer:
        // Integer and float fields both yield Number, so they compare and compute together.
        case TFieldRead::Float:
            return TStaticType::Number;
        case TFieldRead::DateTime:
            return TStaticType::DateTime;
        default:
            return TStaticType::Other;
    }
}

TStaticType ArithmeticType(TCANOperator op, TExprNode &left, TExprNode &right)
{
    // A text constant beside a number or a date-time is read as one.
    using TPair = std::pair<TExprNode *, TExprNode *>;
    // Each side is tried as the constant in turn. A text is converted first to the other side's
    // type and otherwise to a number. For example, '3' beside a date-time is not a date form, so
    // it becomes 3, and the sum is date-time + 3.
    for (const auto &[constant, other] : {TPair{&left, &right}, TPair{&right, &left}}) {
        if (constant->NodeClass == nodeCONST && other->NodeClass != nodeCONST &&
            constant->Type == TStaticType::Text && IsNumeric(other->Type) &&
            !CoerceConstant(*constant, other->Type) &&
            !CoerceConstant(*constant, TStaticType::Number)) {
            TypeMismatch();
        }
    }
    const TStaticType l = left.Type;
    const TStaticType r = right.Type;
    // Only + joins texts; a memo operand is not Text here, so it falls through and is refused.
    if (l == TStaticType::Text && r == TStaticType::Text && op == coADD) {
        return TStaticType::Text;
    }
    if (l == TStaticType::Number && r == TStaticType::Number) {
        return TStaticType::Number;
    }
    // Both numeric but different means one number and one date-time, in either order: 3 +
    // date-time gives a date-time.
    if (op == coADD && IsNumeric(l) && IsNumeric(r) && l != r) {
        return TStaticType::DateTime;
    }
    // A date-time minus a date-time is a number of days, and minus a number it is a date-time. A
    // number minus a date-time, and any *, / or MOD not on two numbers, is refused.
    if (op == coSUB && l == TStaticType::DateTime && IsNumeric(r)) {
        return r == TStaticType::DateTime ? TStaticType::Number : TStaticType::DateTime;
    }
    TypeMismatch();
}

}  // namespace tessary::store::filter
