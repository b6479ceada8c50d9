// The filter language of the card table: parse an expression text once, then test records.
#pragma once

#include "store/memtable.h"

#include <memory>
#include <string_view>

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
};

// Parses a trimmed, non-empty expression text. Field names are matched without regard to case
// against the table's fields. Throws EDatabaseError with the parse error's message.
std::unique_ptr<TqelFilterExpression> ParseFilter(std::string_view text,
                                                  const TqelCustomMemTable &table,
                                                  TFilterOptions options);

}  // namespace tessary::store::filter
