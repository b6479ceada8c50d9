/*
 * Evaluates a parsed filter tree to a TValue, reading fields from a stored record when the context
 * carries one, or else from the table's active record through its field objects. EvaluateNode
 * dispatches on the node class, and the helpers call back into it for their operands. A null
 * operand makes comparisons, IN and LIKE false and arithmetic null, and EvaluateCondition treats
 * anything but a Boolean true as a failed test. Non-constant LIKE patterns are compiled through
 * the context's TPatternCache, and EvaluatesOnRecords tells callers whether a tree may run against
 * stored records.
 */
#include "store/filter/evaluator.h"

#include "store/datetime.h"
#include "store/errors.h"
#include "store/fields.h"
#include "store/filter/functions.h"
#include "store/filter/utf8.h"

#include <cmath>
#include <string>

namespace tessary::store::filter {

namespace {

// The message is the text, then the code in parentheses, then the tail.
[[noreturn]] void FilterError(const char *text, long long code, const char *tail = "")
{
    throw EMemTableFilterError(std::string(text) + " (" + std::to_string(code) + ")" + tail);
}

// Field reads. A stored record's value is read as the field objects read it: a null text or memo
// is empty, and a memo's block is its value.
bool FieldIsNull(int index, const TEvalContext &c)
{
    // A stored record takes precedence over the table, so the same tree can test records other
    // than the active one.
    if (c.Record) {
        return !c.Record->Values[static_cast<std::size_t>(index)].HasValue;
    }
    return c.Table->Field(index).IsNull();
}

std::string_view FieldText(int index, const TEvalContext &c)
{
    if (c.Record) {
        const TqelFieldValue &value = c.Record->Values[static_cast<std::size_t>(index)];
        return value.HasValue ? value.Text.View() : std::string_view();
    }
    return c.Table->Field(index).TextView();
}

TValue ReadField(const TExprNode &node, const TEvalContext &c)
{
    // A memo read is never null, since an unwritten memo yields empty text; this is why IS BLANK
    // on a memo field is false in Unary.
    if (node.Read == TFieldRead::Memo) {
        return TValue::TextView(FieldText(node.FieldIndex, c));  // unwritten: the empty text
    }
    if (node.Read == TFieldRead::Unknown) {
        FilterError("Unknown fieldtype", node.FieldType);
    }
    if (FieldIsNull(node.FieldIndex, c)) {
        return TValue();
    }
    // Only the Text and Integer reads are told apart here; any other read takes the stored
    // milliseconds as a date-time.
    if (c.Record) {
        // The types EvaluatesOnRecords lets through: text, ftAutoInc and ftDateTime.
        const TqelFieldValue &value = c.Record->Values[static_cast<std::size_t>(node.FieldIndex)];
        switch (node.Read) {
            case TFieldRead::Text:
                return TValue::TextView(value.Text.View());
            case TFieldRead::Integer:
                return TValue::Number(value.Int);
            default:
                return TValue::DateTime(MSecsToDateTime(value.MSecs));
        }
    }
    const TField &field = c.Table->Field(node.FieldIndex);
    switch (node.Read) {
        case TFieldRead::Text:
            return TValue::TextView(field.TextView());
        case TFieldRead::Integer:
            return TValue::Number(field.AsInteger());
        case TFieldRead::Float:
            return TValue::Number(field.AsFloat());
        default:
            return TValue::DateTime(field.AsFloat());
    }
}

TValue Unary(const TExprNode &node, const TEvalContext &c)
{
    const TExprNode &operand = *node.Operands[0];
    if (node.Operator == coISBLANK || node.Operator == coNOTBLANK) {
        bool isNull;
        if (operand.NodeClass == nodeFIELD) {
            isNull = operand.Read != TFieldRead::Memo && FieldIsNull(operand.FieldIndex, c);
        } else {
            isNull = EvaluateNode(operand, c).IsNull();
        }
        return TValue::Boolean(node.Operator == coISBLANK ? isNull : !isNull);
    }
    const TValue v = EvaluateNode(operand, c);
    switch (node.Operator) {
        case coNOT:
            // NOT and unary minus pass a null through unchanged.
            return v.IsNull() ? TValue() : TValue::Boolean(!v.AsBoolean());
        case coMINUS:
            return v.IsNull() ? TValue() : TValue::Number(-v.AsNumber());
        default:
            FilterError("Unknown operator", node.Operator);
    }
}

TValue AndOr(const TExprNode &node, const TEvalContext &c)
{
    TValue result = EvaluateNode(*node.Operands[0], c);
    for (std::size_t i = 1; i < node.Operands.size(); ++i) {
        const TValue next = EvaluateNode(*node.Operands[i], c);
        // The logic is not three-valued: a null on either side makes the running result false, so
        // NULL OR TRUE is false. All operands are evaluated, with no short circuit.
        if (result.IsNull() || next.IsNull()) {
            result = TValue::Boolean(false);
        } else if (node.Operator == coAND) {
            result = TValue::Boolean(result.AsBoolean() && next.AsBoolean());
        } else {
            result = TValue::Boolean(result.AsBoolean() || next.AsBoolean());
        }
    }
    return result;
}

bool Relation(TCANOperator op, int c)
{
    switch (op) {
        case coEQ:
            return c == 0;
        case coNE:
            return c != 0;
        case coGT:
            return c > 0;
        case coLT:
            return c < 0;
        case coGE:
            return c >= 0;
        // Any operator not matched above is taken as coLE; Binary only passes operators from coEQ
        // to coLE.
        default:
            return c <= 0;  // coLE
    }
}

TValue Arithmetic(const TExprNode &node, const TValue &l, const TValue &r)
{
    if (l.IsNull() || r.IsNull()) {
        return TValue();
    }
    // A text-typed node only concatenates, converting each side with ValueToText.
    if (node.Type == TStaticType::Text) {
        if (node.Operator != coADD) {
            FilterError("Operator not supported", node.Operator, ".");
        }
        return TValue::Text(ValueToText(l) + ValueToText(r));
    }
    const double a = l.AsNumber();
    const double b = r.AsNumber();
    double result;
    switch (node.Operator) {
        case coADD:
            result = a + b;
            break;
        case coSUB:
            result = a - b;
            break;
        case coMUL:
            result = a * b;
            break;
        case coDIV:
            // Division or modulo by zero yields null rather than infinity or NaN, so a comparison
            // against the result is false.
            if (b == 0) {
                return TValue();  // no number results
            }
            result = a / b;
            break;
        case coMOD:
            if (b == 0) {
                return TValue();
            }
            result = std::fmod(a, b);
            break;
        default:
            FilterError("Unknown operator", node.Operator);
    }
    return node.Type == TStaticType::DateTime ? TValue::DateTime(result) : TValue::Number(result);
}

TValue In(const TExprNode &node, const TEvalContext &c)
{
    // A null left side is never IN the list; null items are skipped, and the first equal item ends
    // the search.
    const TValue v = EvaluateNode(*node.Operands[0], c);
    if (v.IsNull()) {
        return TValue::Boolean(false);
    }
    for (std::size_t i = 1; i < node.Operands.size(); ++i) {
        const TValue item = EvaluateNode(*node.Operands[i], c);
        if (!item.IsNull() && CompareValues(v, item) == 0) {
            return TValue::Boolean(true);
        }
    }
    return TValue::Boolean(false);
}

// The mask of a LIKE node: compiled when parsed, or from this record's pattern.
const TLikeMask &MaskOf(const TLikePlan &plan, const TValue &pattern, const TEvalContext &c)
{
    // A constant pattern was compiled once when parsed; its stored compile error is thrown again
    // for each record tested.
    if (plan.ConstantPattern) {
        if (plan.MaskError) {
            throw EMaskException(*plan.MaskError);
        }
        return *plan.Mask;
    }
    return c.Patterns.MaskOf(plan, ValueToText(pattern));
}

bool MatchText(const TLikeMask &mask, const TValue &value)
{
    if (value.Kind() == TValueKind::Text) {
        return mask.Matches(value.Chars());
    }
    return mask.Matches(ValueToText(value));
}

TValue Like(const TExprNode &node, const TEvalContext &c)
{
    const TLikePlan &plan = *node.Like;
    TValue left;
    if (plan.LeftField >= 0) {
        // A field on the left is read directly as text. A memo is tested even when unwritten, as
        // empty text, while a null text field leaves the left side null and the result false.
        if (plan.LeftMemo || !FieldIsNull(plan.LeftField, c)) {
            left = TValue::TextView(FieldText(plan.LeftField, c));
        }
    } else {
        left = EvaluateNode(*node.Operands[0], c);
    }
    TValue right;
    if (!plan.ConstantPattern) {
        right = EvaluateNode(*node.Operands[1], c);
    }
    // PatternNull marks a null constant pattern, which fails like a null operand.
    if (left.IsNull() || plan.PatternNull || (!plan.ConstantPattern && right.IsNull())) {
        return TValue::Boolean(false);
    }
    return TValue::Boolean(MatchText(MaskOf(plan, right, c), left));
}

TValue Binary(const TExprNode &node, const TEvalContext &c)
{
    switch (node.Operator) {
        case coAND:
        case coOR:
            return AndOr(node, c);
        case coLIKE:
            return Like(node, c);
        case coIN:
            return In(node, c);
        default:
            break;
    }
    const TValue l = EvaluateNode(*node.Operands[0], c);
    const TValue r = EvaluateNode(*node.Operands[1], c);
    if (node.Operator >= coEQ && node.Operator <= coLE) {
        if (l.IsNull() || r.IsNull()) {
            return TValue::Boolean(false);
        }
        return TValue::Boolean(Relation(node.Operator, CompareValues(l, r)));
    }
    return Arithmetic(node, l, r);
}

// =, <> or LIKE between a text field and a text constant, with case and partial-length rules.
TValue Compare(const TExprNode &node, const TEvalContext &c)
{
    const TValue v = ReadField(*node.Operands[0], c);
    if (v.IsNull()) {
        return TValue::Boolean(false);
    }
    std::string_view text = v.Chars();
    std::string upper;
    // Only the field side is uppercased here; the constant is compared as the node holds it.
    if (node.CaseInsensitive) {
        upper = LocaleUpper(text);
        text = upper;
    }
    if (node.Operator == coLIKE) {
        // No per-record pattern is passed, and the match runs on the text as possibly uppercased
        // above.
        return TValue::Boolean(MaskOf(*node.Like, TValue(), c).Matches(text));
    }
    // Keeps only the bytes PrefixBytes returns for PartialLength, so only a prefix is compared; if
    // that is 3 bytes, "Smithers" compares as "Smi".
    if (node.PartialLength > 0) {
        text = text.substr(0, PrefixBytes(text, node.PartialLength));
    }
    switch (node.Operator) {
        case coEQ:
            return TValue::Boolean(text == node.Constant.Chars());
        case coNE:
            return TValue::Boolean(text != node.Constant.Chars());
        default:
            FilterError("Unknown operator", node.Operator);
    }
}

TValue Function(const TExprNode &node, const TEvalContext &c)
{
    // Every argument is evaluated before the call, null or not; CallFunction alone decides how
    // nulls are treated.
    std::vector<TValue> args;
    args.reserve(node.Operands.size());
    for (const auto &operand : node.Operands) {
        args.push_back(EvaluateNode(*operand, c));
    }
    return CallFunction(node, args);
}

}  // namespace

const TLikeMask &TPatternCache::MaskOf(const TLikePlan &plan, const std::string &pattern)
{
    // Entries are keyed by the plan's address, so each LIKE node gets one slot and the plan must
    // outlive the cache.
    TEntry *entry = nullptr;
    for (TEntry &e : m_entries) {
        if (e.Plan == &plan) {
            entry = &e;
            break;
        }
    }
    if (!entry) {
        entry = &m_entries.emplace_back();
        entry->Plan = &plan;
    }
    // Recompiles only when this record's pattern text differs from the last one compiled for the
    // plan, so patterns that alternate between records are compiled each time.
    if (!entry->Mask || pattern != entry->Pattern) {
        entry->Mask.reset();
        entry->Mask.emplace(pattern);
        entry->Pattern = pattern;
    }
    return *entry->Mask;
}

TValue EvaluateNode(const TExprNode &node, const TEvalContext &c)
{
    switch (node.NodeClass) {
        case nodeFIELD:
            return ReadField(node, c);
        case nodeCONST:
            // The tree outlives the evaluation, so a text constant is lent, not copied.
            return node.Constant.Kind() == TValueKind::Text
                       ? TValue::TextView(node.Constant.Chars())
                       : node.Constant;
        case nodeUNARY:
            return Unary(node, c);
        case nodeBINARY:
            return Binary(node, c);
        case nodeCOMPARE:
            return Compare(node, c);
        case nodeFUNC:
            return Function(node, c);
        default:
            FilterError("iClass Out of range", node.NodeClass);
    }
}

// Without a stored record, the active record is read through field objects, and the pattern cache
// lives only for this one call.
TValue EvaluateNode(const TExprNode &node, const TDataSet &table)
{
    TPatternCache patterns;
    return EvaluateNode(node, TEvalContext{&table, nullptr, patterns});
}

bool EvaluateCondition(const TExprNode &root, const TEvalContext &context)
{
    // A null or non-Boolean result, such as a bare number, counts as not matching.
    const TValue v = EvaluateNode(root, context);
    return v.Kind() == TValueKind::Boolean && v.AsBoolean();
}

bool EvaluatesOnRecords(const TExprNode &root)
{
    // Walks the whole tree. A field of any type other than text, memo, auto-increment or
    // date-time, a GetDate call, or a case-insensitive compare anywhere in it makes the tree unfit
    // for stored records.
    if (root.NodeClass == nodeFIELD) {
        switch (root.FieldType) {
            case ftString:
            case ftMemo:
            case ftAutoInc:
            case ftDateTime:
                break;
            default:
                return false;
        }
    }
    if ((root.NodeClass == nodeFUNC && root.Function == TFunction::GetDate) ||
        (root.NodeClass == nodeCOMPARE && root.CaseInsensitive)) {
        return false;
    }
    for (const auto &operand : root.Operands) {
        if (!EvaluatesOnRecords(*operand)) {
            return false;
        }
    }
    return true;
}

}  // namespace tessary::store::filter
