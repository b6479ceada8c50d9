// Undo and Redo of card steps, driven through the real window: its buttons, its keys, its
// dialogs, its search strip and its text areas.
#include "window_fixture.h"

#include "app/card_list.h"
#include "app/db_memo.h"
#include "app/dialogs.h"
#include "app/ribbon.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <tuple>

namespace tessary::app::testing {
namespace {

// A card as the test compares it: everything a user sees plus its number.
using Card = std::tuple<int, std::string, std::string, std::string, double>;

// The file dialog chooses `path`; the progress is cancelled at step `cancelAtStep` (from 0).
class ImportDialogs : public ScriptedDialogs
{
public:
    QString path;
    int cancelAtStep = -1;
    int steps = 0;

    QString fileName(
        QWidget *, commands::FileDialogKind, const QString &, const QString &, QString *) override
    {
        return path;
    }

    std::unique_ptr<commands::ProgressReport> progress(QWidget *, const QString &, int) override
    {
        struct Report : commands::ProgressReport
        {
            ImportDialogs &d;

            explicit Report(ImportDialogs &dialogs)
                : d(dialogs)
            {}

            bool setProgress(int) override { return d.steps++ != d.cancelAtStep; }
        };

        return std::make_unique<Report>(*this);
    }
};

class UndoRedoTest : public WindowTest
{
public:  // the verbs are used by the tables of cases too
    UndoRedoTest()
    {
        files = std::make_shared<ImportDialogs>();
        dialogs = files;
    }

    std::shared_ptr<ImportDialogs> files;

    TfrmMain &w() { return *window; }

    // A loaded file of three cards with texts, and an empty history.
    void SetUp() override
    {
        start();
        for (const char *name : {"Adams", "Baker", "Clark"}) {
            newCard(QString::fromLatin1(name));
            QTest::keyClicks(w().memMailing_Address, QStringLiteral("1 %1 St").arg(name));
            QTest::keyClicks(w().memText, QStringLiteral("knows %1").arg(name));
        }
        w().SaveDataFile();
        ASSERT_TRUE(close());
        start();
        ASSERT_EQ(names(), (std::vector<std::string>{"Adams", "Baker", "Clark"}));
        loaded = table();
        w().show();
        w().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
    }

    void newCard(const QString &name)
    {
        answerName(name);
        w().btnNew->trigger();
    }

    void rename(const QString &name)
    {
        answerName(name);
        w().btnRename->trigger();
    }

    void deleteCurrent()
    {
        dialogs->answers.push_back(answer(1));
        w().btnDelete->trigger();
    }

    // Makes the card current as a click in the list does.
    void goTo(const std::string &name)
    {
        const auto &rows = w().gridNames->model().rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].name == name) {
                w().gridNames->setCurrentIndex(w().gridNames->model().index(int(i), 0));
                ASSERT_EQ(current(), name);
                return;
            }
        }
        FAIL() << "no card " << name << " in the list";
    }

    // Types at the end of a text area and posts the edit by moving to another card and back.
    void typeAndPost(TDBMemo *memo, const QString &text)
    {
        const std::string card = current();
        memo->moveCursor(QTextCursor::End);
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(memo, Qt::Key_Return);
            QTest::keyClicks(memo, lines[i]);
        }
        const std::vector<std::string> listed = names();
        goTo(listed.front() != card ? listed.front() : listed.back());
        goTo(card);
    }

    void search(const QString &text, const QString &lookIn = QStringLiteral("Card Names"))
    {
        w().pnlSearch->comboSearch->setCurrentText(lookIn);
        w().pnlSearch->edtSearch->setText(text);
    }

    void undo() { w().btnUndo->trigger(); }

    void redo() { w().btnRedo->trigger(); }

    std::string current() { return w().qelCards.FieldByName("NAME").AsString(); }

    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const auto &row : w().gridNames->model().rows())
            out.push_back(row.name);
        return out;
    }

    // Every card in the table's own order (the order a save writes), search switched off
    // underneath; the current card stays current.
    std::vector<Card> table()
    {
        store::TqelMemTable &t = w().qelCards;
        EXPECT_EQ(t.State(), store::dsBrowse);
        const bool filtered = t.Filtered();
        const int id = t.RecordCount() > 0 ? t.FieldByName("ID").AsInteger() : 0;
        t.DisableControls();
        t.SetFiltered(false);
        std::vector<Card> cards;
        for (t.First(); !t.Eof(); t.Next()) {
            cards.emplace_back(t.FieldByName("ID").AsInteger(), t.FieldByName("NAME").AsString(),
                               t.FieldByName("MAILING_ADDRESS").AsString(),
                               t.FieldByName("TEXT").AsString(),
                               t.FieldByName("DATE_CREATED").AsDateTime());
        }
        t.SetFiltered(filtered);
        if (id != 0) {
            t.Locate("ID", id, 0);
        }
        t.EnableControls();
        return cards;
    }

    QString undoHint() { return w().btnUndo->toolTip(); }

    QString redoHint() { return w().btnRedo->toolTip(); }

    // Changes the table the way another writer would, without the history seeing it.
    void behindTheHistory(const std::function<void(store::TqelMemTable &)> &change)
    {
        store::TqelMemTable &t = w().qelCards;
        std::vector<store::TDataSetNotifyEvent *> events{
            &t.BeforeEdit,  &t.BeforeInsert, &t.BeforePost, &t.AfterPost,
            &t.AfterCancel, &t.BeforeDelete, &t.AfterDelete};
        std::vector<store::TDataSetNotifyEvent> kept;
        for (auto *event : events)
            kept.push_back(std::exchange(*event, nullptr));
        change(t);
        for (std::size_t i = 0; i < events.size(); ++i)
            *events[i] = std::move(kept[i]);
    }

    void key(int key, Qt::KeyboardModifiers modifiers)
    {
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : &w();
        QTest::keyClick(focus, Qt::Key(key), modifiers);
    }

    std::vector<Card> loaded;
};

TEST_F(UndoRedoTest, NothingToUndoAfterLoading)
{
    EXPECT_FALSE(w().btnUndo->isEnabled());
    EXPECT_FALSE(w().btnRedo->isEnabled());
    EXPECT_EQ(undoHint(), QStringLiteral("Undo"));
    EXPECT_EQ(redoHint(), QStringLiteral("Redo"));
    QToolButton *undoButton = nullptr;
    for (auto *button : w().dxRibbon1->findChildren<QToolButton *>()) {
        if (button->defaultAction() == w().btnUndo)
            undoButton = button;
    }
    ASSERT_NE(undoButton, nullptr);
    EXPECT_EQ(undoButton->accessibleName(), QStringLiteral("Undo"));
}

// Each kind of step: undo brings back the table as it was, redo as it became; the hints name
// the step; the touched card is current; every undo and redo is an unsaved change.
TEST_F(UndoRedoTest, EachKindOfStepUndoneAndRedone)
{
    static const struct
    {
        const char *kind;
        std::function<void(UndoRedoTest &)> act;
        const char *hint;
        const char *currentAfterUndo;  // "" when the step's card is gone
        const char *currentAfterRedo;
    } kCases[] = {
        {"New",
         [](UndoRedoTest &t) {
             t.newCard(QStringLiteral("Davis"));
         },
         "New 'Davis'", "", "Davis"},
        {"Rename",
         [](UndoRedoTest &t) {
             t.goTo("Baker");
             t.rename(QStringLiteral("Bakers"));
             t.goTo("Adams");  // posts the rename
         },
         "Rename 'Baker' to 'Bakers'", "Baker", "Bakers"},
        {"Delete",
         [](UndoRedoTest &t) {
             t.goTo("Bakers");
             t.deleteCurrent();
         },
         "Delete 'Bakers'", "Bakers", ""},
        {"Address",
         [](UndoRedoTest &t) {
             t.goTo("Clark");
             t.typeAndPost(t.w().memMailing_Address, QStringLiteral("\nTown"));
         },
         "Edit Mailing Address of 'Clark'", "Clark", "Clark"},
        {"Notes",
         [](UndoRedoTest &t) {
             t.goTo("Adams");
             t.typeAndPost(t.w().memText, QStringLiteral(" well"));
         },
         "Edit Notes of 'Adams'", "Adams", "Adams"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.kind);
        const std::vector<Card> before = table();
        c.act(*this);
        const std::vector<Card> after = table();
        ASSERT_NE(before, after);
        EXPECT_EQ(undoHint(), QStringLiteral("Undo %1").arg(QString::fromUtf8(c.hint)));
        EXPECT_TRUE(w().btnUndo->isEnabled());
        EXPECT_FALSE(w().btnRedo->isEnabled());

        w().SaveDataFile();
        undo();
        EXPECT_EQ(table(), before);
        EXPECT_TRUE(w().DataChanged);
        EXPECT_TRUE(w().btnRedo->isEnabled());
        EXPECT_EQ(redoHint(), QStringLiteral("Redo %1").arg(QString::fromUtf8(c.hint)));
        if (*c.currentAfterUndo) {
            EXPECT_EQ(current(), c.currentAfterUndo);
        }

        w().SaveDataFile();
        redo();
        EXPECT_EQ(table(), after);
        EXPECT_TRUE(w().DataChanged);
        EXPECT_FALSE(w().btnRedo->isEnabled());
        if (*c.currentAfterRedo) {
            EXPECT_EQ(current(), c.currentAfterRedo);
        }
        // The list shows what the table holds.
        std::vector<std::string> listed = names();
        std::vector<std::string> stored;
        for (const Card &card : after)
            stored.push_back(std::get<1>(card));
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(listed, stored);
    }
    EXPECT_TRUE(dialogs->messages.empty());
}

// A chain of mixed steps, back to the loaded table and forward again, compared card by card at
// every point; the table saved when undone to the start loads as the loaded one.
TEST_F(UndoRedoTest, MixedChainBackToTheLoadedStateAndForward)
{
    std::vector<std::vector<Card>> states{table()};
    auto step = [&](const std::function<void()> &act) {
        act();
        states.push_back(table());
    };
    step([&] {
        newCard(QStringLiteral("Evans"));
    });
    step([&] {
        typeAndPost(w().memMailing_Address, QStringLiteral("9 Elm Rd"));
    });
    step([&] {
        goTo("Adams");
        deleteCurrent();
    });
    step([&] {
        goTo("Clark");
        rename(QStringLiteral("Clarke"));
        goTo("Evans");
    });
    step([&] {
        goTo("Clarke");
        typeAndPost(w().memText, QStringLiteral(" and Evans"));
    });
    step([&] {
        goTo("Evans");
        deleteCurrent();
    });
    step([&] {
        newCard(QStringLiteral("Adams"));
    });  // the name of a deleted card, again
    ASSERT_EQ(w().history->UndoCount(), states.size() - 1);

    for (std::size_t i = states.size() - 1; i > 0; --i) {
        SCOPED_TRACE(i);
        undo();
        EXPECT_EQ(table(), states[i - 1]);
    }
    EXPECT_EQ(table(), loaded);
    EXPECT_FALSE(w().btnUndo->isEnabled());
    w().SaveDataFile();

    for (std::size_t i = 1; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        redo();
        EXPECT_EQ(table(), states[i]);
    }
    EXPECT_FALSE(w().btnRedo->isEnabled());
    EXPECT_TRUE(dialogs->messages.empty());

    dialogs->answers.push_back(answer(mrNo));  // close without saving the steps done again
    ASSERT_TRUE(close());
    start();
    EXPECT_EQ(table(), loaded);
    EXPECT_FALSE(w().btnUndo->isEnabled());
}

// A name that another card took meanwhile (a card the history never saw, as another writer of
// the table would add it) is refused with the duplicate-name message; the step stays, and goes
// back once the name is free again.
TEST_F(UndoRedoTest, ClashingNameIsRefusedAndTheStepStays)
{
    goTo("Baker");
    rename(QStringLiteral("Brown"));
    goTo("Adams");
    behindTheHistory([&](store::TqelMemTable &t) {
        t.Append();
        t.FieldByName("NAME").SetAsString("Baker");
        t.FieldByName("DATE_CREATED").SetAsDateTime(40000);
        t.Post();
    });
    goTo("Adams");
    const std::vector<Card> clash = table();
    for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
        undo();
        EXPECT_EQ(dialogs->messages,
                  std::vector<QString>(attempt, QStringLiteral("A card with the name you "
                                                               "specified already exists. "
                                                               "Specify a different name.")));
        EXPECT_EQ(table(), clash);
        EXPECT_EQ(current(), "Adams");
        EXPECT_EQ(undoHint(), QStringLiteral("Undo Rename 'Baker' to 'Brown'"));
        EXPECT_EQ(w().history->UndoCount(), 1u);
        EXPECT_FALSE(w().btnRedo->isEnabled());
    }

    goTo("Baker");
    behindTheHistory([&](store::TqelMemTable &t) {
        t.Delete();
    });
    undo();
    EXPECT_EQ(table(), loaded);
    EXPECT_EQ(current(), "Baker");
}

// Under an active search the search stays when the touched card shows through it, and is
// cleared when it would hide the card; the touched card is current either way.
TEST_F(UndoRedoTest, UndoUnderAnActiveSearch)
{
    goTo("Baker");
    deleteCurrent();
    search(QStringLiteral("Ba"));
    EXPECT_EQ(names(), std::vector<std::string>{});
    undo();
    EXPECT_EQ(w().pnlSearch->edtSearch->text(), QStringLiteral("Ba"));
    EXPECT_EQ(names(), std::vector<std::string>{"Baker"});
    EXPECT_EQ(current(), "Baker");
    EXPECT_EQ(table(), loaded);

    search(QString());
    goTo("Adams");
    typeAndPost(w().memText, QStringLiteral(" a lot"));
    search(QStringLiteral("Cl"));
    ASSERT_EQ(names(), std::vector<std::string>{"Clark"});
    undo();
    EXPECT_EQ(w().pnlSearch->edtSearch->text(), QString());
    EXPECT_EQ(current(), "Adams");
    EXPECT_EQ(w().memText->toPlainText(), QStringLiteral("knows Adams"));
    EXPECT_EQ(table(), loaded);

    // A card the search hides is found for a redo too.
    search(QStringLiteral("Cl"));
    redo();
    EXPECT_EQ(current(), "Adams");
    EXPECT_EQ(w().pnlSearch->edtSearch->text(), QString());
    EXPECT_TRUE(dialogs->messages.empty());
}

// Inside a text area being edited the keys are the editor's own undo and redo; once the edit is
// posted, and anywhere else in the window, they act on the card steps.
TEST_F(UndoRedoTest, KeysFollowTheFocus)
{
    goTo("Clark");
    w().memMailing_Address->setFocus();
    w().memMailing_Address->moveCursor(QTextCursor::End);
    QTest::keyClicks(w().memMailing_Address, QStringLiteral("x"));
    ASSERT_EQ(w().qelCards.State(), store::dsEdit);
    EXPECT_TRUE(w().btnUndo->isEnabled());
    EXPECT_EQ(undoHint(), QStringLiteral("Undo Edit 'Clark'"));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w().memMailing_Address->toPlainText(), QStringLiteral("1 Clark St"));
    EXPECT_EQ(w().qelCards.State(), store::dsEdit);  // the editor's undo, the edit goes on
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w().memMailing_Address->toPlainText(), QStringLiteral("1 Clark Stx"));
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w().memMailing_Address->toPlainText(), QStringLiteral("1 Clark Stx"));

    // Posted (the list takes the focus): the keys undo and redo the card step.
    w().gridNames->setFocus();
    goTo("Adams");
    goTo("Clark");
    EXPECT_EQ(w().history->UndoCount(), 1u);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(table(), loaded);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w().qelCards.FieldByName("MAILING_ADDRESS").AsString(), "1 Clark Stx");
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w().qelCards.FieldByName("MAILING_ADDRESS").AsString(), "1 Clark Stx");

    // In the text area again, with nothing of the editor's own to take back: the card step.
    w().memMailing_Address->setFocus();
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(table(), loaded);
    EXPECT_EQ(w().qelCards.State(), store::dsBrowse);
    EXPECT_EQ(w().memMailing_Address->toPlainText(), QStringLiteral("1 Clark St"));
    // Nothing left to undo: the key changes nothing and starts no edit.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w().qelCards.State(), store::dsBrowse);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w().qelCards.FieldByName("MAILING_ADDRESS").AsString(), "1 Clark Stx");
}

// The Undo button while an edit is in progress takes back the edit (posted first, as one step);
// a rename not yet posted is taken back the same way, and one still pending when its card is
// deleted comes back as a step of its own.
TEST_F(UndoRedoTest, UndoButtonTakesBackTheEditInProgress)
{
    goTo("Baker");
    w().memText->moveCursor(QTextCursor::End);
    QTest::keyClicks(w().memText, QStringLiteral(" too"));
    EXPECT_EQ(undoHint(), QStringLiteral("Undo Edit 'Baker'"));
    undo();
    EXPECT_EQ(table(), loaded);
    EXPECT_EQ(w().memText->toPlainText(), QStringLiteral("knows Baker"));
    EXPECT_EQ(redoHint(), QStringLiteral("Redo Edit Notes of 'Baker'"));
    redo();
    EXPECT_EQ(w().memText->toPlainText(), QStringLiteral("knows Baker too"));
    const std::vector<Card> edited = table();

    rename(QStringLiteral("Barker"));
    EXPECT_EQ(undoHint(), QStringLiteral("Undo Rename 'Baker' to 'Barker'"));
    EXPECT_FALSE(w().btnRedo->isEnabled());
    undo();
    EXPECT_EQ(table(), edited);
    EXPECT_EQ(current(), "Baker");

    rename(QStringLiteral("Baxter"));
    deleteCurrent();
    EXPECT_EQ(undoHint(), QStringLiteral("Undo Delete 'Baxter'"));
    undo();
    EXPECT_EQ(current(), "Baxter");
    EXPECT_EQ(undoHint(), QStringLiteral("Undo Rename 'Baker' to 'Baxter'"));
    undo();
    EXPECT_EQ(table(), edited);
}

// The newest steps are kept, up to a count and up to an amount of text; the newest one always.
TEST_F(UndoRedoTest, MemoryIsBounded)
{
    using commands::TCardHistory;
    std::vector<std::vector<Card>> states{table()};
    for (std::size_t i = 0; i < TCardHistory::kMaxSteps + 20; ++i) {
        goTo(i % 2 ? "Adams" : "Clark");
        typeAndPost(w().memText, QStringLiteral("."));
        states.push_back(table());
    }
    EXPECT_EQ(w().history->UndoCount(), TCardHistory::kMaxSteps);
    while (w().btnUndo->isEnabled())
        undo();
    EXPECT_EQ(table(), states[20]);
    EXPECT_EQ(w().history->RedoCount(), TCardHistory::kMaxSteps);

    // Large notes: fewer steps, never more text than the bound, the newest step kept.
    const QString line = QStringLiteral("%1\n").arg(QString(79, QLatin1Char('n')));
    const QString big = line.repeated(int(TCardHistory::kMaxBytes / 8 / 80));
    goTo("Baker");
    for (int i = 0; i < 3; ++i) {
        QApplication::clipboard()->setText(big);
        w().memText->moveCursor(QTextCursor::End);
        w().btnPaste->trigger();
        goTo("Adams");
        goTo("Baker");
        EXPECT_LE(w().history->Bytes(), TCardHistory::kMaxBytes);
    }
    EXPECT_LT(w().history->UndoCount(), 3u);
    const std::size_t notes = w().qelCards.FieldByName("TEXT").AsString().size();
    undo();
    // One line break more per line in the table (CR LF).
    EXPECT_EQ(w().qelCards.FieldByName("TEXT").AsString().size(),
              notes - std::size_t(big.size()) - std::size_t(big.count(QLatin1Char('\n'))));
}

// An import is one step, whatever its size; an edit in progress that it posts first stays a step
// of its own; a cancelled import leaves no step and the steps to redo as they were.
TEST_F(UndoRedoTest, ImportIsOneStep)
{
    std::string csv = "Name,Address\n";
    for (int i = 0; i < 1200; ++i)
        csv += "Card " + std::to_string(i) + ",\"" + std::to_string(i) + " Main St\"\n";
    csv += "Adams,\n";  // a name taken: the import gives it another
    const QString file = dir.filePath(QStringLiteral("many.csv"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(csv.data(), qint64(csv.size()));
    }
    files->path = file;

    goTo("Clark");
    w().memText->moveCursor(QTextCursor::End);
    QTest::keyClicks(w().memText, QStringLiteral(" again"));
    search(QStringLiteral("Cl"));
    w().btnImport->trigger();
    ASSERT_EQ(dialogs->messages.size(), 1u);  // what was added
    const int importSteps = files->steps;
    const std::vector<Card> imported = table();
    ASSERT_EQ(imported.size(), 1204u);
    EXPECT_EQ(w().history->UndoCount(), 2u);
    EXPECT_EQ(undoHint(), QStringLiteral("Undo Import (1201 cards)"));

    undo();
    std::vector<Card> edited = loaded;
    std::get<3>(edited[2]) += " again";
    EXPECT_EQ(table(), edited);
    EXPECT_EQ(redoHint(), QStringLiteral("Redo Import (1201 cards)"));
    undo();
    EXPECT_EQ(table(), loaded);
    redo();
    redo();
    EXPECT_EQ(table(), imported);
    EXPECT_EQ(current(), "Card 0");  // the first card the import added
    undo();

    // Cancelled on the last slice of cards, after they were all added: taken back, no step.
    files->steps = 0;
    files->cancelAtStep = importSteps - 2;
    w().btnImport->trigger();
    EXPECT_EQ(table(), edited);
    EXPECT_EQ(w().history->UndoCount(), 1u);
    EXPECT_EQ(redoHint(), QStringLiteral("Redo Import (1201 cards)"));
    redo();
    EXPECT_EQ(table(), imported);
}

// The key tips of the Home tab reach both buttons.
TEST_F(UndoRedoTest, KeyTipsReachTheButtons)
{
    goTo("Baker");
    deleteCurrent();
    w().dxRibbon1->showKeyTips();
    key(Qt::Key_M, Qt::NoModifier);
    QStringList tips;
    for (auto *badge : w().findChildren<QLabel *>("ribbonKeyTip"))
        if (badge->isVisible())
            tips << badge->text();
    EXPECT_TRUE(tips.contains("Z")) << tips.join(",").toStdString();
    key(Qt::Key_Z, Qt::NoModifier);  // the button is clicked as by the mouse, a moment later
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return names().size() == 3;
    }));
    EXPECT_EQ(table(), loaded);
    w().dxRibbon1->showKeyTips();
    key(Qt::Key_M, Qt::NoModifier);
    key(Qt::Key_Y, Qt::NoModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return names().size() == 2;
    }));
    EXPECT_EQ(names(), (std::vector<std::string>{"Adams", "Clark"}));
}

}  // namespace
}  // namespace tessary::app::testing
