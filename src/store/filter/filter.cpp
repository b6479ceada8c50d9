#include "store/filter/filter.h"

#include "store/errors.h"

namespace tessary::store::filter {

// Placeholder until the expression language lands: every text is refused.
std::unique_ptr<TqelFilterExpression> ParseFilter(std::string_view, const TqelCustomMemTable &,
                                                  TFilterOptions)
{
    throw EDatabaseError("Incorrectly formed filter expression");
}

}  // namespace tessary::store::filter
