// Runs the main window's start-up in a folder, offscreen, answering the recovery question as
// told, and prints what happened, one fact a line:
//   startup_probe <folder> yes|no|box|wait [edit]
//   question <first line of the recovery dialog>   (for each question asked)
//   message <text>                                  (for each message shown)
//   ends 0|1                                        (whether start-up asked the program to end)
//   card <name>                                     (for each card the window holds afterwards)
// "box" closes the recovery dialog by its close box; "wait" answers it Yes and leaves the close
// question open, as a user away from the screen would, until the run is ended.
// With "edit", the first card's notes are then changed without a save, the system's signals are
// turned into a close as in the program, "ready" is printed and the event loop runs; "exited"
// is printed when it ends.
#include "app/close_signals.h"
#include "app/dialogs.h"
#include "app/main_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>

#include <cstdio>
#include <memory>
#include <string>

using namespace tessary;
using namespace tessary::app;

namespace {

void Say(const std::string &key, const QString &value = {})
{
    std::printf("%s %s\n", key.c_str(), value.toUtf8().constData());
    std::fflush(stdout);
}

class AnsweringDialogs : public DialogRunner
{
public:
    explicit AnsweringDialogs(std::string answer)
        : m_answer(std::move(answer))
    {}

    int run(QDialog &dialog) override
    {
        if (m_answer == "wait" && dynamic_cast<TfrmClose *>(&dialog)) {
            Say("dialog", QString::fromLatin1(dialog.metaObject()->className()));
            QEventLoop open;  // as a modal dialog's own loop; the program's end stops it
            open.exec();
            return mrCancel;
        }
        if (auto *yesNo = dynamic_cast<TfrmDlgYesNo *>(&dialog)) {
            Say("question", yesNo->Label1->text());
        } else {
            Say("dialog", QString::fromLatin1(dialog.metaObject()->className()));
        }
        if (m_answer == "box") {
            dialog.reject();
            return dialog.result();
        }
        return m_answer == "yes" || m_answer == "wait" ? mrYes : mrNo;
    }

    void message(QWidget *, MessageKind, const QString &text) override { Say("message", text); }

private:
    std::string m_answer;
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "edit")) {
        std::fprintf(stderr, "usage: startup_probe <folder> yes|no|box|wait [edit]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    AppContext context;
    context.folder = argv[1];
    if (context.folder.empty() || context.folder.back() != '/') {
        context.folder += '/';
    }
    context.dialogs = std::make_shared<AnsweringDialogs>(argv[2]);
    context.clock = [] {
        return 39983.5;
    };
    TfrmMain window(context);
    window.guarded([&] {
        window.FormCreate();
    });
    Say("ends", window.TerminateRequested() ? "1" : "0");
    if (!window.TerminateRequested() && window.qelCards.Active()) {
        for (window.qelCards.First(); !window.qelCards.Eof(); window.qelCards.Next()) {
            Say("card", QString::fromStdString(window.qelCards.FieldByName("NAME").AsString()));
        }
    }
    if (argc == 4 && !window.TerminateRequested()) {
        window.CreateDialogs();
        window.qelCards.First();
        window.qelCards.Edit();
        window.qelCards.FieldByName("TEXT").SetAsString("unsaved edit");
        CloseOnSignals(window);
        window.show();
        Say("ready");
        application.exec();
        Say("exited");
    }
    return 0;
}
