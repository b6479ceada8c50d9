// tessary_cards: inspect, write and search card files from the shell with the program's own
// engine. The whole command lives here so that tests can run it without a process.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tessary::cli {

enum ExitStatus : int {
    kExitOk = 0,
    kExitFailed = 1,  // the operation failed: one line on `err` with the error's message
    kExitUsage = 2,   // the arguments do not fit any command
};

// Runs the command line `args` (without the program name). Output goes to `out` only when the
// operation succeeded as a whole.
int RunCards(const std::vector<std::string> &args,
             std::istream &in,
             std::ostream &out,
             std::ostream &err);

// The text printed by --help.
const char *HelpText();

}  // namespace tessary::cli
