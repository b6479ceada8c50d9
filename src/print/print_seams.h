// How the printing layer reaches the program's dialog seam and its error guard without
// depending on the window that owns them.
#pragma once

#include <functional>

class QDialog;

namespace tessary::print {

// Runs a dialog modally and returns its result code.
using RunDialog = std::function<int(QDialog &)>;
// Runs a handler so that an error it raises is shown to the user and goes no further.
using Guard = std::function<void(const std::function<void()> &)>;

}  // namespace tessary::print
