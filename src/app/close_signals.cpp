#include "app/close_signals.h"

#include "app/main_window.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tessary::app {

namespace {

// The handler only writes the signal's number here; the window thread reads it in its loop.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int number)
{
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void CloseOnSignals(TfrmMain &window)
{
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &window);
    auto closing = std::make_shared<bool>(false);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, closing] {
        char bytes[16];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        if (*closing) {
            // The question is open and the system insists: keep what is unsaved and end.
            window.EndWithoutQuestion();
            QCoreApplication::exit(0);
            return;
        }
        *closing = true;
        // Queued, so the close (and its question) runs in the loop, not inside this handler.
        QTimer::singleShot(0, &window, [&window, closing] {
            window.close();
            *closing = false;
        });
    });

    struct sigaction action
    {
    };

    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        ::sigaction(number, &action, nullptr);
    }
}

}  // namespace tessary::app
