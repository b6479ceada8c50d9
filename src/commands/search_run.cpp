#include "commands/search_run.h"

#include <algorithm>
#include <span>
#include <stop_token>

namespace tessary::commands {

namespace {

// Records tested between two looks at the clock: a few hundred microseconds of work.
constexpr std::size_t kChunk = 4096;

}  // namespace

SearchRun::SearchRun(std::string filterText,
                     std::unique_ptr<store::filter::TqelFilterExpression> expression,
                     std::vector<store::TqelRecord *> source,
                     std::uint64_t version)
    : m_filterText(std::move(filterText))
    , m_expression(std::move(expression))
    , m_source(std::move(source))
    , m_version(version)
{}

bool SearchRun::Step(std::chrono::nanoseconds budget)
{
    const auto end = std::chrono::steady_clock::now() + budget;
    const std::span<store::TqelRecord *const> all(m_source);
    while (m_next < all.size()) {
        const std::size_t count = std::min(kChunk, all.size() - m_next);
        m_expression->SelectPassing(all.subspan(m_next, count), m_passing, std::stop_token());
        m_next += count;
        if (std::chrono::steady_clock::now() >= end) {
            break;
        }
    }
    return m_next == all.size();
}

void SearchRun::Narrow(std::string filterText,
                       std::unique_ptr<store::filter::TqelFilterExpression> expression)
{
    // The records passed so far, then those not tested yet: still in row order, and tested
    // again a slice at a time like the rest, so a key never waits on the whole of them.
    std::vector<store::TqelRecord *> source = std::move(m_passing);
    source.insert(source.end(), m_source.begin() + static_cast<std::ptrdiff_t>(m_next),
                  m_source.end());
    m_source = std::move(source);
    m_next = 0;
    m_passing.clear();
    m_filterText = std::move(filterText);
    m_expression = std::move(expression);
}

bool SearchNarrows(std::string_view shorter, std::string_view grown)
{
    return grown.size() >= shorter.size() && grown.substr(0, shorter.size()) == shorter &&
           shorter.find_first_of("*?[]") == std::string_view::npos;
}

}  // namespace tessary::commands
