// tessary_cards export and import: cards out of a card file as vCard or CSV, and into one.
#pragma once

#include <string>
#include <vector>

namespace tessary::cli {

// Runs "export ..." or "import ..." (`args` with the command first). On success returns true
// with what goes to standard output in `output`; returns false with `problem` set when the
// arguments do not fit the command. Failures of the operation itself are thrown.
bool RunExchange(const std::vector<std::string> &args, std::string &output, std::string &problem);

// The local date and time now, as days since 30 December 1899.
double LocalNow();

}  // namespace tessary::cli
