/*
 * Runs a save function on its own thread while the given actions and widgets are disabled. A 5 ms
 * timer on the window's thread polls an atomic flag that the thread sets when it ends, then posts
 * `done` to the window's event loop. Finish, also called by the destructor, joins the thread,
 * restores each enabled state and returns the captured failure.
 */
#include "app/background_save.h"

#include <QAction>
#include <QWidget>

namespace tessary::app {

namespace {

// Below this many cards a save takes a few milliseconds and runs on the window's thread.
constexpr std::size_t kDefaultRows = 32768;
std::atomic<std::size_t> g_rows{kDefaultRows};

}  // namespace

std::size_t BackgroundSave::Rows()
{
    return g_rows.load(std::memory_order_relaxed);
}

void BackgroundSave::SetRows(std::size_t rows)
{
    // A zero resets the threshold to 32768.
    g_rows.store(rows == 0 ? kDefaultRows : rows, std::memory_order_relaxed);
}

BackgroundSave::BackgroundSave(QObject *window,
                               std::vector<QAction *> actions,
                               std::vector<QWidget *> widgets,
                               std::function<void()> save,
                               std::function<void()> done)
{
    for (QAction *action : actions) {
        m_actions.emplace_back(action, action->isEnabled());
        action->setEnabled(false);
    }
    for (QWidget *widget : widgets) {
        m_widgets.emplace_back(widget, widget->isEnabled());
        widget->setEnabled(false);
    }
    m_watch.setInterval(5);
    QObject::connect(&m_watch, &QTimer::timeout, [this, window, done = std::move(done)] {
        if (m_ended.load(std::memory_order_acquire)) {
            m_watch.stop();
            // Posting rather than calling lets `done` destroy this object outside the timer's own
            // slot.
            QTimer::singleShot(0, window, done);  // `done` may end this object
        }
    });
    m_watch.start();
    m_thread = std::thread([this, save = std::move(save)] {
        try {
            save();
        } catch (...) {
            // Capturing the exception keeps it from escaping the thread, which would terminate the
            // process.
            m_error = std::current_exception();
        }
        m_ended.store(true, std::memory_order_release);
    });
}

BackgroundSave::~BackgroundSave()
{
    Finish();
}

std::exception_ptr BackgroundSave::Finish()
{
    if (m_finished) {
        // Later calls return null, even after a failure.
        return nullptr;
    }
    m_finished = true;
    m_watch.stop();
    // Joining first keeps widgets disabled until the save's thread has stopped reading the table.
    m_thread.join();
    for (auto &[action, enabled] : m_actions) {
        // The QPointer is null if the action was deleted during the save.
        if (action) {
            action->setEnabled(enabled);
        }
    }
    for (auto &[widget, enabled] : m_widgets) {
        if (widget) {
            widget->setEnabled(enabled);
        }
    }
    return m_error;
}

}  // namespace tessary::app
