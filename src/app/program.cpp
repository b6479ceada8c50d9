#include "app/program.h"

#include "app/error_box.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/ui_context.h"
#include "file/file_utils.h"
#include "print/label_software.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace tessary::app {

namespace {

// The last guard: an error that escapes a handler is shown and the loop goes on.
class GuardedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            ShowError(m_dialogs, activeWindow(), e);
        } catch (...) {
            ShowUnknownError(m_dialogs, activeWindow());
        }
        return false;
    }

private:
    ModalDialogRunner m_dialogs;
};

// Read only by the start-up benchmark (bench/compare): when set, one line "first paint" goes to
// the standard output once the main window has been painted for the first time. Nothing else
// changes.
constexpr const char *kReportFirstPaint = "TESSARY_REPORT_FIRST_PAINT";

class FirstPaintReport : public QObject
{
public:
    explicit FirstPaintReport(QWidget *window)
        : QObject(window)
        , m_window(window)
    {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == m_window) {
            m_seen = true;
            // Queued: the line goes out once every widget of this paint is done.
            QTimer::singleShot(0, this, [] {
                std::fputs("first paint\n", stdout);
                std::fflush(stdout);
            });
        }
        return false;
    }

private:
    QWidget *m_window;
    bool m_seen = false;
};

}  // namespace

int RunProgram(int argc, char **argv)
{
    GuardedApplication application(argc, argv);
    application.setApplicationName(QString::fromLatin1(kApplicationTitle));

    SingleInstance instance(QString::fromLatin1(kApplicationTitle));
    if (instance.ActivatePreviousInstance()) {
        return 0;
    }

    AppContext context;
    context.folder = file::ExecutableFolder();
    context.labelSoftware =
        std::make_shared<print::TLabelSoftwareStandIn>([runner = context.dialogs](QDialog &dialog) {
            return runner->run(dialog);
        });
    TfrmMain window(context);
    ModalDialogRunner dialogs;
    Guarded(dialogs, nullptr, [&] {
        window.FormCreate();
    });
    window.CreateDialogs();
    instance.onActivate = [&window] {
        BringToFront(&window);
    };

    if (qEnvironmentVariableIsSet(kReportFirstPaint)) {
        application.installEventFilter(new FirstPaintReport(&window));
    }
    window.show();
    if (window.TerminateRequested()) {
        QTimer::singleShot(0, &application, &QApplication::quit);
    }
    return application.exec();
}

}  // namespace tessary::app
