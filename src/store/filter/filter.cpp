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
    {}

    bool Evaluate(const TqelCustomMemTable &table) const override
    {
        return EvaluateCondition(*m_root, table);
    }

private:
    std::unique_ptr<TExprNode> m_root;
};

}  // namespace

std::unique_ptr<TqelFilterExpression> ParseFilter(std::string_view text,
                                                  const TqelCustomMemTable &table,
                                                  TFilterOptions options)
{
    return std::make_unique<TParsedFilter>(TFilterParser(text, table, options).Parse());
}

}  // namespace tessary::store::filter
