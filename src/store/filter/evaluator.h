// Evaluation of an expression tree against the table's active record (the record under test).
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

namespace tessary::store::filter {

// Throws EMaskException for an invalid LIKE pattern and EMemTableFilterError for what the
// evaluator does not support; errors of field reads pass through.
TValue EvaluateNode(const TExprNode &node, const TDataSet &table);

// True only when the expression yields the boolean true.
bool EvaluateCondition(const TExprNode &root, const TDataSet &table);

}  // namespace tessary::store::filter
