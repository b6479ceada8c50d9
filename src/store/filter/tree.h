// The expression tree of a parsed filter. The parser builds it once; nothing changes it afterwards
// except the LIKE nodes' cache of the last pattern computed per record.
#pragma once

#include "store/filter/likemask.h"
#include "store/filter/value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessary::store::filter {

// Node kinds; the numbers are the internal codes that the evaluator's errors show.
enum TNodeClass : int {
    nodeNULL = 0,
    nodeUNARY = 1,
    nodeBINARY = 2,
    nodeCOMPARE = 3,
    nodeFIELD = 4,
    nodeCONST = 5,
    nodeTUPLE = 6,
    nodeCONTINUE = 7,
    nodeUDF = 8,
    nodeLIST = 9,
    nodeFUNC = 10,
    nodeLISTELEM = 11,
};

// Operators, numbered as the evaluator's errors show them.
enum TCANOperator : int {
    coNOTDEFINED = 0,
    coISBLANK = 1,
    coNOTBLANK = 2,
    coEQ = 3,
    coNE = 4,
    coGT = 5,
    coLT = 6,
    coGE = 7,
    coLE = 8,
    coNOT = 9,
    coAND = 10,
    coOR = 11,
    coTUPLE = 12,
    coFIELD = 13,
    coCONST = 14,
    coMINUS = 15,
    coADD = 16,
    coSUB = 17,
    coMUL = 18,
    coDIV = 19,
    coMOD = 20,
    coREM = 21,
    coSUM = 22,
    coCOUNT = 23,
    coMIN = 24,
    coMAX = 25,
    coAVG = 26,
    coCONT = 27,
    coUDF = 28,
    coCONTINUE = 29,
    coLIKE = 30,
    coIN = 31,
    coLIST = 32,
    coUPPER = 33,
    coLOWER = 34,
    coFUNC = 35,
    coLISTELEM = 36,
    coASSIGN = 37,
};

// What a node yields, as far as the parser can tell. Memo is text that only LIKE accepts bare.
enum class TStaticType : std::uint8_t { Null, Boolean, Number, DateTime, Text, Memo, Other };

enum class TFunction : std::uint8_t {
    Upper,
    Lower,
    Substring,
    Trim,
    TrimLeft,
    TrimRight,
    Year,
    Month,
    Day,
    Hour,
    Minute,
    Second,
    GetDate,
    Date,
    Time,
    Sum,
    Min,
    Max,
    Avg,
    Count,
};

// How a field node reads its field.
enum class TFieldRead : std::uint8_t { Text, Memo, Integer, Float, DateTime, Unknown };

// What a LIKE node prepared when the expression was parsed.
struct TLikePlan
{
    // >= 0: the left side is this text or memo field, possibly under UPPER or LOWER, which LIKE's
    // own upper-case comparison makes irrelevant; its stored text is matched in place.
    int LeftField = -1;
    bool LeftMemo = false;  // ... a memo field, which is never NULL
    // The right side did not depend on the record: the pattern was compiled once.
    bool ConstantPattern = false;
    bool PatternNull = false;              // ... and it was NULL
    std::optional<TLikeMask> Mask;         // ... and it compiled,
    std::optional<std::string> MaskError;  // ... or this is the invalid mask's message.
    // A pattern that depends on the record is compiled into the evaluation's TPatternCache.
};

struct TExprNode
{
    TNodeClass NodeClass = nodeNULL;
    TCANOperator Operator = coNOTDEFINED;
    TStaticType Type = TStaticType::Null;
    // Unary: 1. Binary: 2, except AND and OR (all operands of a chain, evaluated left to right)
    // and IN (the value, then the list). Function: its arguments. Comparison: the field.
    std::vector<std::unique_ptr<TExprNode>> Operands;
    int Depth = 1;

    // Field: its index in the table and how to read it. Field and function: the name as written.
    int FieldIndex = -1;
    int FieldType = 0;  // TFieldType of the field
    TFieldRead Read = TFieldRead::Unknown;
    std::string Name;

    // Constant; for a comparison node, the text constant (upper-cased and cut when so marked).
    TValue Constant;

    TFunction Function = TFunction::Upper;

    // Comparison node.
    bool CaseInsensitive = false;
    std::size_t PartialLength = 0;  // characters; 0 for none

    // LIKE nodes (two-operand and comparison).
    std::unique_ptr<TLikePlan> Like;
};

}  // namespace tessary::store::filter
