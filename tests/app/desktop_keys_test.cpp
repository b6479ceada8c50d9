// The keys people expect of a desktop program, pressed in the real window, the title's unsaved
// mark, Help's target and the label buttons' reason for being grey.
#include "window_fixture.h"

#include "app/card_list.h"
#include "app/db_memo.h"
#include "commands/search_panel.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace tessary::app::testing {
namespace {

// The window is shown and made active before every test; SetUp's assertion stops a test whose
// window never gets focus, since key shortcuts depend on it.
class DesktopKeysTest : public WindowTest
{
protected:
    TfrmMain &w() { return *window; }

    void SetUp() override
    {
        start();
        w().show();
        w().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
    }

    // Focus is set first so that the key arrives as a user's would, through the widget that has
    // focus.
    void key(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    bool marked() const { return window->isWindowModified(); }

    // The name answer is queued before Ctrl+N, because the new-card command asks for a name while
    // it runs.
    void newCardByKey(const QString &name)
    {
        answerName(name);
        key(w().memText, Qt::Key_N, Qt::ControlModifier);
    }
};

TEST_F(DesktopKeysTest, CommandKeysWorkFromTheTextAreasAndTheTitleMarksUnsavedChanges)
{
    EXPECT_FALSE(marked());
    newCardByKey(QStringLiteral("Ada"));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(w().qelCards.RecordCount(), 1);
    EXPECT_TRUE(marked());
    // "[*]" is where Qt shows the unsaved mark in the title while isWindowModified() is true.
    EXPECT_EQ(w().windowTitle(), QStringLiteral("[*]Varnowe Tessary Pro"));

    key(w().memMailing_Address, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(marked());
    EXPECT_FALSE(w().HasUnsavedChanges());
    // Saving with Ctrl+S also leaves a backup of the data file in the folder.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path("mydata.backup"))));

    QTest::keyClicks(w().memText, QStringLiteral("x"));
    EXPECT_TRUE(marked());  // typing starts an edit

    static const struct
    {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
    } kFindKeys[] = {{"Ctrl+F", Qt::Key_F, Qt::ControlModifier}, {"F3", Qt::Key_F3, {}}};

    // Ctrl+F and F3 both move the focus from the notes to the search box.
    for (const auto &c : kFindKeys) {
        SCOPED_TRACE(c.name);
        key(w().memText, c.key, c.modifiers);
        EXPECT_EQ(QApplication::focusWidget(), w().pnlSearch->edtSearch);
    }

    // The spies count the triggered signals, so the test checks that Ctrl+P and F1 fire the same
    // actions as the print and help buttons.
    QSignalSpy print(w().btnPrint, &QAction::triggered);
    QSignalSpy help(w().btnHelp, &QAction::triggered);
    w().OnPrint = [] {};  // no preview window in this test
    key(w().memText, Qt::Key_P, Qt::ControlModifier);
    key(w().memText, Qt::Key_F1);
    EXPECT_EQ(print.count(), 1);
    EXPECT_EQ(help.count(), 1);
}

TEST_F(DesktopKeysTest, DeleteInTheListAsksAndDeletesButNotInTheTextAreas)
{
    newCardByKey(QStringLiteral("Ada"));
    newCardByKey(QStringLiteral("Bob"));
    ASSERT_EQ(w().qelCards.RecordCount(), 2);
    dialogs->shown.clear();

    // Nothing is asked and no card goes, because Delete edits the text here.
    key(w().memText, Qt::Key_Delete);  // an editing key there
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(w().qelCards.RecordCount(), 2);

    dialogs->answers.push_back(answer(2));  // Cancel keeps the card
    key(w().gridNames, Qt::Key_Delete);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(w().qelCards.RecordCount(), 2);

    dialogs->answers.push_back(answer(1));  // "&Yes"
    key(w().gridNames, Qt::Key_Delete);
    EXPECT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(w().qelCards.RecordCount(), 1);
}

// Both shortcuts lead to the close question. The first answer cancels and the window stays
// visible; the second saves and closes.
TEST_F(DesktopKeysTest, CtrlWAndCtrlQCloseWithTheUsualQuestion)
{
    newCardByKey(QStringLiteral("Ada"));
    dialogs->shown.clear();
    dialogs->answers.push_back(answer(2));  // Cancel
    key(w().memText, Qt::Key_W, Qt::ControlModifier);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0], QStringLiteral("tessary::app::TfrmClose"));
    EXPECT_TRUE(w().isVisible());

    dialogs->answers.push_back(answer(6));  // Yes: saves, then closes
    key(w().memText, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(w().isVisible());
    EXPECT_FALSE(w().HasUnsavedChanges());
}

// A stored help file wins while it exists. Otherwise the installed guide is opened if it exists,
// and when neither exists the stored name is still returned.
TEST_F(DesktopKeysTest, HelpOpensAStoredFileThatExistsElseTheInstalledGuide)
{
    const std::string guide = path("guide.html");
    const std::string stored = path("own-help.html");

    static const struct
    {
        const char *name;
        bool storedExists;
        bool guideExists;
        bool opensGuide;
    } kCases[] = {
        {"stored file exists", true, true, false},
        {"stored file missing", false, true, true},
        {"neither exists", false, false, false},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QString::fromStdString(guide));
        QFile::remove(QString::fromStdString(stored));
        if (c.storedExists) {
            QFile(QString::fromStdString(stored)).open(QIODevice::WriteOnly);
        }
        if (c.guideExists) {
            QFile(QString::fromStdString(guide)).open(QIODevice::WriteOnly);
        }
        // A second window is built on a copy of the context whose helpFile points at the guide, so
        // the real window's context is left as it was.
        AppContext context = w().context();
        context.helpFile = guide;
        TfrmMain other(context);
        other.HelpFileName = stored;
        EXPECT_EQ(other.HelpTarget(), c.opensGuide ? guide : stored);
    }
}

// While no label printer is found, both label buttons are grey and their tooltips say why.
// Enabling them brings back the plain tooltips.
TEST_F(DesktopKeysTest, GreyLabelButtonsSayWhyAndHowToAddAPrinter)
{
    w().SetLabelCommandsEnabled(false);
    for (QAction *a : {w().btnDymoPrint, w().btnDymoPrint_All}) {
        EXPECT_FALSE(a->isEnabled());
        EXPECT_TRUE(a->toolTip().contains(QStringLiteral("No DYMO LabelWriter printer was found")))
            << a->toolTip().toStdString();
    }
    w().SetLabelCommandsEnabled(true);
    EXPECT_EQ(w().btnDymoPrint->toolTip(), QStringLiteral("Print Card"));
    EXPECT_EQ(w().btnDymoPrint_All->toolTip(), QStringLiteral("Print All Cards"));
}

}  // namespace
}  // namespace tessary::app::testing
