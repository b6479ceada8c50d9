// The filter language of the card table: parse an expression text once, then test records.
#pragma once

#include "store/memtable.h"

#include <memory>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

namespace tessary::store::filter {

// A parsed, immutable filter expression.
class TqelFilterExpression
{
public:
    virtual ~TqelFilterExpression() = default;
    // Evaluates against the table's active record (the record under test). True passes.
    // Throws EMaskException for an invalid LIKE pattern, EMemTableFilterError for what the
    // evaluator does not support.
    virtual bool Evaluate(const TqelCustomMemTable &table) const = 0;

    // True when SelectPassing gives for every record what Evaluate gives with that record under
    // test: the expression reads nothing but the record's own values.
    virtual bool EvaluatesOnRecords() const = 0;

    // Appends the stored records of `records` that pass to `passing`, in order, reading their
    // values directly instead of through the table. Only when EvaluatesOnRecords(). It touches
    // nothing that another call changes, so two threads may run it at once over different
    // records while the table is left alone. Once `stop` is requested it returns early, with
    // `passing` incomplete. Throws what Evaluate throws, at the first record that fails.
    virtual void SelectPassing(std::span<TqelRecord *const> records,
                               std::vector<TqelRecord *> &passing,
                               const std::stop_token &stop) const = 0;
};

// Parses a trimmed, non-empty expression text. Field names are matched without regard to case
// against the table's fields. Throws EDatabaseError with the parse error's message.
std::unique_ptr<TqelFilterExpression> ParseFilter(std::string_view text,
                                                  const TqelCustomMemTable &table,
                                                  TFilterOptions options);

}  // namespace tessary::store::filter
