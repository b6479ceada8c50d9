// A save of a long card table on a second thread, so that the window goes on answering keys
// while the cards are written and forced to the disk. While it runs the window keeps its hands
// off the table: every command is disabled except those named as safe, the card list and the
// editors take no input, the table sends its views nothing, and the search panel holds a typed
// text until the save has ended. The table is read by the save's thread alone meanwhile.
#pragma once

#include <QPointer>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

class QAction;
class QWidget;

namespace tessary::app {

class BackgroundSave
{
public:
    // Disables `actions` and `widgets` (remembering which were enabled), then runs `save` on a
    // thread of its own; once it has returned or thrown, `done` is called on the window's thread
    // from its event loop, unless `window` has gone by then. The thread only writes a flag the
    // window's thread looks at: nothing of Qt is called from it.
    BackgroundSave(QObject *window,
                   std::vector<QAction *> actions,
                   std::vector<QWidget *> widgets,
                   std::function<void()> save,
                   std::function<void()> done);
    // Waits for the save to end.
    ~BackgroundSave();

    BackgroundSave(const BackgroundSave &) = delete;
    BackgroundSave &operator=(const BackgroundSave &) = delete;

    // Waits for the save to end, enables again what was enabled before, and gives the save's
    // failure (null when it succeeded). Once only.
    std::exception_ptr Finish();

    // Tables of at least this many cards are saved on a second thread (default 32768); tests
    // lower it. 0 restores the default.
    static std::size_t Rows();
    static void SetRows(std::size_t rows);

private:
    std::vector<std::pair<QPointer<QAction>, bool>> m_actions;
    std::vector<std::pair<QPointer<QWidget>, bool>> m_widgets;
    std::exception_ptr m_error;  // written by the thread, read after the join
    std::atomic<bool> m_ended{false};
    QTimer m_watch;  // looks at m_ended from the window's thread
    std::thread m_thread;
    bool m_finished = false;
};

}  // namespace tessary::app
