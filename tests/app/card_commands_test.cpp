// New, Rename, Delete and the search panel, driven through the real window.
#include "window_fixture.h"

#include "app/card_list.h"
#include "app/db_memo.h"
#include "app/dialogs.h"
#include "commands/card_dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace tessary::app::testing {
namespace {

class CardCommandsTest : public WindowTest
{
protected:
    TfrmMain &w() { return *window; }

    void SetUp() override { start(); }

    void newCard(const QString &name)
    {
        answerName(name);
        w().cards->btnNewClick();
    }

    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const auto &row : w().gridNames->model().rows())
            out.push_back(row.name);
        return out;
    }

    std::string current() { return w().qelCards.FieldByName("NAME").AsString(); }

    void search(const QString &text, const QString &lookIn = QStringLiteral("Card Names"))
    {
        w().pnlSearch->comboSearch->setCurrentText(lookIn);
        w().pnlSearch->edtSearch->setText(text);
    }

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
    newCard(QStringLiteral("  Smith  "));
    EXPECT_EQ(names(), std::vector<std::string>{"Smith"});
    EXPECT_EQ(w().qelCards.FieldByName("ID").AsInteger(), 1);

    // Blanks only, then a duplicate, then a name differing only in case: the dialog stays open
    // until the last one.
    dialogs->answers.push_back([](QDialog &d) {
        auto &dlg = dynamic_cast<commands::TfrmName &>(d);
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
    search(QStringLiteral("b"));
    EXPECT_EQ(names(), std::vector<std::string>{"Bob"});
    answerName(QStringLiteral("Bobby"));
    w().cards->btnRenameClick();
    EXPECT_EQ(w().pnlSearch->edtSearch->text(), QString());
    EXPECT_EQ(w().qelCards.State(), store::dsEdit);
    EXPECT_EQ(current(), "Bobby");
    EXPECT_TRUE(w().HasUnsavedChanges());
    const int row = w().gridNames->currentIndex().row();
    EXPECT_EQ(w().gridNames->model().data(w().gridNames->model().index(row, 0), Qt::DisplayRole),
              QStringLiteral("Bobby"))
        << "the list shows the new name while the rename is pending";
    w().qelCards.First();  // posts
    EXPECT_EQ(names(), (std::vector<std::string>{"Anna", "Bobby", "Carl"}));

    // Renaming to its own name is accepted without the duplicate message; another card's name
    // is refused.
    answerName(QStringLiteral("Anna"));
    w().cards->btnRenameClick();
    EXPECT_TRUE(dialogs->messages.empty());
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
    confirm(1);
    w().cards->btnDeleteClick();
    EXPECT_FALSE(w().btnDelete->isEnabled());
    EXPECT_FALSE(w().gridNames->isEnabled());
    w().cards->btnDeleteClick();  // nothing in view: nothing happens
    EXPECT_TRUE(dialogs->answers.empty());
}

TEST_F(CardCommandsTest, SearchNarrowsByNameOrNotes)
{
    newCard(QStringLiteral("Joanne"));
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
        EXPECT_EQ(w().btnRename->isEnabled(), !c.names.empty());
    }
    EXPECT_TRUE(dialogs->messages.empty());

    // An invalid mask is shown by the error box; the next change searches again.
    search(QStringLiteral("["));
    EXPECT_EQ(dialogs->messages.back(), QStringLiteral("'*[*' is an invalid mask at (4)"));
    search(QStringLiteral("zed"));
    EXPECT_EQ(names(), std::vector<std::string>{"Zed"});

    // Changing "Look In" alone does not search again.
    w().pnlSearch->comboSearch->setCurrentText(QStringLiteral("Card Contents"));
    EXPECT_EQ(names(), std::vector<std::string>{"Zed"});
}

TEST_F(CardCommandsTest, CancelledNewAddsNothingButClearsTheSearch)
{
    newCard(QStringLiteral("Ann"));
    search(QStringLiteral("zzz"));
    dialogs->answers.push_back(answer(2));
    w().cards->btnNewClick();
    EXPECT_EQ(w().pnlSearch->edtSearch->text(), QString());
    EXPECT_EQ(names(), std::vector<std::string>{"Ann"});
}

}  // namespace
}  // namespace tessary::app::testing
