// Walks over every row of a long table, split over the calling thread and one started for the
// walk. The machines the program runs on have at least two cores, and a walk over a hundred
// thousand cards waits on memory, not on one core; below the threshold the start of a thread
// costs more than it saves, so shorter tables are walked on the calling thread alone.
#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>
#include <thread>

namespace tessary::store {

// Tables of at least this many rows are walked on two threads (default 32768).
std::size_t ParallelRows();

// Sets that row count; tests lower it to reach the split with a few cards. 0 restores the
// default.
void SetParallelRows(std::size_t rows);

// Runs `task` on a thread of its own with the thread's stop token. The thread is joined when the
// returned object goes out of scope, so it never outlives the walk; `task` must catch its own
// exceptions. The returned thread is not joinable when none could be started: the caller then does
// the whole walk itself.
std::jthread StartHelperThread(std::function<void(std::stop_token)> task);

}  // namespace tessary::store
