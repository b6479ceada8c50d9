// The functions of the filter language. Names match without regard to case.
//
//   UPPER(x), LOWER(x)            x as text with only "a".."z" / "A".."Z" changed
//   SUBSTRING(s, from [, count])  characters from the 1-based position `from`
//   TRIM(s [, c]), TRIMLEFT, TRIMRIGHT
//                                 s without leading and/or trailing blanks and control characters,
//                                 or without the first character of c
//   YEAR, MONTH, DAY, HOUR, MINUTE, SECOND (d)   parts of a date-time as numbers
//   DATE(d), TIME(d)              the date part, the time part
//   GETDATE()                     the current local date and time
//   SUM, MIN, MAX, AVG, COUNT     aggregates: recognised, but never allowed in a filter
// A NULL argument gives NULL.
#pragma once

#include "store/filter/tree.h"
#include "store/filter/value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::store::filter {

std::optional<TFunction> FindFunction(std::string_view name);
bool IsAggregate(TFunction function);
TStaticType FunctionResultType(TFunction function);

// Calls the function of a function node with its evaluated arguments. Throws EMemTableFilterError
// "Invalid or missing parameter for function <name>" when an argument is missing, extra or cannot
// be converted, and "Invalid function name <name>" for an aggregate.
TValue CallFunction(const TExprNode &node, std::vector<TValue> &args);

// Upper case by the rules of the process locale (all letters, not only "a".."z").
std::string LocaleUpper(std::string_view text);

}  // namespace tessary::store::filter
