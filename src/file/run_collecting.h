// Running every step of a clean-up even when one fails, and reporting the first failure.
#pragma once

#include <exception>

namespace tessary::file {

// Runs `step`; remembers its failure in `first` instead of letting it stop the caller.
template <typename Step>
void RunCollecting(std::exception_ptr &first, Step step)
{
    try {
        step();
    } catch (...) {
        if (!first) {
            first = std::current_exception();
        }
    }
}

}  // namespace tessary::file
