// A note too large for the editor's document is shown by the light text area: every edit route
// starts the card's edit as typing does, the text survives moving away and back, Tab leaves it,
// and the cursor keys, selection and history behave as in the editor.
#include "window_fixture.h"

#include "app/db_memo.h"
#include "app/large_text_area.h"
#include "commands/search_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

namespace tessary::app::testing {
namespace {

// A note just past the size the editor hands on: lines of "line N" and CR LF, then "end".
std::string BigNote()
{
    // Lines are added until the note reaches kLargeTextBytes, so with "end" it ends up at least
    // that size plus three bytes.
    std::string note;
    for (int i = 0; note.size() < TDBMemo::kLargeTextBytes; ++i) {
        note += "line " + std::to_string(i) + "\r\n";
    }
    return note + "end";
}

class LargeNoteTest : public WindowTest
{
protected:
    TfrmMain &w() { return *window; }

    // The light area belongs to the notes editor and stands in for its document when a note is too
    // large.
    TLargeTextArea *area() { return w().memText->largeArea(); }

    // Locate makes the named card the current one, which is how a user moving in the list changes
    // the shown note.
    void goTo(const char *name) { w().qelCards.Locate("NAME", std::string(name), 0); }

    // Cards "Big" (with the big note) and "Small", saved, "Big" in view, nothing unsaved.
    void startWithBigNote()
    {
        start();
        newCard(QStringLiteral("Big"));
        newCard(QStringLiteral("Small"));
        goTo("Big");
        // The note is set through the dataset rather than typed, then posted and saved, so each
        // test starts with nothing unsaved.
        w().qelCards.Edit();
        w().qelCards.FieldByName("TEXT").SetAsString(BigNote());
        w().qelCards.Post();
        w().SaveDataFile();
        ASSERT_FALSE(w().HasUnsavedChanges());
        ASSERT_TRUE(w().memText->showsLargeText());
    }

    std::string storedNote() { return w().qelCards.FieldByName("TEXT").AsString(); }
};

TEST_F(LargeNoteTest, ShownByTheLightAreaAndHandedBackForSmallNotes)
{
    startWithBigNote();
    EXPECT_TRUE(w().memText->toPlainText().isEmpty());  // the editor holds nothing
    EXPECT_TRUE(area()->text() == BigNote());
    EXPECT_EQ(area()->accessibleName(), QStringLiteral("Notes"));
    EXPECT_FALSE(w().memMailing_Address->showsLargeText());

    // Moving to a small note hands it back to the editor and empties the area.
    goTo("Small");
    EXPECT_FALSE(w().memText->showsLargeText());
    EXPECT_TRUE(area()->text().empty());  // freed while not shown
    goTo("Big");
    EXPECT_TRUE(w().memText->showsLargeText());
    // Read through the editor, the big note comes with LF line ends only.
    EXPECT_TRUE(w().memText->text().endsWith(QStringLiteral("\nend")));
    EXPECT_FALSE(w().memText->text().contains(QLatin1Char('\r')));
}

TEST_F(LargeNoteTest, EveryEditRouteStartsTheEditAndSurvivesAMove)
{
    const std::string big = BigNote();

    static const struct
    {
        const char *route;
        std::string (*expected)(const std::string &big);
    } kCases[] = {
        {"key",
         [](const std::string &b) {
             return b + "x";
         }},
        {"enter",
         [](const std::string &b) {
             return b + "\r\n";
         }},
        {"backspace",
         [](const std::string &b) {
             return b.substr(0, b.size() - 1);
         }},
        {"edit-paste",
         [](const std::string &b) {
             return b + "P\r\nQ";
         }},
        {"edit-cut",
         [](const std::string &b) {
             return b.substr(0, b.size() - 3);
         }},
        {"edit-delete",
         [](const std::string &b) {
             return b.substr(0, b.size() - 3);
         }},
        {"ribbon-paste",
         [](const std::string &b) {
             return b + "P\r\nQ";
         }},
        {"drop",
         [](const std::string &b) {
             return "P\r\nQ" + b;
         }},
    };

    // Each case starts over with a fresh window, acts on the note through one route, then moves
    // away and back to check that the change was posted.
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.route);
        startWithBigNote();
        const std::string route = c.route;
        // The clipboard holds "P\nQ", and the area stores it with CR LF, as the expected "P\r\nQ"
        // shows.
        QApplication::clipboard()->setText(QStringLiteral("P\nQ"));
        area()->setCursorPosition(big.size());
        if (route == "edit-cut" || route == "edit-delete") {
            // The cursor moves back three bytes with the selection kept, so "end" is selected for
            // cut and delete.
            area()->setCursorPosition(big.size() - 3, true);  // "end" selected
        }
        if (route == "key") {
            QTest::keyClick(area(), Qt::Key_X);
        } else if (route == "enter") {
            QTest::keyClick(area(), Qt::Key_Return);
        } else if (route == "backspace") {
            QTest::keyClick(area(), Qt::Key_Backspace);
        } else if (route == "ribbon-paste") {
            w().dxBarLargeButton2Click();
        } else if (route == "drop") {
            // With the cursor at 0, the top rows are in view and the drop at (1, 1) lands at the
            // start of the note.
            area()->setCursorPosition(0);  // the first row in view
            QMimeData mime;
            mime.setText(QStringLiteral("P\nQ"));
            const QPoint at(1, 1);
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(area()->viewport(), &enter);
            QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(area()->viewport(), &drop);
        } else {
            // The remaining routes are context menu actions, picked by the route's name.
            ASSERT_TRUE(PickFromContextMenu(area(), c.route));
        }
        // Each route starts the card's edit as typing does and sets DataChanged.
        EXPECT_EQ(w().qelCards.State(), store::dsEdit);
        EXPECT_TRUE(w().DataChanged);
        goTo("Small");
        goTo("Big");
        EXPECT_TRUE(storedNote() == c.expected(big));
        EXPECT_TRUE(area()->text() == c.expected(big));
        if (route == "edit-cut") {
            EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("end"));
        }
        // The window is destroyed and its files removed, so the next case's start() sees an empty
        // folder.
        window.reset();
        for (const char *name : {"tessary_pro.config", "mydata.data", "mydata.data.backup"}) {
            QFile::remove(QString::fromStdString(path(name)));
        }
    }
}

TEST_F(LargeNoteTest, UndoOfTypingStartsTheEditAfterASave)
{
    // Typing "abc" and then saving leaves the card unchanged but keeps the typing in the area's
    // history.
    startWithBigNote();
    const std::string big = BigNote();
    area()->setCursorPosition(big.size());
    QTest::keyClicks(area(), QStringLiteral("abc"));
    w().SaveDataFile();
    ASSERT_EQ(w().qelCards.State(), store::dsBrowse);
    ASSERT_TRUE(storedNote() == big + "abc");

    // The typed word is one step; taking it back edits the card again.
    ASSERT_TRUE(PickFromContextMenu(area(), "edit-undo"));
    EXPECT_EQ(w().qelCards.State(), store::dsEdit);
    EXPECT_TRUE(area()->text() == big);
    ASSERT_TRUE(PickFromContextMenu(area(), "edit-redo"));
    EXPECT_TRUE(area()->text() == big + "abc");
    // This undo takes back the redone typing inside the area, while the card stays in edit.
    QTest::keySequence(area(), QKeySequence::Undo);  // the editor's step, not the card's
    EXPECT_TRUE(area()->text() == big);
    goTo("Small");
    goTo("Big");
    // The undone text was posted when the card was left, so the stored note no longer has "abc".
    EXPECT_TRUE(storedNote() == big);
    EXPECT_FALSE(area()->isUndoAvailable());  // another card was shown in between
}

// Tab order runs mailing address, notes area, search box. Focusing the editor passes the focus on
// to the area, and moving the focus never marks data as changed.
TEST_F(LargeNoteTest, TabMovesTheFocusOnAndBack)
{
    startWithBigNote();
    w().show();
    QApplication::setActiveWindow(&w());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));

    w().memMailing_Address->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w().memMailing_Address, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), area());
    QTest::keyClick(area(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w().pnlSearch->edtSearch);
    w().memText->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), area());
    QTest::keyClick(area(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), w().memMailing_Address);
    EXPECT_FALSE(w().DataChanged);
}

// The area alone, on small texts: movement, selection and refusal work on any size.
class LargeTextAreaTest : public ::testing::Test
{
protected:
    // Each change the area wants to make asks beginChange; the callback counts the requests and
    // answers with allow, so tests can refuse changes.
    LargeTextAreaTest()
    {
        area.resize(300, 200);
        area.beginChange = [this] {
            ++asked;
            return allow;
        };
    }

    void keys(std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> list)
    {
        for (const auto &[key, modifiers] : list) {
            QTest::keyClick(&area, key, modifiers);
        }
    }

    TLargeTextArea area;
    int asked = 0;
    bool allow = true;
};

// LF, CR and CR LF are each kept as CR LF. Empty text still has one row, and a trailing break adds
// an empty last row.
TEST_F(LargeTextAreaTest, LineBreaksAreKeptAsCrLf)
{
    static const struct
    {
        const char *given;
        const char *kept;
        std::size_t rows;
    } kCases[] = {
        {"", "", 1},
        {"a\r\nb", "a\r\nb", 2},
        {"a\nb\rc\r\n", "a\r\nb\r\nc\r\n", 4},
        {"\n\n", "\r\n\r\n", 3},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.given);
        area.setText(c.given);
        EXPECT_EQ(area.text(), c.kept);
        EXPECT_EQ(area.rowCount(), c.rows);
    }
}

TEST_F(LargeTextAreaTest, CursorStepsOverWholeCharactersAndLineBreaks)
{
    // Positions count bytes: a is 1, é ends at 3, CR LF at 5, € at 8, x at 9.
    area.setText("aé\r\n€x");  // a, é (2 bytes), CR LF, € (3 bytes), x
    keys({{Qt::Key_Right, {}}, {Qt::Key_Right, {}}});
    EXPECT_EQ(area.cursorPosition(), 3u);
    keys({{Qt::Key_Right, {}}});
    EXPECT_EQ(area.cursorPosition(), 5u);  // past CR LF in one step
    keys({{Qt::Key_Right, Qt::ShiftModifier}});
    EXPECT_EQ(area.selectedText(), "€");
    keys({{Qt::Key_Left, {}}, {Qt::Key_Left, {}}});
    EXPECT_EQ(area.cursorPosition(), 3u);
    // End stops before the line break, at 3.
    keys({{Qt::Key_End, {}}});
    EXPECT_EQ(area.cursorPosition(), 3u);
    // Home, then Down, lands at 5, the start of the second line.
    keys({{Qt::Key_Home, {}}, {Qt::Key_Down, {}}});
    EXPECT_EQ(area.cursorPosition(), 5u);
    keys({{Qt::Key_End, Qt::ShiftModifier}});
    EXPECT_EQ(area.selectedText(), "€x");
    keys({{Qt::Key_Home, Qt::ControlModifier},
          {Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier}});
    EXPECT_EQ(area.selectedText(), area.text());

    // Deleting never splits a character or a line break.
    area.setCursorPosition(5);
    // Backspace at 5 removes the whole CR LF, joining the lines.
    keys({{Qt::Key_Backspace, {}}});
    EXPECT_EQ(area.text(), "aé€x");
    // Backspace removes the two-byte é and Delete the three-byte € after it.
    keys({{Qt::Key_Backspace, {}}, {Qt::Key_Delete, {}}});
    EXPECT_EQ(area.text(), "ax");
}

TEST_F(LargeTextAreaTest, LongLinesContinueOnTheNextRowAtACharacterBoundary)
{
    // kRowBytes - 1 bytes of "a", then a two-byte character that would cross the row's end, so the
    // row wraps before it.
    std::string line(TLargeTextArea::kRowBytes - 1, 'a');
    line += "é";  // straddles the row's last byte
    line += "b\r\nc";
    area.setText(line);
    ASSERT_EQ(area.rowCount(), 3u);
    area.setCursorPosition(0);
    keys({{Qt::Key_End, {}}});
    // The first row ends where the second begins, so End stops before the row's last character to
    // stay on that row.
    EXPECT_EQ(area.cursorPosition(), TLargeTextArea::kRowBytes - 2);  // stays on the first row
    keys({{Qt::Key_Down, {}}, {Qt::Key_End, {}}});
    // The second row holds "éb" and the line break, and End stops before the CR LF, 3 bytes from
    // the end of the text.
    EXPECT_EQ(area.cursorPosition(), line.size() - 3);  // before CR LF
    keys({{Qt::Key_PageDown, {}}});
    EXPECT_EQ(area.cursorPosition(), line.size());
}

// Six change attempts follow: key, backspace, return, paste, cut and delete. Each asks once and is
// refused, so the text, the history and the clipboard stay as they were; selectAll asks nothing.
TEST_F(LargeTextAreaTest, ARefusedChangeChangesNothing)
{
    area.setText("abc");
    area.setCursorPosition(3);
    allow = false;
    QApplication::clipboard()->setText(QStringLiteral("P"));
    area.selectAll();
    QTest::keyClick(&area, Qt::Key_X);
    QTest::keyClick(&area, Qt::Key_Backspace);
    QTest::keyClick(&area, Qt::Key_Return);
    area.paste();
    area.cut();
    area.deleteSelection();
    EXPECT_EQ(area.text(), "abc");
    EXPECT_EQ(asked, 6);
    EXPECT_FALSE(area.isUndoAvailable());
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("P"));  // a refused cut copies nothing

    allow = true;
    // "xy" replaces the still selected "abc", then a line break and "z" follow; the undos below
    // take them back one step each.
    QTest::keyClicks(&area, QStringLiteral("xy"));
    QTest::keyClick(&area, Qt::Key_Return);
    QTest::keyClicks(&area, QStringLiteral("z"));
    EXPECT_EQ(area.text(), "xy\r\nz");
    area.undo();
    EXPECT_EQ(area.text(), "xy\r\n");
    area.undo();
    area.undo();
    EXPECT_EQ(area.text(), "abc");  // typing over the selection is one step with its removal
    EXPECT_EQ(area.selectedText(), "abc");
}

TEST_F(LargeTextAreaTest, MouseSetsTheCursorAndShiftExtendsIt)
{
    area.setText("first\r\nsecond");
    area.show();
    const int row = area.fontMetrics().lineSpacing();
    // The click lands halfway down the second row, near its left edge, so the cursor goes to 7,
    // after "first" and CR LF.
    QTest::mouseClick(area.viewport(), Qt::LeftButton, {}, QPoint(2, 4 + row + row / 2));
    EXPECT_EQ(area.cursorPosition(), 7u);  // start of "second"
    // A shift-click far right on the first row puts the other end at 5, the end of "first", so
    // only the line break is selected.
    QTest::mouseClick(area.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(250, 4 + row / 2));
    EXPECT_EQ(area.selectedText(), "\r\n");  // from the end of "first"
}

}  // namespace
}  // namespace tessary::app::testing
