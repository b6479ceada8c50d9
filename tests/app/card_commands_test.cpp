// New, Rename, Delete and the search panel, driven through the real window.
#include "window_fixture.h"

#include "app/background_save.h"
#include "app/card_list.h"
#include "app/db_memo.h"
#include "app/dialogs.h"
#include "commands/card_dialogs.h"
#include "file/persistence.h"
#include "file/stream_format.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace tessary::app::testing {
namespace {

class CardCommandsTest : public WindowTest
{
protected:
    // Every test works on the window that start() in SetUp made, so each test begins with a fresh
    // window.
    TfrmMain &w() { return *window; }

    void SetUp() override { start(); }

    std::string current() { return w().qelCards.FieldByName("NAME").AsString(); }

    // The combo is set before the text, because only a text change starts a search; changing "Look
    // In" alone does not search again, as the end of SearchNarrowsByNameOrNotes shows.
    void search(const QString &text, const QString &lookIn = QStringLiteral("Card Names"))
    {
        w().pnlSearch->comboSearch->setCurrentText(lookIn);
        w().pnlSearch->edtSearch->setText(text);
    }

    // Queues the answer for the next dialog, which must be a TfrmConfirm or the cast throws.
    // `result` is what the dialog returns: the tests pass 1 to go ahead and 2 to refuse. With
    // `question` set, the confirm label's text is copied out for the test to check.
    void confirm(int result, QString *question = nullptr)
    {
        dialogs->answers.push_back([result, question](QDialog &d) {
            if (question)
                *question = dynamic_cast<commands::TfrmConfirm &>(d).lblConfirm->text();
            return result;
        });
    }
};

TEST_F(CardCommandsTest, NewValidatesTheName)
{
    // The blanks around the name are dropped, and the first card gets ID 1.
    newCard(QStringLiteral("  Smith  "));
    EXPECT_EQ(names(), std::vector<std::string>{"Smith"});
    EXPECT_EQ(w().qelCards.FieldByName("ID").AsInteger(), 1);

    // Blanks only, then a duplicate, then a name differing only in case: the dialog stays open
    // until the last one.
    dialogs->answers.push_back([](QDialog &d) {
        auto &dlg = dynamic_cast<commands::TfrmName &>(d);
        // Each attempt resets the result to 0 and presses OK. Blanks and the exact duplicate each
        // add a message and leave the result at 0. "SMITH" is accepted, so the duplicate check is
        // case-sensitive, and the answer returns the accepted result.
        for (const char *attempt : {"   ", "Smith", "SMITH"}) {
            dlg.setResult(0);
            dlg.edtNew->setText(QString::fromLatin1(attempt));
            dlg.OKBtnClick();
        }
        return dlg.result();
    });
    w().cards->btnNewClick();
    EXPECT_EQ(
        dialogs->messages,
        (std::vector<QString>{
            QStringLiteral("You must type a Card Name."),
            QStringLiteral(
                "A card with the name you specified already exists. Specify a different name.")}));
    // Names sort by byte, so "SMITH" ('M' is 0x4D) comes before "Smith" ('m' is 0x6D).
    EXPECT_EQ(names(), (std::vector<std::string>{"SMITH", "Smith"}));
    EXPECT_EQ(w().qelCards.FieldByName("ID").AsInteger(), 2);
    EXPECT_EQ(w().frmName->edtNew->maxLength(), 49);
}

TEST_F(CardCommandsTest, RenameKeepsTheEditPendingAndClearsTheSearch)
{
    newCard(QStringLiteral("Anna"));
    newCard(QStringLiteral("Bob"));
    newCard(QStringLiteral("Carl"));
    w().SaveDataFile();
    // "b" matches "Bob" with its capital B, so the search ignores case; Anna and Carl have no b.
    search(QStringLiteral("b"));
    EXPECT_EQ(names(), std::vector<std::string>{"Bob"});
    answerName(QStringLiteral("Bobby"));
    w().cards->btnRenameClick();
    EXPECT_EQ(w().pnlSearch->edtSearch->text(), QString());
    // The rename is left as a pending edit, not posted, yet it already counts as unsaved and shows
    // in the grid row.
    EXPECT_EQ(w().qelCards.State(), store::dsEdit);
    EXPECT_EQ(current(), "Bobby");
    EXPECT_TRUE(w().HasUnsavedChanges());
    const int row = w().gridNames->currentIndex().row();
    EXPECT_EQ(w().gridNames->model().data(w().gridNames->model().index(row, 0), Qt::DisplayRole),
              QStringLiteral("Bobby"))
        << "the list shows the new name while the rename is pending";
    // Moving to the first record posts the pending rename, and the list then shows it in name
    // order.
    w().qelCards.First();  // posts
    EXPECT_EQ(names(), (std::vector<std::string>{"Anna", "Bobby", "Carl"}));

    // Renaming to its own name is accepted without the duplicate message; another card's name
    // is refused.
    answerName(QStringLiteral("Anna"));
    w().cards->btnRenameClick();
    EXPECT_TRUE(dialogs->messages.empty());
    // Returns 1 when OK was accepted and 2 otherwise. "Carl" belongs to another card, so OK is
    // refused with one message and the dialog ends as cancelled instead of waiting.
    dialogs->answers.push_back([](QDialog &d) {
        auto &dlg = dynamic_cast<commands::TfrmName &>(d);
        dlg.setResult(0);
        dlg.edtNew->setText(QStringLiteral("Carl"));
        dlg.OKBtnClick();
        return dlg.result() == 1 ? 1 : 2;
    });
    w().cards->btnRenameClick();
    EXPECT_EQ(dialogs->messages.size(), 1u);
}

TEST_F(CardCommandsTest, DeleteAsksAndKeepsTheSearch)
{
    newCard(QStringLiteral("Ann"));
    newCard(QStringLiteral("Annie"));
    newCard(QStringLiteral("Bob"));
    w().SaveDataFile();
    search(QStringLiteral("ann"));
    QString question;
    // Answering 2 refuses the delete: both matching cards stay, and nothing counts as changed.
    confirm(2, &question);
    w().cards->btnDeleteClick();
    EXPECT_EQ(question, QStringLiteral("Are you sure you want to delete 'Ann'?"));
    EXPECT_EQ(names().size(), 2u);
    EXPECT_FALSE(w().DataChanged);

    confirm(1);
    w().cards->btnDeleteClick();
    EXPECT_EQ(names(), std::vector<std::string>{"Annie"});
    EXPECT_EQ(w().pnlSearch->edtSearch->text(), QStringLiteral("ann"));
    EXPECT_TRUE(w().DataChanged) << "a deletion is an unsaved change";
    // Deleting "Annie" leaves nothing that matches "ann", so Delete and the grid are disabled.
    confirm(1);
    w().cards->btnDeleteClick();
    EXPECT_FALSE(w().btnDelete->isEnabled());
    EXPECT_FALSE(w().gridNames->isEnabled());
    w().cards->btnDeleteClick();  // nothing in view: nothing happens
    // No answer is left over: each answer queued above was taken by exactly one dialog.
    EXPECT_TRUE(dialogs->answers.empty());
}

TEST_F(CardCommandsTest, SearchNarrowsByNameOrNotes)
{
    newCard(QStringLiteral("Joanne"));
    // The notes are typed into the current card, "Joanne", which only the "Card Contents" cases
    // search.
    QTest::keyClicks(w().memText, QStringLiteral("met at the fair"));
    newCard(QStringLiteral("ANNA"));
    newCard(QStringLiteral("Tom O'Brien"));
    newCard(QStringLiteral("Zed"));

    const struct
    {
        const char *typed;
        const char *lookIn;
        std::vector<std::string> names;
    } kCases[] = {
        {"ann", "Card Names", {"ANNA", "Joanne"}},
        {"O'Brien", "Card Names", {"Tom O'Brien"}},
        {"O'Brien's", "Card Names", {}},
        {"'", "Card Names", {"Tom O'Brien"}},
        {"''", "Card Names", {}},  // typed quotes are searched for as typed
        {"FAIR", "Card Contents", {"Joanne"}},
        {"a?n", "Card Names", {"ANNA", "Joanne"}},
        {"*", "Card Contents", {"ANNA", "Joanne", "Tom O'Brien", "Zed"}},
        {"", "Card Names", {"ANNA", "Joanne", "Tom O'Brien", "Zed"}},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.typed);
        search(QString::fromUtf8(c.typed), QString::fromLatin1(c.lookIn));
        EXPECT_EQ(names(), c.names);
        // Rename is enabled only while at least one card is in view.
        EXPECT_EQ(w().btnRename->isEnabled(), !c.names.empty());
    }
    EXPECT_TRUE(dialogs->messages.empty());

    // An invalid mask is shown beside the box; the next change searches again.
    search(QStringLiteral("["));
    // The typed text is searched as a mask with stars around it, so "[" appears as "*[*" in the
    // message shown beside the box.
    EXPECT_EQ(w().pnlSearch->lblSearchError->text(),
              QStringLiteral("'*[*' is an invalid mask at (4)"));
    search(QStringLiteral("zed"));
    EXPECT_EQ(names(), std::vector<std::string>{"Zed"});

    // Changing "Look In" alone does not search again.
    w().pnlSearch->comboSearch->setCurrentText(QStringLiteral("Card Contents"));
    EXPECT_EQ(names(), std::vector<std::string>{"Zed"});
}

// A long table is searched in slices between keys. Whatever is typed, however fast, the window
// ends as searching each text at once leaves it; until then it shows the last result.
TEST_F(CardCommandsTest, SearchInSlicesEndsAsSearchingAtOnce)
{
    // "Ana[n]" gives the bracket masks below a name that holds brackets.
    for (const char *name : {"Anna", "Joanne", "Hannah", "Ann", "Bob", "Ana[n]"}) {
        newCard(QString::fromLatin1(name));
    }

    // A snapshot of everything the test compares between a search done at once and one done in
    // slices.
    struct State
    {
        std::vector<std::string> names;
        std::string current;
        bool filtered = false;
        int count = 0;
        bool rename = false;

        bool operator==(const State &) const = default;
    };

    auto state = [&] {
        int count = -1;  // an invalid mask fails the count
        try {
            count = w().qelCards.RecordCount();
        } catch (const std::exception &) {
        }
        return State{names(), current(), w().qelCards.Filtered(), count,
                     w().btnRename->isEnabled()};
    };
    // Processes events until the panel's sliced search has ended.
    auto settle = [&] {
        while (w().pnlSearch->Searching()) {
            QCoreApplication::processEvents();
        }
    };

    // Each row: texts typed one after another, with (true) or without the slices ending between
    // them. Growing texts search only the last result unless it holds a wildcard.
    const struct
    {
        std::vector<const char *> typed;
        bool settleEach;
    } kCases[] = {
        {{"a", "an", "ann"}, true},
        {{"a", "an", "ann"}, false},
        {{"an", "a", "ann", "zz", "b"}, false},
        {{"an", "ann", "anna"}, true},
        {{"ann", "an", "bob"}, true},
        {{"a?", "a?n", "a?nn"}, true},
        {{"an", "an[", "an[n]"}, true},
        {{"ana", "ana[n", "ana[n]"}, true},
        {{"ann", "", "ann"}, false},
    };

    for (const auto &c : kCases) {
        // The first pass searches at once (slice rows 0, as restored below) and records the state
        // after each text as the expected result.
        std::vector<State> atOnce;
        for (const char *typed : c.typed) {
            search(QString::fromLatin1(typed));
            atOnce.push_back(state());
        }
        // An empty search returns the list to every card between passes. Messages from invalid
        // masks are kept aside so the sliced pass can be checked against them.
        search(QString());
        const std::vector<QString> errors = dialogs->messages;
        dialogs->messages.clear();

        // One row per slice, so each search needs many turns of the event loop and can be
        // overtaken by the next text typed.
        commands::TSearchPanel::SetSliceRows(1);
        for (std::size_t i = 0; i < c.typed.size(); ++i) {
            SCOPED_TRACE(std::string(c.typed[i]) + (c.settleEach ? " settled" : " typed on"));
            const State before = state();
            search(QString::fromLatin1(c.typed[i]));
            // While a slice search is still running, the window must still show the state from
            // before the text was typed.
            if (w().pnlSearch->Searching()) {
                EXPECT_EQ(state(), before) << "the last result shows until the search ends";
            }
            // Without settleEach, the texts pile up and only the last one is waited for; it must
            // still end as the at-once search of that text.
            if (c.settleEach || i + 1 == c.typed.size()) {
                settle();
                EXPECT_EQ(state(), atOnce[i]);
            }
        }
        commands::TSearchPanel::SetSliceRows(0);
        search(QString());
        EXPECT_EQ(dialogs->messages, errors) << "an invalid mask is shown as at once";
        dialogs->messages.clear();
    }

    // A card changed while a search runs: the search starts again on the changed cards.
    commands::TSearchPanel::SetSliceRows(1);
    search(QStringLiteral("bob"));
    EXPECT_TRUE(w().pnlSearch->Searching());
    // The first card, "Anna", is renamed while "bob" is being searched. The search must pick up
    // the change, so "Bobby Ann" joins the result.
    w().qelCards.First();
    w().qelCards.Edit();
    w().qelCards.FieldByName("NAME").SetAsString("Bobby Ann");
    w().qelCards.Post();
    settle();
    commands::TSearchPanel::SetSliceRows(0);
    EXPECT_EQ(names(), (std::vector<std::string>{"Bob", "Bobby Ann"}));
    EXPECT_EQ(current(), "Bobby Ann");
}

// A long table is saved on a second thread: the window answers meanwhile, nothing touches the
// cards until the save has ended, and then everything is as a save on the window's thread leaves
// it. ThreadSanitizer (the tsan preset) watches the two threads here.
class BackgroundSaveTest : public CardCommandsTest
{
protected:
    // Three cards with one row per save step keep the save running long enough for the checks made
    // during it; TearDown restores 0.
    void SetUp() override
    {
        CardCommandsTest::SetUp();
        for (const char *name : {"Anna", "Bob", "Hannah"}) {
            newCard(QString::fromLatin1(name));
        }
        BackgroundSave::SetRows(1);
    }

    void TearDown() override { BackgroundSave::SetRows(0); }

    // qWait processes events while waiting, so the work that ends the save can run.
    void waitForSave()
    {
        while (w().Saving()) {
            QTest::qWait(1);
        }
    }

    // Loads the saved file into a fresh table and returns the TEXT of each card in the table's
    // order.
    std::vector<std::string> savedNotes()
    {
        store::TqelMemTable table("qelCards");
        file::TqelBinaryStreamFormat format;
        EXPECT_TRUE(file::LoadDataFile(table, &format, w().DataFileName));
        std::vector<std::string> notes;
        for (table.First(); !table.Eof(); table.Next()) {
            notes.push_back(table.FieldByName("TEXT").AsString());
        }
        return notes;
    }
};

TEST_F(BackgroundSaveTest, TheWindowAnswersAndTheCardsWait)
{
    w().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
    w().memText->setFocus();
    // The notes are typed but not posted before saving; the save still writes them.
    QTest::keyClicks(w().memText, QStringLiteral("typed, not posted"));
    w().btnSaveClick();
    ASSERT_TRUE(w().Saving());
    for (QAction *held : {w().btnNew, w().btnDelete, w().btnRename, w().btnSave}) {
        EXPECT_FALSE(held->isEnabled()) << held->objectName().toStdString();
    }
    EXPECT_FALSE(w().memText->isEnabled());
    EXPECT_FALSE(w().gridNames->isEnabled());
    EXPECT_TRUE(w().btnFind->isEnabled());
    // The box takes the text during the save, but the search runs only after the save ends, which
    // narrows the list to "Anna" and "Hannah".
    search(QStringLiteral("ann"));  // typed during the save: searched once it has ended
    EXPECT_EQ(w().pnlSearch->edtSearch->text(), QStringLiteral("ann"));
    waitForSave();

    EXPECT_FALSE(w().DataChanged);
    EXPECT_FALSE(w().HasUnsavedChanges());
    EXPECT_TRUE(w().btnNew->isEnabled());
    EXPECT_TRUE(w().memText->isEnabled());
    EXPECT_TRUE(w().memText->hasFocus()) << "the focus comes back";
    EXPECT_EQ(names(), (std::vector<std::string>{"Anna", "Hannah"}));
    // The typed notes belong to "Hannah", the card made last and still current, which is third in
    // name order.
    EXPECT_EQ(savedNotes(), (std::vector<std::string>{"", "", "typed, not posted"}));
    EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(BackgroundSaveTest, AFailureIsShownOnceTheSaveHasEnded)
{
    // The directory does not exist, so the save fails; DataChanged is set so that there is
    // something to save.
    w().DataFileName = path("missing/mydata.data");
    w().DataChanged = true;
    w().btnSaveClick();
    waitForSave();
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_TRUE(w().DataChanged) << "nothing was saved";
    EXPECT_TRUE(w().btnNew->isEnabled());
    EXPECT_TRUE(w().gridNames->isEnabled());
}

TEST_F(BackgroundSaveTest, ClosingWaitsForTheSave)
{
    w().btnSaveClick();
    ASSERT_TRUE(w().Saving());
    const std::string saved = w().DataFileName;
    // close() returns true once the save has ended, because nothing unsaved is left to ask about.
    EXPECT_TRUE(close()) << "saved: nothing left to ask about";
    store::TqelMemTable table("qelCards");
    file::TqelBinaryStreamFormat format;
    ASSERT_TRUE(file::LoadDataFile(table, &format, saved));
    EXPECT_EQ(table.RecordCount(), 3);
}

TEST_F(CardCommandsTest, CancelledNewAddsNothingButClearsTheSearch)
{
    newCard(QStringLiteral("Ann"));
    // A search that matches nothing is in place, so the test can see that cancelling New still
    // clears it.
    search(QStringLiteral("zzz"));
    dialogs->answers.push_back(answer(2));
    w().cards->btnNewClick();
    EXPECT_EQ(w().pnlSearch->edtSearch->text(), QString());
    EXPECT_EQ(names(), std::vector<std::string>{"Ann"});
}

}  // namespace
}  // namespace tessary::app::testing
