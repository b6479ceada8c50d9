#include "store/filter/filter.h"

#include "store/filter/evaluator.h"
#include "store/filter/parser.h"
#include "store/filter/tree.h"

namespace tessary::store::filter {

namespace {

class TParsedFilter : public TqelFilterExpression
{
public:
    explicit TParsedFilter(std::unique_ptr<TExprNode> root)
        : m_root(std::move(root))
        , m_onRecords(filter::EvaluatesOnRecords(*m_root))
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
