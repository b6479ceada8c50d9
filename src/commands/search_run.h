// A search of the card table run a slice at a time between keystrokes. The records are tested
// against a parsed filter expression without going through the table, so the window's thread
// answers each key within one slice (a long slice's records are shared with a second thread,
// which ends with the slice), and the result is handed to the table in one step
// (TqelCustomMemTable::SetFilterPassing) once every record has been tested.
#pragma once

#include "store/filter/filter.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessary::commands {

class SearchRun
{
public:
    // Will test `source`, stored records in row order taken while the table's ContentVersion()
    // was `version`, against `expression` (parsed from `filterText`, EvaluatesOnRecords()).
    SearchRun(std::string filterText,
              std::unique_ptr<store::filter::TqelFilterExpression> expression,
              std::vector<store::TqelRecord *> source,
              std::uint64_t version);

    // Tests records until `budget` has passed or every record is tested; true once every record
    // is. The records must not have changed since the run began (ContentVersion() still its
    // version). Throws what the expression throws, at the first record that fails.
    bool Step(std::chrono::nanoseconds budget);

    // Goes on with a narrower expression: one that passes no record the current one fails (the
    // typed text grew and holds no wildcard). The records passed so far and those not tested yet
    // are tested with it, in the slices that follow; the ones failed so far are not.
    void Narrow(std::string filterText,
                std::unique_ptr<store::filter::TqelFilterExpression> expression);

    const std::string &FilterText() const { return m_filterText; }

    std::uint64_t Version() const { return m_version; }

    // The passing records, in row order, once Step() has returned true.
    std::vector<store::TqelRecord *> TakePassing() { return std::move(m_passing); }

private:
    // A step's chunks tested on this thread and a second one until `end`.
    void StepOnTwoThreads(std::chrono::steady_clock::time_point end);

    std::string m_filterText;
    std::unique_ptr<store::filter::TqelFilterExpression> m_expression;
    std::vector<store::TqelRecord *> m_source;
    std::size_t m_next = 0;  // the first record of m_source not tested yet
    std::vector<store::TqelRecord *> m_passing;
    std::uint64_t m_version = 0;
};

// True when every card that a search for the typed text `grown` finds, a search for `shorter` in
// the same field finds too: `grown` begins with `shorter`, and `shorter` holds no LIKE wildcard
// ("*", "?", "[", "]"), whose meaning a following character could change (an open "[" becomes a
// set).
bool SearchNarrows(std::string_view shorter, std::string_view grown);

}  // namespace tessary::commands
