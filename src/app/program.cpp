#include "app/program.h"

#include "app/error_box.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/ui_context.h"
#include "print/label_software.h"

#include <QApplication>
#include <QTimer>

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
    context.folder = ExecutableFolderOfProcess();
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

    window.show();
    if (window.TerminateRequested()) {
        QTimer::singleShot(0, &application, &QApplication::quit);
    }
    return application.exec();
}

}  // namespace tessary::app
