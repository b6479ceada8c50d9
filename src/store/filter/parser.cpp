/*
 * Parses a filter expression, by recursive descent, into a tree of TExprNode, checking operand
 * types as each node is built. Parse primes the shared lexer and descends OR chains, AND chains,
 * NOT, relations, sums, products, unary minus and primaries; each level reads tokens from m_lexer
 * and returns positioned on the first token it does not use. TNestingGuard bounds recursion
 * through m_nesting, and Finish bounds each node's Depth, both against kMaxDepth. Comparisons with
 * NULL become blank tests, text-field comparisons with a text constant may become comparison nodes
 * shaped by m_options, and LIKE nodes get a plan that holds a precompiled mask when the pattern is
 * constant. Aggregate functions are only noted while parsing and refused once the whole tree is
 * built.
 */
#include "store/filter/parser.h"

#include "store/errors.h"
#include "store/filter/evaluator.h"
#include "store/filter/functions.h"
#include "store/filter/typing.h"
#include "store/filter/utf8.h"
#include "store/memtable.h"

#include <algorithm>

namespace tessary::store::filter {

namespace {

using TNode = std::unique_ptr<TExprNode>;

[[noreturn]] void Fail(const char *message)
{
    throw EDatabaseError(message);
}

[[noreturn]] void TypeMismatch()
{
    Fail("Type mismatch in expression");
}

// Counts one level of nesting for as long as it lives.
class TNestingGuard
{
public:
    explicit TNestingGuard(int &nesting)
        : m_nesting(nesting)
    {
        // The count rises before the check, so kMaxDepth levels are allowed and the next one
        // throws.
        if (++m_nesting > TFilterParser::kMaxDepth) {
            Fail("Incorrectly formed filter expression");
        }
    }

    // The count drops when the guarded parse function returns or unwinds, so sibling
    // subexpressions such as "(a) AND (b)" do not add up.
    ~TNestingGuard() { --m_nesting; }

    TNestingGuard(const TNestingGuard &) = delete;
    TNestingGuard &operator=(const TNestingGuard &) = delete;

private:
    int &m_nesting;
};

// Operands start empty and Depth is left to Finish.
TNode NewNode(TNodeClass nodeClass, TCANOperator op, TStaticType type)
{
    auto node = std::make_unique<TExprNode>();
    node->NodeClass = nodeClass;
    node->Operator = op;
    node->Type = type;
    return node;
}

// Sets the node's depth from its operands; a tree deeper than the limit is refused.
TNode Finish(TNode node)
{
    // Example: operands of depth 1 and 3 give this node depth 4. Leaves from Constant and
    // MakeField skip Finish, so they keep the Depth a new TExprNode starts with.
    int depth = 0;
    for (const auto &operand : node->Operands) {
        depth = std::max(depth, operand->Depth);
    }
    node->Depth = depth + 1;
    if (node->Depth > TFilterParser::kMaxDepth) {
        Fail("Incorrectly formed filter expression");
    }
    return node;
}

TNode Unary(TCANOperator op, TStaticType type, TNode operand)
{
    TNode node = NewNode(nodeUNARY, op, type);
    node->Operands.push_back(std::move(operand));
    return Finish(std::move(node));
}

// Not passed through Finish: a constant has no operands to measure.
TNode Constant(TValue value, TStaticType type)
{
    TNode node = NewNode(nodeCONST, coNOTDEFINED, type);
    node->Constant = std::move(value);
    return node;
}

bool IsNullConstant(const TExprNode &node)
{
    return node.NodeClass == nodeCONST && node.Constant.IsNull();
}

void RefuseNullConstants(const TExprNode &left, const TExprNode &right)
{
    if (IsNullConstant(left) || IsNullConstant(right)) {
        Fail("NULL only allowed with '=' and '<>'");
    }
}

// Used both to plan LIKE on a field and to decide whether a comparison node can replace a general
// relation.
bool IsTextField(const TExprNode &node)
{
    return node.NodeClass == nodeFIELD &&
           (node.Read == TFieldRead::Text || node.Read == TFieldRead::Memo);
}

}  // namespace

TFilterParser::TFilterParser(std::string_view text, const TDataSet &table, std::uint8_t options)
    : m_lexer(text)
    , m_table(table)
    , m_options(options)
{}

std::unique_ptr<TExprNode> TFilterParser::Parse()
{
    // The lexer reads no token on construction, so the first one is read here.
    m_lexer.Next();
    TNode root = ParseExpr();
    // Example: "a = 1 b" parses "a = 1" and stops at the symbol b.
    if (m_lexer.Token().Kind != TTokenKind::End) {
        Fail("Filter expression incorrectly terminated");
    }
    // Checked only after the whole tree is built, so an aggregate anywhere, even in a function
    // argument, is refused.
    if (m_hasAggregate) {
        Fail("Aggregate expressions not allowed in filters");
    }
    // Example: "a + 1" parses cleanly but yields a number, not a condition.
    if (root->Type != TStaticType::Boolean) {
        Fail("Incorrectly formed filter expression");
    }
    return root;
}

// `upper` must already be upper case; only ASCII letters of the token are folded. A bracketed name
// is a Name token, so "[AND]" never matches a keyword here.
bool TFilterParser::IsSymbol(std::string_view upper) const
{
    const TToken &t = m_lexer.Token();
    if (t.Kind != TTokenKind::Symbol || t.Text.size() != upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < upper.size(); ++i) {
        if (AsciiUpperChar(static_cast<unsigned char>(t.Text[i])) !=
            static_cast<unsigned char>(upper[i])) {
            return false;
        }
    }
    return true;
}

// ---- Conditions -------------------------------------------------------------------------------

TNode TFilterParser::ParseExpr()
{
    // Parenthesised subexpressions, IN items and function arguments all enter through here, so
    // each counts one nesting level.
    TNestingGuard guard(m_nesting);
    return ParseLogicalChain(coOR);
}

TNode TFilterParser::ParseAnd()
{
    return ParseLogicalChain(coAND);
}

// A chain of AND (or of OR) becomes one node whose operands are evaluated left to right.
TNode TFilterParser::ParseLogicalChain(TCANOperator op)
{
    // "a OR b OR c" becomes a single OR node with three operands rather than nested pairs, which
    // keeps Depth low for long chains.
    const std::string_view word = op == coOR ? "OR" : "AND";
    TNode first = op == coOR ? ParseAnd() : ParseNot();
    // A lone operand is returned unchanged and is not checked as a condition here.
    if (!IsSymbol(word)) {
        return first;
    }
    TNode chain = NewNode(nodeBINARY, op, TStaticType::Boolean);
    chain->Operands.push_back(std::move(first));
    while (IsSymbol(word)) {
        m_lexer.Next();
        chain->Operands.push_back(op == coOR ? ParseAnd() : ParseNot());
    }
    // Operands are checked only after the whole chain is read; a NULL operand gets the same
    // message as other misuses of NULL.
    for (const auto &operand : chain->Operands) {
        if (IsNullConstant(*operand)) {
            Fail("NULL only allowed with '=' and '<>'");
        }
        RequireCondition(*operand);
    }
    return Finish(std::move(chain));
}

TNode TFilterParser::ParseNot()
{
    if (!IsSymbol("NOT")) {
        return ParseRelation();
    }
    // Each NOT counts a level, so "NOT NOT x" uses two.
    TNestingGuard guard(m_nesting);
    m_lexer.Next();
    TNode operand = ParseNot();
    RequireCondition(*operand);
    return Unary(coNOT, TStaticType::Boolean, std::move(operand));
}

TNode TFilterParser::ParseRelation()
{
    // At most one relational operator is read: in "a = b = c" the second "=" is left over and
    // Parse reports the expression as incorrectly terminated.
    TNode left = ParseSum();
    TCANOperator op;
    switch (m_lexer.Token().Kind) {
        case TTokenKind::Eq:
            op = coEQ;
            break;
        case TTokenKind::Ne:
            op = coNE;
            break;
        case TTokenKind::Gt:
            op = coGT;
            break;
        case TTokenKind::Lt:
            op = coLT;
            break;
        case TTokenKind::Ge:
            op = coGE;
            break;
        case TTokenKind::Le:
            op = coLE;
            break;
        case TTokenKind::Like:
            m_lexer.Next();
            // The pattern side is a whole sum, so "a LIKE 'x' + b" is accepted.
            return MakeLike(std::move(left), ParseSum());
        case TTokenKind::IsNull:
        case TTokenKind::IsNotNull: {
            const bool isNull = m_lexer.Token().Kind == TTokenKind::IsNull;
            m_lexer.Next();
            // The lexer already joined IS [NOT] NULL into one token; the tested operand may be of
            // any type.
            return Unary(isNull ? coISBLANK : coNOTBLANK, TStaticType::Boolean, std::move(left));
        }
        case TTokenKind::In:
            m_lexer.Next();
            return ParseIn(std::move(left));
        default:
            return left;
    }
    // Only the six comparison operators reach here; every other case has returned.
    m_lexer.Next();
    return MakeRelation(op, std::move(left), ParseSum());
}

TNode TFilterParser::ParseIn(TNode left)
{
    if (m_lexer.Token().Kind != TTokenKind::LParen) {
        throw EDatabaseError("'(' expected but " + m_lexer.TokenName() + " found");
    }
    m_lexer.Next();
    if (m_lexer.Token().Kind == TTokenKind::RParen) {
        Fail("IN predicate list may not be empty");
    }
    // An empty list is reported before a NULL left operand is.
    if (IsNullConstant(*left)) {
        Fail("NULL only allowed with '=' and '<>'");
    }
    if (left->Type == TStaticType::Memo) {
        TypeMismatch();
    }
    TNode in = NewNode(nodeBINARY, coIN, TStaticType::Boolean);
    in->Operands.push_back(std::move(left));
    for (;;) {
        // Each item is a full expression, as in "x IN (1, 2 + 3)", and is reconciled with the
        // tested value, not with the other items.
        TNode item = ParseExpr();
        Reconcile(*in->Operands[0], *item);
        in->Operands.push_back(std::move(item));
        if (m_lexer.Token().Kind == TTokenKind::Comma) {
            m_lexer.Next();
            continue;
        }
        if (m_lexer.Token().Kind != TTokenKind::RParen) {
            throw EDatabaseError("')' or ',' expected but " + m_lexer.TokenName() + " found");
        }
        m_lexer.Next();
        return Finish(std::move(in));
    }
}

// ---- Relations --------------------------------------------------------------------------------

TNode TFilterParser::MakeRelation(TCANOperator op, TNode left, TNode right)
{
    if (IsNullConstant(*left) || IsNullConstant(*right)) {
        // x = NULL asks whether x is null, x <> NULL whether it is not.
        if (op != coEQ && op != coNE) {
            Fail("NULL only allowed with '=' and '<>'");
        }
        // Example: "NULL = x" and "x = NULL" both test whether x is blank.
        TNode tested = IsNullConstant(*right) ? std::move(left) : std::move(right);
        return Unary(op == coEQ ? coISBLANK : coNOTBLANK, TStaticType::Boolean, std::move(tested));
    }
    // A memo field cannot be compared by relation; LIKE is the only operator that may take it.
    if (left->Type == TStaticType::Memo || right->Type == TStaticType::Memo) {
        TypeMismatch();
    }
    // Only "=" and "<>" can become comparison nodes; the ordering operators always build a general
    // binary node.
    if ((op == coEQ || op == coNE) && WantsComparisonNode(*left, *right)) {
        return MakeComparison(op, std::move(left), *right);
    }
    Reconcile(*left, *right);
    TNode node = NewNode(nodeBINARY, op, TStaticType::Boolean);
    node->Operands.push_back(std::move(left));
    node->Operands.push_back(std::move(right));
    return Finish(std::move(node));
}

TNode TFilterParser::MakeLike(TNode left, TNode right)
{
    RefuseNullConstants(*left, *right);
    // A memo field may stand bare only on the left of LIKE.
    if (left->Type != TStaticType::Memo &&
        (right->Type == TStaticType::Memo || right->Type == TStaticType::Other)) {
        TypeMismatch();
    }
    // Other on the right is refused only when the left is not memo; Other on the left and Boolean
    // on either side are always refused.
    if (left->Type == TStaticType::Other || left->Type == TStaticType::Boolean ||
        right->Type == TStaticType::Boolean) {
        TypeMismatch();
    }
    if (WantsComparisonNode(*left, *right)) {
        return MakeComparison(coLIKE, std::move(left), *right);
    }
    TNode node = NewNode(nodeBINARY, coLIKE, TStaticType::Boolean);
    // Called before the operands are moved into the node, so it reads them through the references
    // it receives.
    PlanLike(*node, *left, *right);
    node->Operands.push_back(std::move(left));
    node->Operands.push_back(std::move(right));
    return Finish(std::move(node));
}

// A bare text field against a text constant, when the options ask for case-insensitive text or
// the constant ends in "*" (a prefix compare).
bool TFilterParser::WantsComparisonNode(const TExprNode &left, const TExprNode &right) const
{
    if (!IsTextField(left) || right.NodeClass != nodeCONST ||
        right.Constant.Kind() != TValueKind::Text) {
        return false;
    }
    const std::string_view text = right.Constant.Chars();
    // Example: 'Sm*' has three characters and ends in "*", so it is partial; '*' alone is too
    // short and compares literally.
    const bool partial =
        (m_options & foNoPartialCompare) == 0 && CharCount(text) >= 2 && text.back() == '*';
    return partial || (m_options & foCaseInsensitive) != 0;
}

TNode TFilterParser::MakeComparison(TCANOperator op, TNode field, const TExprNode &constant)
{
    // The constant node itself is not kept: its text moves into the new node, whose only operand
    // is the field.
    std::string text(constant.Constant.Chars());
    const bool partial =
        (m_options & foNoPartialCompare) == 0 && CharCount(text) >= 2 && text.back() == '*';
    if (partial) {
        // Example: 'Sm*' becomes 'Sm', giving PartialLength 2, measured after upper-casing.
        text.pop_back();
    }
    TNode node = NewNode(nodeCOMPARE, op, TStaticType::Boolean);
    node->CaseInsensitive = (m_options & foCaseInsensitive) != 0;
    if (node->CaseInsensitive) {
        text = LocaleUpper(text);
    }
    node->PartialLength = partial ? CharCount(text) : 0;
    node->Constant = TValue::Text(std::move(text));
    if (op == coLIKE) {
        // LIKE keeps the "*": cutting the value to the prefix length would make a pattern with
        // another "*" in it ("*ann*") look only at the value's first characters.
        node->Like = std::make_unique<TLikePlan>();
        node->Like->ConstantPattern = true;
        // Example: with case-insensitive text, 'ann*' is stored as "ANN" and compiled as the mask
        // "ANN*".
        const std::string pattern = std::string(node->Constant.Chars()) + (partial ? "*" : "");
        try {
            node->Like->Mask.emplace(pattern);
        } catch (const EMaskException &e) {
            // The parse still succeeds; only the message is kept.
            node->Like->MaskError = e.what();  // reported when a record is tested
        }
    }
    node->Operands.push_back(std::move(field));
    return Finish(std::move(node));
}

void TFilterParser::PlanLike(TExprNode &like, const TExprNode &left, const TExprNode &right)
{
    auto plan = std::make_unique<TLikePlan>();
    const TExprNode *field = &left;
    if (left.NodeClass == nodeFUNC && left.Operands.size() == 1 &&
        (left.Function == TFunction::Upper || left.Function == TFunction::Lower)) {
        // Example: "UPPER(name) LIKE 'A*'" is planned on the name field itself.
        field = left.Operands[0].get();  // LIKE compares upper-case forms anyway
    }
    if (IsTextField(*field)) {
        plan->LeftField = field->FieldIndex;
        plan->LeftMemo = field->Read == TFieldRead::Memo;
    }
    if (IsConstantTree(right)) {
        try {
            // A constant pattern is evaluated once, here; a null result sets PatternNull and
            // builds no mask.
            const TValue pattern = EvaluateNode(right, m_table);
            plan->ConstantPattern = true;
            plan->PatternNull = pattern.IsNull();
            if (!pattern.IsNull()) {
                try {
                    plan->Mask.emplace(ValueToText(pattern));
                } catch (const EMaskException &e) {
                    plan->MaskError = e.what();  // reported when a record is tested
                }
            }
        } catch (const EMemTableFilterError &) {
            // With ConstantPattern false the pattern is evaluated again for each record.
            plan->ConstantPattern = false;  // the error comes when a record is tested
        }
    }
    like.Like = std::move(plan);
}

// ---- Values -----------------------------------------------------------------------------------

TNode TFilterParser::ParseSum()
{
    TNode left = ParseProduct();
    for (;;) {
        const TTokenKind kind = m_lexer.Token().Kind;
        if (kind != TTokenKind::Add && kind != TTokenKind::Sub) {
            return left;
        }
        m_lexer.Next();
        // Left-associative: "a - b - c" builds (a - b) - c.
        left = MakeArithmetic(kind == TTokenKind::Add ? coADD : coSUB, std::move(left),
                              ParseProduct());
    }
}

TNode TFilterParser::ParseProduct()
{
    TNode left = ParseUnary();
    for (;;) {
        const TTokenKind kind = m_lexer.Token().Kind;
        TCANOperator op;
        if (kind == TTokenKind::Mul) {
            op = coMUL;
        } else if (kind == TTokenKind::Div) {
            op = coDIV;
        } else if (IsSymbol("MOD")) {
            op = coMOD;
        } else {
            return left;
        }
        m_lexer.Next();
        left = MakeArithmetic(op, std::move(left), ParseUnary());
    }
}

TNode TFilterParser::ParseUnary()
{
    if (m_lexer.Token().Kind != TTokenKind::Sub) {
        return ParsePrimary();
    }
    // Each minus counts a level, so "- - - x" uses three.
    TNestingGuard guard(m_nesting);
    m_lexer.Next();
    TNode operand = ParseUnary();
    if (IsNullConstant(*operand)) {
        // "-NULL" stays the NULL constant, so whatever uses it decides whether NULL is allowed
        // there.
        return operand;
    }
    if (operand->Type != TStaticType::Number) {
        TypeMismatch();
    }
    if (operand->NodeClass == nodeCONST) {
        // Constants are folded: "-5" becomes the constant -5 with no unary node, and "- -5" folds
        // back to 5.
        operand->Constant = TValue::Number(-operand->Constant.AsNumber());
        return operand;
    }
    return Unary(coMINUS, TStaticType::Number, std::move(operand));
}

TNode TFilterParser::MakeArithmetic(TCANOperator op, TNode left, TNode right)
{
    RefuseNullConstants(*left, *right);
    const TStaticType type = ArithmeticType(op, *left, *right);
    TNode node = NewNode(nodeBINARY, op, type);
    node->Operands.push_back(std::move(left));
    node->Operands.push_back(std::move(right));
    return Finish(std::move(node));
}

// ---- Primaries --------------------------------------------------------------------------------

TNode TFilterParser::ParsePrimary()
{
    const TToken &token = m_lexer.Token();
    TNode node;
    switch (token.Kind) {
        case TTokenKind::Symbol:
            // A function name counts only when "(" follows, so a known function name without
            // parentheses is looked up as a field.
            if (auto function = FindFunction(token.Text); function && m_lexer.NextIsLParen()) {
                node = ParseFunction(*function);
            } else if (IsSymbol("NULL")) {
                node = Constant(TValue(), TStaticType::Null);
            } else if (IsSymbol("TRUE") || IsSymbol("FALSE")) {
                node = Constant(TValue::Boolean(IsSymbol("TRUE")), TStaticType::Boolean);
            } else if (IsSymbol("AND") || IsSymbol("OR") || IsSymbol("NOT") || IsSymbol("MOD")) {
                // These keywords cannot start a value.
                throw EDatabaseError("Expression expected but " + m_lexer.TokenName() + " found");
            } else {
                node = MakeField(token.Text);
            }
            break;
        case TTokenKind::Name:
            node = MakeField(token.Text);
            break;
        case TTokenKind::Text:
            node = Constant(TValue::Text(token.Text), TStaticType::Text);
            break;
        case TTokenKind::Number:
            node = Constant(TValue::Number(token.Number), TStaticType::Number);
            break;
        case TTokenKind::LParen:
            m_lexer.Next();
            node = ParseExpr();
            if (m_lexer.Token().Kind != TTokenKind::RParen) {
                throw EDatabaseError("')' expected but " + m_lexer.TokenName() + " found");
            }
            break;
        default:
            throw EDatabaseError("Expression expected but " + m_lexer.TokenName() + " found");
    }
    // Every case leaves the lexer on the primary's last token, a ")" for parentheses and
    // functions, and this moves past it.
    m_lexer.Next();
    return node;
}

// At the function's name; returns at its ")".
TNode TFilterParser::ParseFunction(TFunction function)
{
    // The result type depends only on the function; its arguments are not checked against it here.
    TNode node = NewNode(nodeFUNC, coFUNC, FunctionResultType(function));
    node->Function = function;
    node->Name = m_lexer.Token().Text;
    // ParsePrimary calls this only after NextIsLParen, so the token skipped here is the "(".
    m_lexer.Next();  // "("
    m_lexer.Next();
    if (IsAggregate(function)) {
        m_hasAggregate = true;
    }
    if (function == TFunction::Count && m_lexer.Token().Kind == TTokenKind::Mul) {
        // After the "*", a ")" ends the call with no operands.
        m_lexer.Next();  // COUNT(*)
    }
    // Any function may be called with an empty argument list.
    if (m_lexer.Token().Kind == TTokenKind::RParen) {
        return Finish(std::move(node));
    }
    for (;;) {
        node->Operands.push_back(ParseExpr());
        if (m_lexer.Token().Kind == TTokenKind::RParen) {
            break;
        }
        if (m_lexer.Token().Kind != TTokenKind::Comma) {
            throw EDatabaseError("')' or ',' expected but " + m_lexer.TokenName() + " found");
        }
        m_lexer.Next();
    }
    return Finish(std::move(node));
}

TNode TFilterParser::MakeField(const std::string &name)
{
    const TField *field = m_table.FindField(name);
    if (!field) {
        m_table.DatabaseError("Field '" + name + "' not found");
    }
    // Only data and internal calculated fields can be read while filtering.
    if (field->FieldKind != fkData && field->FieldKind != fkInternalCalc) {
        throw EDatabaseError("Field '" + field->FieldName() +
                             "' cannot be used in a filter expression");
    }
    // The static type starts as Other and is set from how the field's data type is read.
    TNode node = NewNode(nodeFIELD, coFIELD, TStaticType::Other);
    node->FieldIndex = field->Index();
    node->FieldType = field->DataType();
    node->Read = ReadOf(field->DataType());
    node->Type = TypeOf(node->Read);
    node->Name = name;
    return node;
}

}  // namespace tessary::store::filter
