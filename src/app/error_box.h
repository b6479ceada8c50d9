// The error box shown for any error a handler does not handle, and the guard that catches it.
#pragma once

#include "commands/dialog_runner.h"

#include <QString>

#include <exception>
#include <string>
#include <utility>

class QWidget;

namespace tessary::app {

using commands::DialogRunner;

inline constexpr const char *kApplicationTitle = "Varnowe Tessary Pro";

// The message as shown: a full stop is added when the last character's code is above 46.
QString ErrorBoxText(const QString &message);

// Runs a handler; an error it raises ends it and is shown in the error box, then the guard
// returns. No exception ever reaches Qt's event loop.
template <typename F>
bool Guarded(DialogRunner &dialogs, QWidget *parent, F &&handler);

void ShowError(DialogRunner &dialogs, QWidget *parent, const std::exception &error);
void ShowUnknownError(DialogRunner &dialogs, QWidget *parent);

template <typename F>
bool Guarded(DialogRunner &dialogs, QWidget *parent, F &&handler)
{
    try {
        std::forward<F>(handler)();
        return true;
    } catch (const std::exception &e) {
        ShowError(dialogs, parent, e);
    } catch (...) {
        ShowUnknownError(dialogs, parent);
    }
    return false;
}

}  // namespace tessary::app
