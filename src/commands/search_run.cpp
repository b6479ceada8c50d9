#include "commands/search_run.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <span>
#include <stop_token>
#include <thread>
#include <utility>

namespace tessary::commands {

namespace {

// Records tested between two looks at the clock: a few hundred microseconds of work.
constexpr std::size_t kChunk = 4096;

// The chunks one thread tested in a step, in the order it took them, and what passed in each.
struct TTested
{
    std::vector<std::size_t> chunks;
    std::vector<std::size_t> ends;  // per chunk: the end of its passing records in `passing`
    std::vector<store::TqelRecord *> passing;
    std::exception_ptr failure;
};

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
    if (all.size() - m_next >= 2 * kChunk && std::thread::hardware_concurrency() > 1) {
        StepOnTwoThreads(end);
        return m_next == all.size();
    }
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

// The window's thread waits for this step anyway, so a second thread tests chunks beside it and
// both are done before the step returns: nothing reads the cards once the step has returned, and
// the result is the same as testing the chunks in order on one thread. Chunks are taken in turn
// from a shared counter, so a thread slowed by other work takes fewer of them; every chunk taken
// is tested whole, which leaves the tested ones a run from m_next.
void SearchRun::StepOnTwoThreads(std::chrono::steady_clock::time_point end)
{
    const std::span<store::TqelRecord *const> all(m_source);
    const std::size_t first = m_next;
    const std::size_t chunks = (all.size() - first + kChunk - 1) / kChunk;
    std::atomic<std::size_t> taken{0};
    // The window's thread tests at least one chunk, so every step moves on; the second thread
    // takes none once the time is up (it may start late on a busy machine).
    const auto test = [&](TTested &tested, bool atLeastOne) {
        try {
            for (;;) {
                if (!atLeastOne && std::chrono::steady_clock::now() >= end) {
                    return;
                }
                atLeastOne = false;
                const std::size_t chunk = taken.fetch_add(1, std::memory_order_relaxed);
                if (chunk >= chunks) {
                    return;
                }
                const std::size_t from = first + chunk * kChunk;
                const std::size_t count = std::min(kChunk, all.size() - from);
                m_expression->SelectPassing(all.subspan(from, count), tested.passing,
                                            std::stop_token());
                tested.chunks.push_back(chunk);
                tested.ends.push_back(tested.passing.size());
            }
        } catch (...) {
            tested.failure = std::current_exception();
        }
    };
    TTested mine;
    TTested helper;
    // On a busy machine the second thread may get a core only after the window's thread is done;
    // then it is told to stay away rather than waited for, so a key is never held back by it.
    enum : int { Waiting, Running, Dismissed };
    const auto start = std::make_shared<std::atomic<int>>(Waiting);
    std::thread second([&, start] {
        int waiting = Waiting;
        if (start->compare_exchange_strong(waiting, Running)) {
            test(helper, false);
        }
    });
    test(mine, true);
    int waiting = Waiting;
    if (start->compare_exchange_strong(waiting, Dismissed)) {
        second.detach();  // it touches nothing of this step once it sees it was dismissed
    } else {
        second.join();
    }
    for (const TTested *t : {&mine, &helper}) {
        if (t->failure) {
            std::rethrow_exception(t->failure);
        }
    }
    // Each thread took its chunks in increasing order: merge the two runs by chunk.
    std::size_t a = 0;
    std::size_t b = 0;
    std::size_t done = 0;
    while (a < mine.chunks.size() || b < helper.chunks.size()) {
        const bool fromMine = b == helper.chunks.size() ||
                              (a < mine.chunks.size() && mine.chunks[a] < helper.chunks[b]);
        TTested &t = fromMine ? mine : helper;
        std::size_t &k = fromMine ? a : b;
        const std::size_t begin = k == 0 ? 0 : t.ends[k - 1];
        m_passing.insert(m_passing.end(), t.passing.begin() + static_cast<std::ptrdiff_t>(begin),
                         t.passing.begin() + static_cast<std::ptrdiff_t>(t.ends[k]));
        ++k;
        ++done;
    }
    m_next = std::min(all.size(), first + done * kChunk);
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
