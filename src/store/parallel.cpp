#include "store/parallel.h"

#include <atomic>
#include <system_error>

namespace tessary::store {

namespace {

// At 10,000 cards a walk costs about 0.1 ms, close to what starting and joining a thread costs;
// from about 30,000 on the split pays clearly.
constexpr std::size_t kDefaultParallelRows = 32768;

std::atomic<std::size_t> g_parallelRows{kDefaultParallelRows};

}  // namespace

std::size_t ParallelRows()
{
    return g_parallelRows.load(std::memory_order_relaxed);
}

void SetParallelRows(std::size_t rows)
{
    g_parallelRows.store(rows == 0 ? kDefaultParallelRows : rows, std::memory_order_relaxed);
}

std::jthread StartHelperThread(std::function<void(std::stop_token)> task)
{
    try {
        return std::jthread(std::move(task));
    } catch (const std::system_error &) {
        return {};  // no thread to be had: the walk stays on the calling thread
    }
}

}  // namespace tessary::store
