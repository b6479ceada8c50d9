// Evaluation of an expression tree for the record under test: the table's active record, read
// through its field objects, or a stored record whose values are read directly.
//
// NULL rules: a field that is null yields NULL, except a memo field, which yields its text or the
// empty text. = <> < > <= >=, LIKE and IN give false when an operand is NULL; AND and OR give
// false when either operand is NULL; NOT NULL is NULL; IS [NOT] NULL never yields NULL;
// arithmetic, negation and functions yield NULL for a NULL operand. Every operand is evaluated,
// left to right, before the operator applies (IN stops at the first equal element).
#pragma once

#include "store/dataset.h"
#include "store/filter/tree.h"
#include "store/filter/value.h"
#include "store/record.h"

#include <optional>
#include <string>
#include <vector>

namespace tessary::store::filter {

// The masks of LIKE patterns that depend on the record, kept for the walks of one thread.
class TPatternCache
{
public:
    // The mask of `pattern` for the LIKE node of `plan`, compiled again only when the node's
    // pattern changed. Throws EMaskException for an invalid pattern, every time it is asked for.
    const TLikeMask &MaskOf(const TLikePlan &plan, const std::string &pattern);

private:
    struct TEntry
    {
        const TLikePlan *Plan = nullptr;
        std::string Pattern;
        std::optional<TLikeMask> Mask;
    };

    std::vector<TEntry> m_entries;
};

// What one evaluation reads: a stored record's values, or without one the table's active record
// through its field objects; and where record-dependent LIKE patterns are compiled. The tree is
// not changed, so two threads may evaluate it at once, each with a context and cache of its own.
struct TEvalContext
{
    const TDataSet *Table = nullptr;
    const TqelRecord *Record = nullptr;
    TPatternCache &Patterns;
};

// Throws EMaskException for an invalid LIKE pattern and EMemTableFilterError for what the
// evaluator does not support; errors of field reads pass through.
TValue EvaluateNode(const TExprNode &node, const TEvalContext &context);
// The same for the table's active record, with a cache of its own.
TValue EvaluateNode(const TExprNode &node, const TDataSet &table);

// True only when the expression yields the boolean true.
bool EvaluateCondition(const TExprNode &root, const TEvalContext &context);

// True when a record context gives the same results as the table's: every field is of a type
// the card table holds, and nothing reads the clock or the locale's shared case map.
bool EvaluatesOnRecords(const TExprNode &root);

}  // namespace tessary::store::filter
