#include "store/filter/filter.h"

#include "store/filter/evaluator.h"
#include "store/filter/parser.h"
#include "store/filter/tree.h"
#include "store/record.h"

#include <algorithm>

namespace tessary::store::filter {

namespace {

// The plan of an expression that is one text field LIKE a pattern compiled when parsed (what the
// search panel builds), else null.
const TLikePlan *FieldLikePlan(const TExprNode &root)
{
    if (root.NodeClass != nodeBINARY || root.Operator != coLIKE || !root.Like) {
        return nullptr;
    }
    const TLikePlan &plan = *root.Like;
    const bool compiled = plan.ConstantPattern && !plan.PatternNull && plan.Mask.has_value();
    return plan.LeftField >= 0 && compiled ? &plan : nullptr;
}

// The records of `records` whose value `plan.LeftField` the plan's mask matches, as the evaluator
// decides it (a null text fails, a null memo reads as empty), appended to `passing`. The value
// and the text of a card a few places ahead are asked for from memory before they are needed: a
// walk over a large table otherwise waits on memory at every card, and more so over the scattered
// cards of a narrowed search.
void SelectMatching(const TLikePlan &plan,
                    std::span<TqelRecord *const> records,
                    std::vector<TqelRecord *> &passing,
                    const std::stop_token &stop)
{
    constexpr std::size_t kTextAhead = 8;
    constexpr std::size_t kLine = 64;
    constexpr std::size_t kTextLines = 6;  // a long note is scanned further than its first line
    constexpr std::size_t kValueAhead = 2 * kTextAhead;
    const TLikeMask &mask = *plan.Mask;
    const auto index = static_cast<std::size_t>(plan.LeftField);
    const std::size_t count = records.size();
    if (count == 0) {
        return;
    }
    // The records of one table hold the same number of values.
    const bool inside = TqelValues::FitInside(records[0]->Values.size());
    const auto valueOf = [&](const TqelRecord &record) -> const TqelFieldValue & {
        return inside ? record.Values.Inside(index) : record.Values[index];
    };
    for (std::size_t i = 0; i < count; ++i) {
        if ((i & 1023) == 0 && stop.stop_requested()) {
            return;
        }
        if (inside && i + kValueAhead < count) {
            // Both ends of the value: it may straddle two lines.
            const auto *value =
                reinterpret_cast<const char *>(&records[i + kValueAhead]->Values.Inside(index));
            __builtin_prefetch(value);
            __builtin_prefetch(value + sizeof(TqelFieldValue) - 1);
        }
        if (i + kTextAhead < count) {
            const TqelFieldValue &ahead = valueOf(*records[i + kTextAhead]);
            if (ahead.HasValue) {
                const std::string_view text = ahead.Text.View();
                const std::size_t end = std::min(text.size(), kTextLines * kLine);
                for (std::size_t at = 0; at < end; at += kLine) {
                    __builtin_prefetch(text.data() + at);
                }
            }
        }
        const TqelFieldValue &value = valueOf(*records[i]);
        if (!value.HasValue && !plan.LeftMemo) {
            continue;  // NULL LIKE anything is false
        }
        if (mask.Matches(value.ReadText())) {
            passing.push_back(records[i]);
        }
    }
}

class TParsedFilter : public TqelFilterExpression
{
public:
    explicit TParsedFilter(std::unique_ptr<TExprNode> root)
        : m_root(std::move(root))
        , m_onRecords(filter::EvaluatesOnRecords(*m_root))
        , m_fieldLike(FieldLikePlan(*m_root))
    {}

    bool Evaluate(const TqelCustomMemTable &table) const override
    {
        return EvaluateCondition(*m_root, TEvalContext{&table, nullptr, m_patterns});
    }

    bool EvaluatesOnRecords() const override { return m_onRecords; }

    void SelectPassing(std::span<TqelRecord *const> records,
                       std::vector<TqelRecord *> &passing,
                       const std::stop_token &stop) const override
    {
        if (m_fieldLike) {
            SelectMatching(*m_fieldLike, records, passing, stop);
            return;
        }
        TPatternCache patterns;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if ((i & 1023) == 0 && stop.stop_requested()) {
                return;
            }
            if (EvaluateCondition(*m_root, TEvalContext{nullptr, records[i], patterns})) {
                passing.push_back(records[i]);
            }
        }
    }

private:
    std::unique_ptr<TExprNode> m_root;
    bool m_onRecords;
    const TLikePlan *m_fieldLike;  // in m_root: its records are tested without the evaluator
    // For the table's active record, on the table's thread: the card-dependent patterns' masks
    // stay compiled from card to card while the pattern repeats.
    mutable TPatternCache m_patterns;
};

}  // namespace

std::unique_ptr<TqelFilterExpression> ParseFilter(std::string_view text,
                                                  const TqelCustomMemTable &table,
                                                  TFilterOptions options)
{
    return std::make_unique<TParsedFilter>(TFilterParser(text, table, options).Parse());
}

}  // namespace tessary::store::filter
