// Faults a new user met in the window: edits that never started, a trapped focus, texts shown as
// markup or cut off, and a window placed where nobody can reach it. Driven through the real
// window and its dialogs.
#include "file_test_util.h"
#include "window_fixture.h"

#include "app/card_list.h"
#include "app/configuration.h"
#include "app/db_memo.h"
#include "app/dialogs.h"
#include "app/qt_text.h"
#include "app/single_instance.h"
#include "app/window_placement.h"
#include "commands/card_dialogs.h"
#include "commands/search_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <climits>

namespace tessary::app::testing {
namespace {

// Fixture for faults met in the main window. Each test calls start() for a fresh window over the
// fixture's temporary folder, and the helpers below act on that window.
class WindowFaultsTest : public WindowTest
{
protected:
    // Valid only between start() and the next window.reset() or close(). Before start() the
    // pointer is empty.
    TfrmMain &w() { return *window; }

    // Moves the current record of qelCards to the card whose NAME equals `name`. The tests use
    // such a move to make the window post an edit or reload the text areas.
    void goTo(const char *name) { w().qelCards.Locate("NAME", std::string(name), 0); }

    // Only passes the memo on to the fixture's PickFromContextMenu. The return is false when the
    // item is missing or disabled.
    static bool pickFromContextMenu(TDBMemo *memo, const char *item)
    {
        return PickFromContextMenu(memo, item);
    }

    // Puts `text` into the notes of a saved card: browse state, nothing unsaved.
    void savedNotes(const QString &text)
    {
        QTest::keyClicks(w().memText, text);
        // The save leaves the card in browse state with no pending change, so any later switch to
        // dsEdit or DataChanged can only come from the action under test.
        w().SaveDataFile();
        ASSERT_EQ(w().qelCards.State(), store::dsBrowse);
        ASSERT_FALSE(w().HasUnsavedChanges());
    }
};

TEST_F(WindowFaultsTest, EveryMenuEditStartsTheEditAndSurvivesAMove)
{
    // Starting notes are "hello". Paste with the cursor at the end gives "helloX". Cut and delete
    // of the whole selection give "". Undo also gives "" because the typed "hello" is still in the
    // editor's undo history after the save.
    static const struct
    {
        const char *item;
        const char *expected;  // the notes afterwards
    } kCases[] = {
        {"edit-paste", "helloX"},
        {"edit-cut", ""},
        {"edit-delete", ""},
        {"edit-undo", ""},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.item);
        // Each case opens a new window. The files are removed at the end of the loop, so every
        // case starts from the same folder.
        start();
        newCard(QStringLiteral("A"));
        newCard(QStringLiteral("B"));
        goTo("A");
        savedNotes(QStringLiteral("hello"));
        QApplication::clipboard()->setText(QStringLiteral("X"));
        // Cut, delete and undo act on a selection, so all the text is selected. Paste needs the
        // cursor after "hello" to give "helloX".
        if (QLatin1String(c.item) != QLatin1String("edit-paste")) {
            w().memText->selectAll();
        } else {
            w().memText->moveCursor(QTextCursor::End);
        }
        // An ASSERT, so a missing or disabled item ends the case before the state checks mean
        // nothing.
        ASSERT_TRUE(pickFromContextMenu(w().memText, c.item));
        EXPECT_EQ(w().memText->toPlainText(), QString::fromUtf8(c.expected));
        // The menu command must itself put the dataset into dsEdit and set DataChanged. If it did
        // not, the text would show in the editor but never reach the record.
        EXPECT_EQ(w().qelCards.State(), store::dsEdit);
        EXPECT_TRUE(w().DataChanged);
        // Moving away posts the edit and moving back reloads it. So the stored TEXT field and the
        // reloaded editor must both equal the expected notes.
        goTo("B");
        goTo("A");
        EXPECT_EQ(w().qelCards.FieldByName("TEXT").AsString(), c.expected);
        EXPECT_EQ(w().memText->toPlainText(), QString::fromUtf8(c.expected));
        // The window is destroyed before its files are deleted, since the open window holds the
        // data file's lock.
        window.reset();
        QFile::remove(QString::fromStdString(path("tessary_pro.config")));
        QFile::remove(QString::fromStdString(path("mydata.data")));
        QFile::remove(QString::fromStdString(path("mydata.data.backup")));
    }
}

TEST_F(WindowFaultsTest, RedoFromTheMenuStartsTheEdit)
{
    start();
    newCard(QStringLiteral("A"));
    QTest::keyClicks(w().memText, QStringLiteral("hello"));
    // Undo clears the typed text, and the save then leaves an empty card in browse state. The redo
    // that follows must therefore start a new edit on its own.
    QTest::keySequence(w().memText, QKeySequence::Undo);
    w().SaveDataFile();
    ASSERT_EQ(w().memText->toPlainText(), QString());
    ASSERT_TRUE(pickFromContextMenu(w().memText, "edit-redo"));
    EXPECT_EQ(w().memText->toPlainText(), QStringLiteral("hello"));
    EXPECT_TRUE(w().DataChanged);
    // A second save shows that the redone text reaches the stored TEXT field.
    w().SaveDataFile();
    EXPECT_EQ(w().qelCards.FieldByName("TEXT").AsString(), "hello");
}

// The folder holds no card. Paste, input-method commits and drops into either text area, and the
// ribbon's Paste, must all do nothing and show no message box.
TEST_F(WindowFaultsTest, WithNoCardInViewEveryRouteIsRefusedQuietly)
{
    start();
    QApplication::clipboard()->setText(QStringLiteral("X"));
    // Checked after every route: both areas empty, no change flagged, browse state, and no message
    // box.
    auto expectUntouched = [&] {
        for (TDBMemo *memo : {w().memMailing_Address, w().memText}) {
            EXPECT_EQ(memo->toPlainText(), QString());
        }
        EXPECT_FALSE(w().DataChanged);
        EXPECT_EQ(w().qelCards.State(), store::dsBrowse);
        EXPECT_TRUE(dialogs->messages.empty());
    };
    for (TDBMemo *memo : {w().memMailing_Address, w().memText}) {
        SCOPED_TRACE(memo->objectName().toStdString());
        // The result is not asserted. With no card the item may be absent or disabled; either way
        // nothing must change.
        pickFromContextMenu(memo, "edit-paste");
        expectUntouched();

        QInputMethodEvent input;
        input.setCommitString(QStringLiteral("ü"));
        QApplication::sendEvent(memo, &input);
        expectUntouched();

        QMimeData mime;
        mime.setText(QStringLiteral("dropped"));
        // A drop sent with no drag-enter first. Even so it must not change an empty, cardless
        // window.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(memo->viewport(), &drop);
        expectUntouched();
    }
    w().dxBarLargeButton2Click();  // the ribbon's Paste
    expectUntouched();
}

TEST_F(WindowFaultsTest, InputMethodsAndDropsStartTheEdit)
{
    start();
    newCard(QStringLiteral("A"));
    w().SaveDataFile();
    // A committed input-method string arriving in browse state must start the edit like a
    // keystroke. Here it lands in the mailing address.
    QInputMethodEvent input;
    input.setCommitString(QStringLiteral("ü"));
    QApplication::sendEvent(w().memMailing_Address, &input);
    EXPECT_EQ(w().qelCards.State(), store::dsEdit);
    // Saving returns to browse, so the drop below must start a new edit by itself.
    w().SaveDataFile();

    QMimeData mime;
    mime.setText(QStringLiteral("dropped"));
    const QPoint at(5, 5);
    // Drag-enter goes first, as in a real drag, before the drop at the same point.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w().memText->viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w().memText->viewport(), &drop);
    EXPECT_EQ(w().memText->toPlainText(), QStringLiteral("dropped"));
    EXPECT_TRUE(w().DataChanged);
    w().SaveDataFile();
    // Both routes reached the record: the committed "ü" in MAILING_ADDRESS and the dropped text in
    // TEXT.
    EXPECT_EQ(w().qelCards.FieldByName("MAILING_ADDRESS").AsString(), "ü");
    EXPECT_EQ(w().qelCards.FieldByName("TEXT").AsString(), "dropped");
}

TEST_F(WindowFaultsTest, TabMovesTheFocusOutOfTheTextAreas)
{
    start();
    newCard(QStringLiteral("A"));
    w().SaveDataFile();
    // Focus moves and focusWidget are checked in a window that is shown and active.
    w().show();
    QApplication::setActiveWindow(&w());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));

    // Each step focuses `from`, presses Tab with `modifiers` and expects focus on `to`. Shift+Tab
    // goes backwards, so neither text area keeps Tab for itself.
    const struct
    {
        QWidget *from;
        Qt::KeyboardModifiers modifiers;
        QWidget *to;
    } kSteps[] = {
        {w().gridNames, Qt::NoModifier, w().memMailing_Address},
        {w().memMailing_Address, Qt::NoModifier, w().memText},
        {w().memText, Qt::NoModifier, w().pnlSearch->edtSearch},
        {w().pnlSearch->edtSearch, Qt::NoModifier, w().pnlSearch->comboSearch},
        {w().memText, Qt::ShiftModifier, w().memMailing_Address},
        {w().memMailing_Address, Qt::ShiftModifier, w().gridNames},
    };

    for (const auto &step : kSteps) {
        SCOPED_TRACE(step.from->objectName().toStdString());
        step.from->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(step.from, Qt::Key_Tab, step.modifiers);
        EXPECT_EQ(QApplication::focusWidget(), step.to);
    }
    // The Tab presses inserted no tab character and flagged no change.
    EXPECT_EQ(w().memMailing_Address->toPlainText(), QString());
    EXPECT_EQ(w().memText->toPlainText(), QString());
    EXPECT_FALSE(w().DataChanged);

    // A tab character can still be pasted.
    QApplication::clipboard()->setText(QStringLiteral("a\tb"));
    // A tab still arrives through the ribbon's Paste, even though the key no longer types one.
    w().dxBarLargeButton2Click();
    EXPECT_EQ(w().memText->toPlainText(), QStringLiteral("a\tb"));
}

TEST_F(WindowFaultsTest, SizeBoxTakesATypedSizeOrSaysWhyNot)
{
    start();
    newCard(QStringLiteral("A"));
    QTest::keyClicks(w().memText, QStringLiteral("notes"));
    w().SaveDataFile();
    // The size combo's editable line. Return commits what was typed there.
    QLineEdit *edit = w().comboSize->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("abc"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Non-numeric text gives exactly one message box, and the notes font stays at 10.
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0], QStringLiteral("'abc' is not a valid integer value."));
    EXPECT_EQ(w().memText->font().pointSize(), 10);

    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("13"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Only the notes area memText takes the new size. The mailing address keeps 10, and the
    // message count is still the one from "abc".
    EXPECT_EQ(w().memText->font().pointSize(), 13);
    EXPECT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(w().memMailing_Address->font().pointSize(), 10);
    EXPECT_FALSE(w().HasUnsavedChanges());  // a font is no change of the card
    // Closing the window writes the size to the config file, and ReadSettings reads 13 back from
    // it.
    EXPECT_TRUE(close());
    EXPECT_EQ(ReadSettings(path("tessary_pro.config"), folder()).fontSize, 13);
}

TEST_F(WindowFaultsTest, AnInvalidMaskWaitsBesideTheFindBox)
{
    start();
    newCard(QStringLiteral("Ann"));
    newCard(QStringLiteral("Bob"));
    commands::TSearchPanel &panel = *w().pnlSearch;
    panel.edtSearch->setText(QStringLiteral("b"));
    // "b" matches only Bob; Ann has no b.
    ASSERT_EQ(names(), std::vector<std::string>{"Bob"});

    // "b[" and "b[a" are invalid masks. For each, the list keeps its last valid result, no message
    // box appears, and Rename stays enabled.
    for (const char *typed : {"b[", "b[a"}) {
        panel.edtSearch->setText(QString::fromLatin1(typed));
        EXPECT_EQ(names(), std::vector<std::string>{"Bob"});  // the list stays as it was
        EXPECT_TRUE(dialogs->messages.empty());
        EXPECT_TRUE(w().btnRename->isEnabled());
    }
    // The label shows the pattern as the matcher received it, upper-cased and wrapped in '*'.
    // Plain text format keeps names and patterns from being read as markup.
    EXPECT_EQ(panel.lblSearchError->text(), QStringLiteral("'*B[A*' is an invalid mask at (6)"));
    EXPECT_EQ(panel.lblSearchError->textFormat(), Qt::PlainText);

    // F3 and the Find button still show the error box.
    w().btnFind->trigger();
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0], QStringLiteral("'*B[A*' is an invalid mask at (6)"));

    // The valid set "[ab]" clears the label, and both names contain a or b. The later Find adds no
    // message.
    panel.edtSearch->setText(QStringLiteral("[ab]"));
    EXPECT_EQ(panel.lblSearchError->text(), QString());
    EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bob"}));
    w().btnFind->trigger();
    EXPECT_EQ(dialogs->messages.size(), 1u);
}

TEST_F(WindowFaultsTest, AnEmptySearchResultSaysSo)
{
    start();
    // An empty card file is not a failed search, so the list shows no empty text.
    EXPECT_EQ(w().gridNames->emptyText(), QString());  // an empty card file
    newCard(QStringLiteral("Ann"));
    w().pnlSearch->edtSearch->setText(QStringLiteral("zzz"));
    // Only a search that hides every card sets the text, and the same text becomes the list's
    // accessible description.
    EXPECT_EQ(w().gridNames->emptyText(), QStringLiteral("No matching cards"));
    EXPECT_EQ(w().gridNames->accessibleDescription(), QStringLiteral("No matching cards"));
    w().pnlSearch->edtSearch->setText(QStringLiteral("an"));
    EXPECT_EQ(w().gridNames->emptyText(), QString());
}

TEST_F(WindowFaultsTest, SearchRangesFollowTheCodePage)
{
    start();
    for (const char *name : {"é", "Š", "ÿ", "€", "a", "Ā"}) {
        newCard(QString::fromUtf8(name));
    }
    // In Unicode € lies above ÿ, so this range is read by code page position. The result includes
    // Š and € and leaves out "a" and "Ā".
    w().pnlSearch->edtSearch->setText(QString::fromUtf8("[€-ÿ]"));
    EXPECT_EQ(names(), (std::vector<std::string>{"é", "ÿ", "Š", "€"}));
}

TEST_F(WindowFaultsTest, DeleteQuestionShowsTheNameAsTypedAndWhole)
{
    // Names that look like markup or entities, plus one name of 50 copies of a single non-ASCII
    // character, which tests that the label is large enough.
    const std::vector<std::string> stored = {"John <big> Smith", "Ann <b>", "Anna &amp; <i>x</i>",
                                             QString(50, QChar(0xFF37)).toStdString()};
    // The card file and an empty config are written before start(), so the window opens these four
    // cards.
    file::testing::WriteCardFile(path("mydata.data"), stored);
    file::testing::WriteBytes(path("tessary_pro.config"), "");
    start();
    for (const std::string &utf8 : stored) {
        const QString name = QString::fromStdString(utf8);
        SCOPED_TRACE(utf8);
        w().qelCards.Locate("NAME", utf8, 0);
        QString shown;
        const commands::TfrmConfirm *dialog = nullptr;
        // Captures the confirm dialog and its label text, then answers 2. The count of 4 at the
        // end shows that no card was deleted.
        dialogs->answers.push_back([&](QDialog &d) {
            dialog = &dynamic_cast<commands::TfrmConfirm &>(d);
            shown = dialog->lblConfirm->text();
            return 2;
        });
        w().cards->btnDeleteClick();
        ASSERT_NE(dialog, nullptr);
        const QString question = QStringLiteral("Are you sure you want to delete '%1'?").arg(name);
        // The label may wrap the text with line breaks, so they are removed before it is compared
        // with the question.
        EXPECT_EQ(QString(shown).remove(QLatin1Char('\n')), question);
        EXPECT_EQ(dialog->lblConfirm->textFormat(), Qt::PlainText);
        // Whole: the label is as large as its text and lies inside the dialog.
        const QSize needed = dialog->lblConfirm->sizeHint();
        EXPECT_GE(dialog->lblConfirm->width(), needed.width());
        EXPECT_GE(dialog->lblConfirm->height(), needed.height());
        EXPECT_TRUE(dialog->rect().contains(dialog->lblConfirm->geometry()));
        EXPECT_GE(dialog->width(), commands::TfrmConfirm::kMinWidth);
        EXPECT_GE(dialog->height(), commands::TfrmConfirm::kMinHeight);
        EXPECT_LE(dialog->width(), QApplication::primaryScreen()->availableGeometry().width());
    }
    EXPECT_EQ(w().qelCards.RecordCount(), 4);
}

TEST_F(WindowFaultsTest, RecoveryQuestionShowsLongPathsWholeAndIgnoresEscape)
{
    // A 120-character folder makes the path long. The "<b>" in the file name would show up if the
    // text were read as markup.
    const QString folderName = QString(120, QLatin1Char('d'));
    ASSERT_TRUE(QDir(dir.path()).mkpath(folderName));
    const std::string data = folder() + folderName.toStdString() + "/<b>cards.data";
    // The config points data_file at a file that does not exist, so start-up asks the recovery
    // question.
    file::testing::WriteBytes(path("tessary_pro.config"), "[data]\ndata_file=" + data + "\n");
    TfrmDlgYesNo *dialog = nullptr;
    dialogs->answers.push_back([&](QDialog &d) {
        dialog = &dynamic_cast<TfrmDlgYesNo &>(d);
        // Every label is plain text, lies inside the dialog and has room for its whole text.
        for (QLabel *label : {dialog->Label1, dialog->Label2, dialog->Label3}) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_TRUE(dialog->rect().contains(label->geometry()));
            EXPECT_GE(label->width(), label->sizeHint().width());
        }
        EXPECT_TRUE(QString(dialog->Label1->text())
                        .remove(QLatin1Char('\n'))
                        .endsWith(QString::fromStdString("/<b>cards.data not found")));
        EXPECT_GE(dialog->width(), TfrmDlgYesNo::kMinWidth);

        // Escape has no Cancel to press; the close box keeps its meaning (Yes).
        d.setResult(0);
        d.show();
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.result(), 0);
        d.close();
        EXPECT_EQ(d.result(), mrYes);
        // Answering No to the recovery question makes the window ask to terminate, as checked
        // after start().
        return mrNo;
    });
    start();
    EXPECT_NE(dialog, nullptr);
    EXPECT_TRUE(w().TerminateRequested());
}

TEST_F(WindowFaultsTest, RenameKeepsAStoredFiftyCharacterName)
{
    // The 50-character name is written straight into the file, so the Name dialog's own limit
    // never sees it.
    const std::string fifty(50, 'N');
    file::testing::WriteCardFile(path("mydata.data"), {fifty});
    file::testing::WriteBytes(path("tessary_pro.config"), "");
    start();
    // Opened and accepted unchanged.
    dialogs->answers.push_back([](QDialog &d) {
        auto &name = dynamic_cast<commands::TfrmName &>(d);
        EXPECT_EQ(name.edtNew->text().size(), 50);
        name.setResult(0);
        name.OKBtnClick();
        return name.result();
    });
    w().cards->btnRenameClick();
    EXPECT_EQ(w().qelCards.FieldByName("NAME").AsString(), fifty);

    // Typing cannot lengthen it, and once shortened it keeps to 49.
    dialogs->answers.push_back([](QDialog &d) {
        auto &name = dynamic_cast<commands::TfrmName &>(d);
        name.edtNew->end(false);
        QTest::keyClicks(name.edtNew, QStringLiteral("x"));
        EXPECT_EQ(name.edtNew->text().size(), 50);
        QTest::keyClick(name.edtNew, Qt::Key_Backspace);
        QTest::keyClicks(name.edtNew, QStringLiteral("xy"));
        EXPECT_EQ(name.edtNew->text().size(), 49);
        return 2;
    });
    w().cards->btnRenameClick();

    // New still takes 49 at most.
    dialogs->answers.push_back([](QDialog &d) {
        auto &name = dynamic_cast<commands::TfrmName &>(d);
        // Typing 60 characters keeps 49.
        QTest::keyClicks(name.edtNew, QString(60, QLatin1Char('m')));
        EXPECT_EQ(name.edtNew->text().size(), 49);
        return 2;
    });
    w().cards->btnNewClick();
}

TEST_F(WindowFaultsTest, SecondStartKeepsAMaximizedWindowMaximized)
{
    start();
    w().showMaximized();
    ASSERT_TRUE(w().isMaximized());
    // BringToFront on a maximized window must leave it maximized and not minimized. On a normal
    // window it must leave it normal.
    BringToFront(&w());
    EXPECT_TRUE(w().isMaximized());
    EXPECT_FALSE(w().isMinimized());
    w().showNormal();
    BringToFront(&w());
    EXPECT_FALSE(w().isMaximized());
    EXPECT_FALSE(w().isMinimized());
}

TEST_F(WindowFaultsTest, StoredBoundsAreFittedOntoTheScreen)
{
    // A 1024×768 work area at the origin, used by the FitOnScreen cases below.
    const QRect area(0, 0, 1024, 768);

    // Traces: a left of 99999 with width 300 moves to 1024−300=724. A top of −20 moves to 0 so the
    // title bar can be reached. Sizes too large are cut to the whole area, with no int overflow at
    // INT_MAX. A zero or negative size becomes 1×1, and a top of INT_MAX ends at 768−1=767.
    const struct
    {
        int left, top, width, height;
        QRect expected;
    } kCases[] = {
        {100, 100, 644, 579, QRect(100, 100, 644, 579)},  // the defaults stay
        {500, 400, 644, 579, QRect(500, 400, 644, 579)},  // partly off, reachable: stays
        {99999, 99999, 99999, 99999, QRect(0, 0, 1024, 768)},
        {99999, 10, 300, 200, QRect(724, 10, 300, 200)},
        {-5000, -20, 300, 200, QRect(0, 0, 300, 200)},
        {10, -20, 300, 200, QRect(10, 0, 300, 200)},  // title bar above the screen
        {INT_MAX, INT_MIN, INT_MAX, INT_MAX, QRect(0, 0, 1024, 768)},
        {INT_MIN, INT_MAX, INT_MIN, 0, QRect(0, 767, 1, 1)},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
        EXPECT_EQ(FitOnScreen(c.left, c.top, c.width, c.height, area), c.expected);
    }

    // The same off-screen bounds are written to the config, once normal and once maximized. In
    // both cases the shown frame must fit the screen and the maximized flag must hold.
    for (const char *maximized : {"0", "1"}) {
        SCOPED_TRACE(maximized);
        file::testing::WriteBytes(path("tessary_pro.config"),
                                  "[form]\ntop=99999\nleft=99999\nwidth=99999\nheight=99999\n"
                                  "maximized=" +
                                      std::string(maximized) + "\n");
        file::testing::WriteCardFile(path("mydata.data"), {"A"});
        start();
        w().show();
        // The frame geometry is only known once the window system has shown the window.
        QTest::qWait(20);  // the frame is known once shown
        const QRect screen = QApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(screen.contains(w().frameGeometry())) << w().frameGeometry().width();
        EXPECT_EQ(bool(w().windowState() & Qt::WindowMaximized), *maximized == '1');
        // Releases the data file's lock before the next start().
        window.reset();
    }
}

TEST(MemoLineBreaks, AreConvertedInOnePassBothWays)
{
    // Stored texts use CR LF, and the editor uses LF. Each break converts once: "a\n\r\nb" holds
    // an LF then a CR LF, so two breaks. "\r\r\n\n" holds a lone CR, a CR LF and an LF, so three.
    const struct
    {
        const char *stored;
        const char *shown;
        const char *storedAgain;
    } kCases[] = {
        {"", "", ""},
        {"a\r\nb", "a\nb", "a\r\nb"},
        {"a\rb\r", "a\nb\n", "a\r\nb\r\n"},
        {"a\n\r\nb", "a\n\nb", "a\r\n\r\nb"},
        {"\r\r\n\n", "\n\n\n", "\r\n\r\n\r\n"},
        {"é\r\n€", "é\n€", "é\r\n€"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(memoToEditor(c.stored), QString::fromUtf8(c.shown));
        EXPECT_EQ(editorToMemo(QString::fromUtf8(c.shown)), c.storedAgain);
        // editorToMemo also takes stored-style text, turning every CR, CR LF or LF into exactly
        // one CR LF.
        EXPECT_EQ(editorToMemo(QString::fromUtf8(c.stored)), c.storedAgain);
    }
}

TEST_F(WindowFaultsTest, FirstRunCountsAFileNamedDotData)
{
    // A card file named ".data" counts as existing data, so the window must not treat this as a
    // first run.
    file::testing::WriteCardFile(path(".data"), {"X"});
    // Answers the question that start-up asks because mydata.data is missing.
    dialogs->answers.push_back(answer(mrNo));  // not a first run: mydata.data is missing
    start();
    EXPECT_FALSE(w().FirstRun);
}

// Receives what the Help command hands to the system.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // The URLs handed to the system, in the order of the Help calls.
    QList<QUrl> urls;

public slots:

    // QDesktopServices::openUrl calls this slot for the schemes registered to this object, instead
    // of opening anything.
    void open(const QUrl &url) { urls.append(url); }
};

TEST_F(WindowFaultsTest, HelpOpensAWebAddressAsOne)
{
    UrlCatcher catcher;
    for (const char *scheme : {"https", "http", "file"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    }
    start();
    // A web address must pass as one URL, keeping its query and fragment.
    w().HelpFileName = "https://example.org/guide/index.html?x=1#top";
    w().btnHelpClick();
    // A local path with a space and '#' must become a file URL whose local path is the whole name,
    // not cut at '#'.
    w().HelpFileName = folder() + "guide #1.html";
    w().btnHelpClick();
    // The handlers are removed before any ASSERT can return, so none is left pointing at the local
    // catcher.
    for (const char *scheme : {"https", "http", "file"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0],
              QUrl(QStringLiteral("https://example.org/guide/index.html?x=1#top")));
    EXPECT_EQ(catcher.urls[1].toLocalFile(), QString::fromStdString(folder() + "guide #1.html"));
}

}  // namespace
}  // namespace tessary::app::testing

#include "window_faults_test.moc"
