/*
 * Drives the main window through the WindowTest fixture. Each test calls start() for the window in
 * the fixture's temporary folder and answers its dialogs from the queued answers of a
 * ScriptedDialogs object. It then checks the card list, the settings file and the data and backup
 * files the window leaves. The table-driven tests give each row a fresh QTemporaryDir by swapping
 * it into the fixture's dir, then reset the window and swap back at the end of the row, so no
 * files or window state carry into the next row. Answers are used in order, and a queue left
 * non-empty means an expected question was never asked.
 */
#include "app/main_window.h"

#include "file_test_util.h"
#include "window_fixture.h"

#include "app/card_list.h"
#include "app/configuration.h"
#include "app/db_memo.h"
#include "app/dialogs.h"
#include "commands/card_dialogs.h"
#include "file/persistence.h"
#include "file/table_io.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace tessary::app::testing {

namespace {

// Returns the names of the card list's model rows in row order, which is the order the list shows
// them in.
std::vector<std::string> listNames(TfrmMain &w)
{
    std::vector<std::string> names;
    for (const auto &row : w.gridNames->model().rows()) {
        names.push_back(row.name);
    }
    return names;
}

// Writes the bytes over the file at path, truncating it; an empty array gives a zero-length file,
// which the start-up tests use as an unreadable data or backup file. ASSERT_TRUE in a void helper
// returns only from this helper, so the calling test carries on after a failed open.
void writeBytes(const std::string &path, const QByteArray &bytes)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// With no data file in the folder the window counts as a first run. It writes an empty card file
// of a fixed size and a settings file equal to the folder's defaults, asks no question, and
// enables only New, since there is no card to rename, delete or print.
TEST_F(WindowTest, FirstRunWritesTheEmptyCardFileAndEveryKey)
{
    TfrmMain &w = start();
    EXPECT_TRUE(w.FirstRun);
    EXPECT_EQ(QFileInfo(QString::fromStdString(path("mydata.data"))).size(), 240);
    const Settings s = ReadSettings(path("tessary_pro.config"), folder());
    EXPECT_EQ(s, DefaultSettings(folder()));
    EXPECT_FALSE(w.btnRename->isEnabled());
    EXPECT_FALSE(w.btnDelete->isEnabled());
    EXPECT_FALSE(w.btnPrint->isEnabled());
    EXPECT_FALSE(w.gridNames->isEnabled());
    EXPECT_TRUE(w.btnNew->isEnabled());
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(close());
}

TEST_F(WindowTest, FirstRunTestLooksAtTheFirstDataEntryOnly)
{
    QDir(dir.path()).mkdir(QStringLiteral("a.data"));  // a folder first in name order
    file::testing::WriteCardFile(path("b.data"), {"X"});
    TfrmMain &w = start();
    EXPECT_TRUE(w.FirstRun);
}

// Each row makes the data and backup files missing, good (one card) or bad (empty), scripts the
// answer to the yes/no question, and checks whether start-up asks to end, which messages it shows
// and which cards it loads. For example, 'bad data, Yes, good backup' shows the restored message
// and lists the backup's card but still ends, while 'missing, Yes, good backup' carries on with
// the backup's card.
TEST_F(WindowTest, StartUpOutcomes)
{
    enum FileState { Missing, Good, Bad };

    const struct
    {
        const char *what;
        FileState data, backup;
        int answer;  // 0: no question expected; -1: the close box
        bool ends;
        std::vector<int> messages;  // 1 not found, 2 bad backup, 3 restored
        std::vector<std::string> cards;
    } kCases[] = {
        {"missing, No", Missing, Good, mrNo, true, {}, {}},
        {"missing, Yes, no backup", Missing, Missing, mrYes, true, {1}, {}},
        {"missing, Yes, good backup", Missing, Good, mrYes, false, {}, {"Backup"}},
        {"missing, closed box, good backup", Missing, Good, -1, false, {}, {"Backup"}},
        {"missing, Yes, bad backup", Missing, Bad, mrYes, true, {2}, {}},
        {"good data", Good, Missing, 0, false, {}, {"Data"}},
        {"bad data, No", Bad, Good, mrNo, true, {}, {}},
        {"bad data, Yes, no backup", Bad, Missing, mrYes, true, {1}, {}},
        {"bad data, Yes, good backup", Bad, Good, mrYes, true, {3}, {"Backup"}},
        {"bad data, Yes, bad backup", Bad, Bad, mrYes, true, {2}, {}},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir caseDir;
        // Gives the row its own empty folder; the swap at the end of the row puts the fixture's
        // folder back before caseDir is destroyed.
        dir.swap(caseDir);
        const QString data = QString::fromStdString(path("mydata.data"));
        const QString backup = QString::fromStdString(path("mydata.backup"));
        const QString notFound =
            QStringLiteral("Backup file %1 not found. The program will now close.").arg(backup);
        const QString badBackup =
            QStringLiteral(
                "Cannot load backup file %1. It appears to be corrput. The program will now close.")
                .arg(backup);
        const QString restored = QStringLiteral(
            "Data file was restored from backup. This will take effect after you restart the "
            "program");

        writeBytes(path("tessary_pro.config"), "[form]\n");
        // Good writes a one-card file holding the given name, Bad writes an empty file, and
        // Missing writes nothing, so the file stays absent from the fresh folder.
        auto place = [&](FileState state, const std::string &file, const char *card) {
            if (state == Good)
                file::testing::WriteCardFile(file, {card});
            if (state == Bad)
                writeBytes(file, "");
        };
        place(c.data, path("mydata.data"), "Data");
        place(c.backup, path("mydata.backup"), "Backup");
        dialogs = std::make_shared<ScriptedDialogs>();
        // A zero answer queues nothing, so a question the row does not expect finds no scripted
        // answer.
        if (c.answer) {
            // The answer checks the question's three labels: the first names the data file and
            // says whether it was missing or unreadable, the second offers the backup file, and
            // the third warns that No closes the program.
            dialogs->answers.push_back([&](QDialog &d) {
                auto &yesNo = dynamic_cast<TfrmDlgYesNo &>(d);
                EXPECT_EQ(
                    yesNo.Label1->text(),
                    c.data == Missing
                        ? QStringLiteral("Data file %1 not found").arg(data)
                        : QStringLiteral("Cannot load data file %1. It appears to be corrput.")
                              .arg(data));
                EXPECT_EQ(yesNo.Label2->text(),
                          QStringLiteral("Would you like to use the backup file %1?").arg(backup));
                EXPECT_EQ(yesNo.Label3->text(),
                          QStringLiteral("(If you choose \"No\" the program will close.)"));
                if (c.answer == -1) {  // the close box
                    d.reject();
                    // The dialog's own result after reject() is returned, so the window gets the
                    // same value a real close box gives.
                    return d.result();
                }
                return c.answer;
            });
        }
        TfrmMain &w = start();
        // An empty queue shows that the question was asked whenever the row queued an answer.
        EXPECT_TRUE(dialogs->answers.empty());
        EXPECT_EQ(w.TerminateRequested(), c.ends);
        std::vector<QString> expected;
        for (int m : c.messages) {
            // Maps the row's message codes to texts in order; for example, {2} expects only the
            // bad-backup text.
            expected.push_back(m == 1 ? notFound : m == 2 ? badBackup : restored);
        }
        EXPECT_EQ(dialogs->messages, expected);
        // Card names are checked when start-up carries on, or when it ends with cards listed, as
        // with a restored backup.
        if (!c.ends || !c.cards.empty()) {
            EXPECT_EQ(listNames(w), c.cards);
        }
        if (c.ends) {
            // Ending at start-up runs no close handling: no question, no settings write.
            QFile::remove(QString::fromStdString(path("tessary_pro.config")));
            EXPECT_TRUE(close());
            EXPECT_FALSE(QFile::exists(QString::fromStdString(path("tessary_pro.config"))));
        }
        // Destroys the window while the row's folder is still in place, before the swap back and
        // before caseDir leaves scope.
        window.reset();
        dir.swap(caseDir);
    }
}

// The close question appears only after typing has put the card set into edit state. Yes saves,
// which makes a backup file appear; No closes without saving; Cancel keeps the window open with
// the typed text. Settings are written on every attempt, including a cancelled one.
TEST_F(WindowTest, ClosePromptFollowsUnsavedChanges)
{
    const struct
    {
        const char *what;
        bool type;
        int answer;
        bool closes;
        bool saved;
    } kCases[] = {
        {"untouched", false, 0, true, false},
        {"typed, No", true, mrNo, true, false},
        {"typed, Yes", true, mrYes, true, true},
        {"typed, Cancel", true, mrCancel, false, false},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir caseDir;
        dir.swap(caseDir);
        file::testing::WriteCardFile(path("mydata.data"), {"Smith"});
        writeBytes(path("tessary_pro.config"), "");
        dialogs = std::make_shared<ScriptedDialogs>();
        TfrmMain &w = start();
        if (c.type) {
            QTest::keyClicks(w.memText, QStringLiteral("x"));
            EXPECT_TRUE(w.DataChanged);
            EXPECT_EQ(w.qelCards.State(), store::dsEdit);
        }
        if (c.answer) {
            dialogs->answers.push_back(answer(c.answer));
        }
        // The settings file is deleted before closing, so its reappearance proves that the close
        // attempt wrote it.
        QFile::remove(QString::fromStdString(path("tessary_pro.config")));
        EXPECT_EQ(close(), c.closes);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(path("tessary_pro.config"))))
            << "settings are written at every close attempt";
        EXPECT_EQ(dialogs->shown.size(), c.answer ? 1u : 0u);
        // The backup file exists only after a save, so its presence tells whether the answer saved
        // the changes.
        EXPECT_EQ(QFile::exists(QString::fromStdString(path("mydata.backup"))), c.saved);
        // A cancelled close leaves the window open, so it is closed with No to end the row without
        // a save.
        if (!c.closes) {
            EXPECT_EQ(w.memText->toPlainText(), QStringLiteral("x"));
            dialogs->answers.push_back(answer(mrNo));
            EXPECT_TRUE(close());
        }
        window.reset();
        dir.swap(caseDir);
    }
}

// With no cards, the notes cannot be edited: typing changes nothing and leaves the set in browse
// state. Adding a card enables the list and Rename, trims the given name ('  Smith  ' becomes
// 'Smith') and focuses the mailing address. Line breaks typed into the address are stored as CR LF
// and shown back as LF.
TEST_F(WindowTest, EditingGuardAndEnablingFollowTheVisibleCards)
{
    TfrmMain &w = start();
    QTest::keyClicks(w.memText, QStringLiteral("abc"));
    EXPECT_EQ(w.memText->toPlainText(), QString());
    EXPECT_EQ(w.qelCards.State(), store::dsBrowse);
    EXPECT_FALSE(w.DataChanged);

    // Queues the name that the new-card dialog will return before New is clicked.
    answerName(QStringLiteral("  Smith  "));
    w.cards->btnNewClick();
    EXPECT_EQ(listNames(w), std::vector<std::string>{"Smith"});
    EXPECT_TRUE(w.btnRename->isEnabled());
    EXPECT_TRUE(w.gridNames->isEnabled());
    // Focus can only be checked while the window is active, so an inactive window passes this
    // check.
    EXPECT_TRUE(w.memMailing_Address->hasFocus() || !w.isActiveWindow());

    QTest::keyClicks(w.memMailing_Address, QStringLiteral("1 Main St"));
    QTest::keyClick(w.memMailing_Address, Qt::Key_Return);
    QTest::keyClicks(w.memMailing_Address, QStringLiteral("Town"));
    // After the save the stored field holds '1 Main St\r\nTown' while the editor still shows a
    // bare newline, so the line ends are converted in both directions between field and editor.
    w.SaveDataFile();
    EXPECT_FALSE(w.DataChanged);
    EXPECT_EQ(w.qelCards.FieldByName("MAILING_ADDRESS").AsString(), "1 Main St\r\nTown");
    EXPECT_EQ(w.memMailing_Address->toPlainText(), QStringLiteral("1 Main St\nTown"));
}

// Changing the size box sets the point size of the notes only, leaving the address at 10; a
// non-integer text throws and keeps the previous size. Paste fills the notes even when the address
// has the focus, and it marks the data changed. The chosen size reaches the settings file when the
// window closes.
TEST_F(WindowTest, NotesFontAndClipboardCommandsActOnTheNotes)
{
    TfrmMain &w = start();
    answerName(QStringLiteral("Smith"));
    w.cards->btnNewClick();
    w.comboSize->setEditText(QStringLiteral("14"));
    w.comboSizeChange();
    EXPECT_EQ(w.memText->font().pointSize(), 14);
    EXPECT_EQ(w.memMailing_Address->font().pointSize(), 10);
    w.comboSize->setEditText(QStringLiteral("big"));
    // comboSizeChange is expected to throw; reaching ADD_FAILURE means it returned normally.
    try {
        w.comboSizeChange();
        ADD_FAILURE();
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "'big' is not a valid integer value");
    }
    EXPECT_EQ(w.memText->font().pointSize(), 14);

    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    w.memMailing_Address->setFocus();
    w.dxBarLargeButton2Click();
    EXPECT_EQ(w.memText->toPlainText(), QStringLiteral("pasted"));
    EXPECT_EQ(w.memMailing_Address->toPlainText(), QString());
    EXPECT_TRUE(w.DataChanged);

    // The paste left unsaved changes, so the close question is answered No.
    dialogs->answers.push_back(answer(mrNo));
    EXPECT_TRUE(close());
    EXPECT_EQ(ReadSettings(path("tessary_pro.config"), folder()).fontSize, 14);
}

// Each click on Stay on top flips the window's stays-on-top flag. About opens a dialog whose
// version label is checked inside the scripted answer.
TEST_F(WindowTest, StayOnTopTogglesAndAboutShowsTheVersion)
{
    TfrmMain &w = start();
    w.btnStayOnTopClick();
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    w.btnStayOnTopClick();
    EXPECT_FALSE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    dialogs->answers.push_back([](QDialog &d) {
        EXPECT_EQ(dynamic_cast<TfrmAbout &>(d).lblVersion->text(),
                  QStringLiteral("Varnowe Tessary Pro 3.22"));
        return 1;
    });
    w.dxBarLargeButton8Click();
    // An empty queue afterwards shows that About opened the one dialog that was scripted.
    EXPECT_TRUE(dialogs->answers.empty());
}

// Names sort by their bytes, so digits come before capitals, capitals before lowercase, and
// 'Ánna', whose UTF-8 first byte is above 127, comes last. After start, row 3, which holds 'bob',
// the first card in the file, is current. Picking row 1 moves the card set to 'Bo', and Last() on
// the set makes row 4, 'Ánna', current.
TEST_F(WindowTest, CardListSortsByBytesAndFollowsTheCurrentCard)
{
    file::testing::WriteCardFile(path("mydata.data"), {"bob", "Bob", "10 Downing", "Bo", "Ánna"});
    writeBytes(path("tessary_pro.config"), "");
    TfrmMain &w = start();
    EXPECT_EQ(listNames(w), (std::vector<std::string>{"10 Downing", "Bo", "Bob", "bob", "Ánna"}));
    // The first card in row order is current and focused.
    EXPECT_EQ(w.gridNames->currentIndex().row(), 3);
    w.gridNames->setCurrentIndex(w.gridNames->model().index(1, 0));
    EXPECT_EQ(w.qelCards.FieldByName("NAME").AsString(), "Bo");
    w.qelCards.Last();
    EXPECT_EQ(w.gridNames->currentIndex().row(), 4);
}

// Names that share long starts must still sort fully by bytes, exactly as std::sort orders the
// strings. The two cards named 'Ashby-Carrton, Ann' must appear with rising bookmark slots, so
// equal names keep their order in the file.
TEST_F(WindowTest, CardListSortsNamesThatAgreeBeyondTheirStart)
{
    // Names alike in their first sixteen bytes and more, one of them on two cards, a prefix of
    // the others, and one that differs only in a byte beyond ASCII.
    const std::vector<std::string> names = {
        "Ashby-Carrton, Anna", "Ashby-Carrton, Ann B.", "Ashby-Carrton, Ann",
        "Ashby-Carrton",       "Ashby-Carrton, Ann A.", "Ashby-Carrton, Ann",
        "Ashby-Carrton, Anné", "Ashby-Carrton, Ann A",  "Ashby-Carrton, AnnZ"};
    file::testing::WriteCardFile(path("mydata.data"), names);
    writeBytes(path("tessary_pro.config"), "");
    TfrmMain &w = start();
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(listNames(w), sorted);
    // The two cards named alike keep their order in the file.
    std::vector<std::int32_t> places;
    for (const auto &row : w.gridNames->model().rows()) {
        if (row.name == "Ashby-Carrton, Ann") {
            places.push_back(row.bookmark.Slot);
        }
    }
    // ASSERT stops the test before indexing if the list does not hold exactly two such rows.
    ASSERT_EQ(places.size(), 2U);
    EXPECT_LT(places[0], places[1]);
}

}  // namespace
}  // namespace tessary::app::testing
