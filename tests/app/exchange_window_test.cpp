// Import... and Export... in the real window: the file dialogs and the progress answered by
// script, the cards and the messages read back.
#include "window_fixture.h"

#include "app/exchange_commands.h"
#include "app/db_memo.h"
#include "app/ribbon.h"

#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTest>

namespace tessary::app::testing {
namespace {

// Stands in for the file dialogs and progress windows so that a test can choose a file, pick a
// filter and cancel a progress at a chosen step.
class ExchangeDialogs : public ScriptedDialogs
{
public:
    QString path;           // the file the next file dialog chooses; empty: cancelled
    QString filter;         // the filter it chooses; empty: the one it was shown with
    int cancelAtStep = -1;  // the progress step (counted from 0) at which the user cancels
    // setProgress calls so far in this run; tests reset it before each import.
    int steps = 0;
    // Every value passed to setProgress, in order, so tests can check the last one and that they
    // never go down.
    std::vector<int> values;

    QString fileName(QWidget *,
                     commands::FileDialogKind,
                     const QString &,
                     const QString &,
                     QString *selectedFilter) override
    {
        // The chosen filter is written back only when the test set one, leaving the filter the
        // caller passed in otherwise.
        if (!filter.isEmpty()) {
            *selectedFilter = filter;
        }
        // An empty path tells the caller the dialog was cancelled.
        return path;
    }

    std::unique_ptr<commands::ProgressReport> progress(QWidget *, const QString &, int) override
    {
        // The report holds a reference to the dialogs object. The fixture keeps that object alive
        // through its shared pointer for as long as the window can use it.
        struct Report : commands::ProgressReport
        {
            ExchangeDialogs &d;

            explicit Report(ExchangeDialogs &dialogs)
                : d(dialogs)
            {}

            bool setProgress(int done) override
            {
                d.values.push_back(done);
                // The old count is compared before it goes up, so the call whose zero-based index
                // equals cancelAtStep returns false. With -1 no call ever matches.
                return d.steps++ != d.cancelAtStep;
            }
        };

        return std::make_unique<Report>(*this);
    }
};

class ExchangeWindowTest : public WindowTest
{
protected:
    // Runs before SetUp's start(), so the window is built with these dialogs. files and dialogs
    // point at one object: tests steer it through files and read the messages through dialogs.
    ExchangeWindowTest()
    {
        files = std::make_shared<ExchangeDialogs>();
        dialogs = files;
    }

    void SetUp() override { start(); }

    TfrmMain &w() { return *window; }

    void newCard(const QString &name)
    {
        answerName(name);
        w().cards->btnNewClick();
    }

    // Writes a file in the test's folder and lets the next file dialog choose it.
    void choose(const char *name, const std::string &bytes = {})
    {
        // With no bytes nothing is written and only the path is chosen, as exports need.
        const QString file = dir.filePath(QString::fromLatin1(name));
        if (!bytes.empty()) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        }
        files->path = file;
    }

    std::string read(const char *name)
    {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        // "(none)" tells a missing file apart from an empty one in the comparisons.
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(none)");
    }

    std::shared_ptr<ExchangeDialogs> files;
};

TEST_F(ExchangeWindowTest, TheMenuItemsAreNamedForScreenReaders)
{
    // Both items must sit in the ribbon's application menu, not only exist as actions.
    for (QAction *a : {w().btnImport, w().btnExport}) {
        EXPECT_TRUE(w().dxRibbon1->applicationMenu()->actions().contains(a));
    }
    EXPECT_EQ(w().btnImport->text(), QStringLiteral("&Import..."));
    QAccessibleInterface *import = QAccessible::queryAccessibleInterface(w().btnImport);
    ASSERT_NE(import, nullptr);
    // The accessible name drops the "&" and the "..." that the visible text has.
    EXPECT_EQ(import->text(QAccessible::Name), QStringLiteral("Import"));
    EXPECT_EQ(import->role(), QAccessible::MenuItem);
    QAccessibleInterface *exported = QAccessible::queryAccessibleInterface(w().btnExport);
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(exported->text(QAccessible::Name), QStringLiteral("Export"));
}

TEST_F(ExchangeWindowTest, ImportAddsUnsavedCardsAndSaysWhatChanged)
{
    // Ann is saved first, so an imported "Ann" is a name that is taken.
    newCard(QStringLiteral("Ann"));
    w().btnSave->trigger();
    ASSERT_FALSE(w().HasUnsavedChanges());
    // The import must clear this search, as checked below, so that the new cards can be seen.
    w().pnlSearch->edtSearch->setText(QStringLiteral("zzz"));  // a search that shows nothing
    // Three vCards: Ann again, Bob with an address and a cell phone, and a third with a line that
    // is not a property. Two get added, one renamed and one left out.
    choose("in.vcf",
           "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEND:VCARD\r\n"
           "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob\r\nADR:;;1 Main St;Town;;;\r\n"
           "TEL;TYPE=cell:555\r\nEND:VCARD\r\nBEGIN:VCARD\r\nbroken\r\nEND:VCARD\r\n");
    w().btnImport->trigger();

    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0],
              QStringLiteral("2 cards were added.\n\n"
                             "These names were changed, as they were taken or too long:\n"
                             "Ann \u2192 Ann (2)\n\n"
                             "These could not be read and were left out:\n"
                             "card 3 at line 11: line 12 is not a property: broken"));
    EXPECT_EQ(w().pnlSearch->edtSearch->text(), QString());
    EXPECT_EQ(w().qelCards.RecordCount(), 3);
    EXPECT_EQ(w().qelCards.FieldByName("NAME").AsString(), "Ann (2)");  // the first added
    EXPECT_TRUE(w().HasUnsavedChanges());
    EXPECT_TRUE(w().isWindowModified());
    ASSERT_TRUE(w().qelCards.Locate("NAME", "Bob", 0));
    // The ADR street and town become two lines joined by CR LF, and the phone goes to the notes
    // with its type.
    EXPECT_EQ(w().qelCards.FieldByName("MAILING_ADDRESS").AsString(), "1 Main St\r\nTown");
    EXPECT_EQ(w().qelCards.FieldByName("TEXT").AsString(), "Phone (cell): 555");
    EXPECT_EQ(w().qelCards.FieldByName("DATE_CREATED").AsDateTime(), 39983.5);  // the clock
}

TEST_F(ExchangeWindowTest, ACancelledImportAddsNothing)
{
    newCard(QStringLiteral("Ann"));
    w().btnSave->trigger();
    std::string csv = "Name\n";
    // 1200 rows under the header line.
    for (int i = 0; i < 1200; ++i) {
        csv += "Card " + std::to_string(i) + "\n";
    }

    const struct
    {
        const char *when;
        int cancelAt;
    } kCases[] = {
        {"while reading", 0},
        {"while adding, after some cards were added", 2},
    };

    // Cancelling while reading (step 0) or after some cards were added (step 2) stops the
    // reporting at that step, shows no message and leaves only Ann, with nothing unsaved.
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.when);
        choose("many.csv", csv);
        files->steps = 0;
        files->values.clear();
        files->cancelAtStep = c.cancelAt;
        w().btnImport->trigger();
        EXPECT_EQ(files->steps, c.cancelAt + 1);
        EXPECT_TRUE(dialogs->messages.empty());
        EXPECT_EQ(w().qelCards.RecordCount(), 1);
        EXPECT_FALSE(w().HasUnsavedChanges());
    }
    // Uncancelled, the same file reports its progress to the end.
    files->cancelAtStep = -1;
    files->values.clear();
    // The chooser still holds many.csv from the last round, so the same file is imported again.
    w().btnImport->trigger();
    EXPECT_EQ(w().qelCards.RecordCount(), 1201);
    ASSERT_FALSE(files->values.empty());
    // The last progress value reported is 2000, and the values never went down.
    EXPECT_EQ(files->values.back(), 2000);
    EXPECT_TRUE(std::is_sorted(files->values.begin(), files->values.end()));
}

TEST_F(ExchangeWindowTest, ExportWritesTheCardsOfTheList)
{
    newCard(QStringLiteral("Anna"));
    newCard(QStringLiteral("Bert"));
    newCard(QStringLiteral("Annette"));
    // The search "ann" keeps Anna and Annette in the list; Bert is not exported.
    w().pnlSearch->edtSearch->setText(QStringLiteral("ann"));
    ASSERT_EQ(w().qelCards.FieldByName("NAME").AsString(), "Anna");
    // The export includes this typed text although it was not posted yet, and quotes it because it
    // holds a comma.
    QTest::keyClicks(w().memText, QStringLiteral("typed, not yet posted"));
    ASSERT_EQ(w().qelCards.State(), store::dsEdit);
    files->filter = QString::fromLatin1(TExchangeCommands::kCsvFilter);
    choose("out");  // no extension: the chosen filter decides
    w().btnExport->trigger();
    EXPECT_EQ(read("out"),
              "Name,Mailing Address,Notes,Created\r\n"
              "Anna,,\"typed, not yet posted\",2009-06-19T12:00:00\r\n"
              "Annette,,,2009-06-19T12:00:00\r\n");
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0], QStringLiteral("2 cards were exported."));

    // The extension wins over the filter.
    choose("out.vcf");
    w().btnExport->trigger();
    EXPECT_EQ(read("out.vcf").substr(0, 26), "BEGIN:VCARD\r\nVERSION:3.0\r\n");
}

TEST_F(ExchangeWindowTest, AnExportThatCannotBeWrittenLeavesNothingAndSaysWhy)
{
    newCard(QStringLiteral("Anna"));
    choose("out.csv", "old contents");
    // A path below a regular file cannot be created. The export fails with a message, and the file
    // already there keeps its old contents.
    files->path = dir.filePath(QStringLiteral("out.csv/inside.csv"));  // not a folder
    w().btnExport->trigger();
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_TRUE(dialogs->messages[0].startsWith(QStringLiteral("Cannot create file")))
        << dialogs->messages[0].toStdString();
    EXPECT_EQ(read("out.csv"), "old contents");
}

TEST_F(ExchangeWindowTest, ACancelledFileDialogDoesNothing)
{
    // An empty path makes both file dialogs report a cancel; neither command shows a message or
    // changes the cards.
    files->path.clear();
    w().btnImport->trigger();
    w().btnExport->trigger();
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_FALSE(w().HasUnsavedChanges());
}

}  // namespace
}  // namespace tessary::app::testing
