// The real main window, offscreen, in a temporary folder, with its dialogs answered by script.
#pragma once

#include "app/card_list.h"
#include "app/main_window.h"
#include "commands/card_dialogs.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << s.toStdString();
}

QT_END_NAMESPACE

namespace tessary::app::testing {

class ScriptedDialogs : public DialogRunner
{
public:
    using Answer = std::function<int(QDialog &)>;
    std::deque<Answer> answers;
    std::vector<QString> shown;     // class names of the dialogs run, in order
    std::vector<QString> messages;  // texts of the message boxes, in order

    int run(QDialog &dialog) override
    {
        shown.push_back(QString::fromLatin1(dialog.metaObject()->className()));
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected dialog " << shown.back().toStdString();
            return 2;
        }
        Answer answer = std::move(answers.front());
        answers.pop_front();
        return answer(dialog);
    }

    void message(QWidget *, MessageKind, const QString &text) override { messages.push_back(text); }
};

// Opens a text area's right-click menu as the system does and picks the item named `item`.
// Returns false when the item was not there or not enabled.
inline bool PickFromContextMenu(QAbstractScrollArea *area, const char *item)
{
    bool picked = false;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            return;
        }
        for (QAction *a : menu->actions()) {
            if (a->objectName() == QLatin1String(item) && a->isEnabled()) {
                a->trigger();
                picked = true;
            }
        }
        menu->close();
    });
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, area->viewport()->mapToGlobal(at));
    QApplication::sendEvent(area->viewport(), &event);
    return picked;
}

// Answers with a fixed result.
inline ScriptedDialogs::Answer answer(int result)
{
    return [result](QDialog &) {
        return result;
    };
}

class WindowTest : public ::testing::Test
{
protected:
    WindowTest()
        : dialogs(std::make_shared<ScriptedDialogs>())
    {}

    std::string folder() const { return dir.path().toStdString() + "/"; }

    std::string path(const char *name) const { return folder() + name; }

    // Creates the window and runs its start-up as the program does.
    TfrmMain &start()
    {
        AppContext context;
        context.folder = folder();
        context.dialogs = dialogs;
        context.clock = [] {
            return 39983.5;
        };
        // One window at a time: the one before holds the data file's lock.
        window.reset();
        window = std::make_unique<TfrmMain>(context);
        window->FormCreate();
        window->CreateDialogs();
        return *window;
    }

    // Closes and destroys the window; returns whether the close was accepted.
    bool close()
    {
        const bool closed = window->close();
        if (closed) {
            window.reset();
        }
        return closed;
    }

    // The Name dialog answered with a text and OK (validation decides).
    void answerName(const QString &text)
    {
        dialogs->answers.push_back([text](QDialog &d) {
            auto &name = dynamic_cast<commands::TfrmName &>(d);
            name.setResult(0);
            name.edtNew->setText(text);
            name.OKBtnClick();
            return name.result();
        });
    }

    // New with the Name dialog answered by `name`.
    void newCard(const QString &name)
    {
        answerName(name);
        window->cards->btnNewClick();
    }

    // The names the card list shows, top to bottom.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto &row : window->gridNames->model().rows())
            out.push_back(row.name);
        return out;
    }

    QTemporaryDir dir;
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TfrmMain> window;
};

}  // namespace tessary::app::testing
