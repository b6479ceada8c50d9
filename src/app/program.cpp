#include "app/program.h"

#include "app/close_signals.h"
#include "app/error_box.h"
#include "app/icons.h"
#include "app/main_window.h"
#include "app/paint_report.h"
#include "app/program_folders.h"
#include "app/single_instance.h"
#include "app/ui_context.h"
#include "file/file_utils.h"
#include "print/label_software.h"

#include <QApplication>
#include <QIcon>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <string_view>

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

constexpr const char *kUsage =
    "Usage: tessary_pro [--portable]\n"
    "The address card file of Varnowe Tessary Pro.\n"
    "\n"
    "  --portable  keep the settings and the cards in the program's own folder\n"
    "  --help      show this text and end\n"
    "  --version   show the version and end\n";

struct Options
{
    bool portable = false;
    bool done = false;  // answered (--help, --version) or refused: end with `status`
    int status = 0;
};

int refuse(const char *argument)
{
    std::fprintf(stderr, "tessary_pro: unknown option %s\n%s", argument, kUsage);
    return 2;
}

// Read before the display is opened, so that --help works without one. Single-dash options
// (-platform, -display, ...) are Qt's; whatever Qt leaves over is refused later.
Options ReadOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc && !options.done; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--portable") {
            options.portable = true;
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            options.done = true;
        } else if (argument == "--version") {
            std::puts("tessary_pro (Varnowe Tessary Pro) 3.22");
            options.done = true;
        } else if (argument.starts_with("--")) {
            options.status = refuse(argv[i]);
            options.done = true;
        }
    }
    return options;
}

bool RefuseLeftOverArguments(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] != QLatin1String("--portable")) {
            refuse(arguments[i].toLocal8Bit().constData());
            return true;
        }
    }
    return false;
}

}  // namespace

int RunProgram(int argc, char **argv)
{
    const Options options = ReadOptions(argc, argv);
    if (options.done) {
        return options.status;
    }
    GuardedApplication application(argc, argv);
    application.setApplicationName(QString::fromLatin1(kApplicationTitle));
    if (RefuseLeftOverArguments(application.arguments())) {
        return 2;
    }
    // The desktop matches the windows to the entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kProgramId));
    QApplication::setWindowIcon(ProgramIcon());

    SingleInstance instance(QStringLiteral("varnowe-tessary-pro"));
    if (instance.ActivatePreviousInstance()) {
        return 0;
    }

    const std::string exeFolder = file::ExecutableFolder();
    const ProgramFolders folders =
        ResolveProgramFolders(exeFolder, options.portable, CurrentEnvironment());
    ModalDialogRunner messages;
    if (!Guarded(messages, nullptr, [&] {
            CreateProgramFolders(folders);
        })) {
        return 1;
    }

    AppContext context;
    context.folder = folders.data;
    context.configFolder = folders.config;
    context.helpFile = InstalledHelpFile(exeFolder);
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
    // Logout and the system's signals end the run through the normal close.
    CloseOnSignals(window);
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager &session) {
                         if (!window.CommitSession(session.allowsInteraction())) {
                             session.cancel();
                         }
                         session.release();
                     });

    if (qEnvironmentVariableIsSet(kReportFirstPaint)) {
        application.installEventFilter(new FirstPaintReport(&window));
    }
    InstallPaintReport(window);
    window.show();
    if (window.TerminateRequested()) {
        QTimer::singleShot(0, &application, &QApplication::quit);
    }
    return application.exec();
}

}  // namespace tessary::app
