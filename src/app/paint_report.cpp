/*
 * Reports, for benchmarks, when the Find box or the card list has been painted. An event filter on
 * the application catches their paint events, delivers each itself, then prints the clock time and
 * the Find text or the shown filter. Other widgets' paints and all other events pass through
 * untouched.
 */
#include "app/paint_report.h"

#include "app/card_list.h"
#include "app/main_window.h"
#include "commands/search_panel.h"

#include <QApplication>
#include <QLineEdit>

#include <chrono>
#include <cstdio>
#include <string>

namespace tessary::app {

namespace {

class PaintReport : public QObject
{
public:
    explicit PaintReport(TfrmMain &window)
        : QObject(&window)
        , m_window(window)
    {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // m_painting lets the paint sent back through sendEvent pass, instead of being caught
        // again endlessly.
        if (m_painting || event->type() != QEvent::Paint) {
            return false;
        }
        const bool find = watched == m_window.pnlSearch->edtSearch;
        const bool list = watched == m_window.gridNames->viewport();
        if (!find && !list) {
            return false;
        }
        // Painted here, through every handler it would meet, so that the time is taken once the
        // widget has been drawn.
        m_painting = true;
        QCoreApplication::sendEvent(watched, event);
        m_painting = false;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        const std::string what = find ? m_window.pnlSearch->edtSearch->text().toStdString()
                                      : m_window.pnlSearch->ShownFilter();
        std::printf("%s painted %lld %s\n", find ? "find" : "list", static_cast<long long>(ns),
                    what.c_str());
        std::fflush(stdout);
        // True stops Qt from delivering the already handled paint a second time.
        return true;
    }

private:
    TfrmMain &m_window;
    bool m_painting = false;
};

}  // namespace

void InstallPaintReport(TfrmMain &window)
{
    if (qEnvironmentVariableIsSet(kReportPaints)) {
        // Parented to the window, the filter is destroyed with it.
        qApp->installEventFilter(new PaintReport(window));
    }
}

}  // namespace tessary::app
