// Print Card and Print All Cards through the real main window, with a label software that
// records every call.
#include "print/dymo_commands.h"

#include "print_window_fixture.h"

#include "app/db_memo.h"
#include "commands/card_dialogs.h"

#include <QLabel>
#include <QTest>

#include <set>

namespace tessary::print::testing {
namespace {

using namespace Dymo_TLB;

// One recorded call on the label software; the defaulted == compares every field, so the expected
// sequences must match in order, objects, texts, copies and dialog flags.
struct Call
{
    QString what;  // "text" or "print"
    QString object;
    QString text;
    std::int32_t copies = 0;
    std::int32_t showDialog = 0;

    friend bool operator==(const Call &, const Call &) = default;
};

// Lets gtest print a Call readably when a comparison of call lists fails.
void PrintTo(const Call &c, std::ostream *os)
{
    *os << c.what.toStdString() << "(" << c.object.toStdString() << ", \"" << c.text.toStdString()
        << "\", " << c.copies << ", " << c.showDialog << ")";
}

// The call expected when a card's address is sent; it carries zero copies and a zero dialog flag,
// as record stores them for text calls.
Call text(const char *t)
{
    return {"text", "Address", QString::fromUtf8(t), 0, 0};
}

Call print()
{
    // The print the program is expected to make: one copy, with showDialog passed as -1.
    return {"print", {}, {}, 1, -1};
}

// Records the calls in order; a call may be made to fail with a status and a description.
class RecordingLabelSoftware : public IOleObjectFactory
{
public:
    std::vector<Call> calls;
    std::set<QString> unregistered;  // ProgIDs that cannot be created
    bool interfacesMissing = false;  // objects that answer no interface
    // Calls are indexed from 0 in the order they reach record, so -1 matches none and no call
    // fails.
    int failCall = -1;               // index into calls of the call that fails
    HRESULT failStatus = E_FAIL;
    QString failDescription;

    // An unregistered ProgID goes through OleCheck with CO_E_CLASSSTRING, as a class that is not
    // registered would; the add-in ProgID gets an AddIn, and any other ProgID gets a Labels
    // object.
    std::shared_ptr<IOleObject> CreateOleObject(const QString &progId) override
    {
        if (unregistered.count(progId)) {
            OleCheck(CO_E_CLASSSTRING);
        }
        if (progId == QString::fromLatin1(kProgID_DymoAddIn)) {
            return std::make_shared<AddIn>(*this);
        }
        return std::make_shared<Labels>(*this);
    }

private:
    // The call is recorded before the check, so a failing call still appears in calls; the
    // description goes into the calling object's own error string, which its ErrorDescription then
    // returns.
    HRESULT record(Call call, QString &error)
    {
        calls.push_back(std::move(call));
        if (static_cast<int>(calls.size()) - 1 == failCall) {
            error = failDescription;
            return failStatus;
        }
        return S_OK;
    }

    class AddIn : public IDymoAddIn
    {
    public:
        explicit AddIn(RecordingLabelSoftware &owner)
            : m_owner(owner)
        {}

        std::shared_ptr<IOleObject> QueryInterface(const TGUID &iid) override
        {
            // Answers only to its own interface ID, and with interfacesMissing set it answers to
            // nothing.
            return iid == IID_IDymoAddIn && !m_owner.interfacesMissing ? shared_from_this()
                                                                       : nullptr;
        }

        QString ErrorDescription() const override { return m_error; }

        HRESULT PrintLabel(std::int32_t copies, std::int32_t showDialog, WordBool &result) override
        {
            result = kFalse;  // the program must not care
            return m_owner.record({"print", {}, {}, copies, showDialog}, m_error);
        }

    private:
        RecordingLabelSoftware &m_owner;
        QString m_error;
    };

    class Labels : public IDymoLabels
    {
    public:
        explicit Labels(RecordingLabelSoftware &owner)
            : m_owner(owner)
        {}

        std::shared_ptr<IOleObject> QueryInterface(const TGUID &iid) override
        {
            return iid == IID_IDymoLabels && !m_owner.interfacesMissing ? shared_from_this()
                                                                        : nullptr;
        }

        QString ErrorDescription() const override { return m_error; }

        HRESULT SetObjectText(const QString &object, const QString &t, WordBool &result) override
        {
            // result is always false, so only the returned status can tell the program whether the
            // call worked.
            result = kFalse;
            return m_owner.record({"text", object, t, 0, 0}, m_error);
        }

    private:
        RecordingLabelSoftware &m_owner;
        QString m_error;
    };
};

// Each test gets a fresh recorder, which start hands to the main window as its label software.
class DymoCommandsTest : public PrintWindowTest
{
protected:
    DymoCommandsTest()
        : software(std::make_shared<RecordingLabelSoftware>())
    {}

    void startWithCards()
    {
        start(software);
        // Cara's address is empty, which the tests use to check that an empty address is still
        // sent.
        addCards({{"Ann", "1 Ann Street\nAnnville", ""},
                  {"Bob", "2 Bob Street\nBobtown", ""},
                  {"Cara", "", ""},
                  {"Dan", "4 Dan Street", ""}});
    }

    void confirm(int result, QString *question)
    {
        // Queues an answer for the next dialog: it copies the confirm box's question into
        // *question and closes the box with result, 1 for Yes and 2 for No in these tests.
        dialogs->answers.push_back([result, question](QDialog &d) {
            *question = dynamic_cast<commands::TfrmConfirm &>(d).lblConfirm->text();
            return result;
        });
    }

    std::shared_ptr<RecordingLabelSoftware> software;
};

TEST_F(DymoCommandsTest, ConnectDymoEnablesTheCommandsOnlyWhenBothObjectsAreThere)
{
    const struct
    {
        const char *what;
        bool installed;
        const char *unregistered;
        bool interfacesMissing;
        bool enabled;
    } kCases[] = {
        {"installed", true, "", false, true},
        {"not installed", false, "", false, false},
        {"no add-in", true, "Dymo.DymoAddIn", false, false},
        {"no labels", true, "Dymo.DymoLabels", false, false},
        {"no interface", true, "", true, false},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        auto fake = std::make_shared<RecordingLabelSoftware>();
        fake->unregistered.insert(QString::fromLatin1(c.unregistered));
        fake->interfacesMissing = c.interfacesMissing;
        // Each case needs fresh dialogs and, through window.reset at the end, a new window, so
        // messages and enabled states from one case never reach the next.
        dialogs = std::make_shared<ScriptedDialogs>();
        app::TfrmMain &w = start(c.installed ? fake : nullptr);
        EXPECT_EQ(w.btnDymoPrint->isEnabled(), c.enabled);
        EXPECT_EQ(w.btnDymoPrint_All->isEnabled(), c.enabled);
        // Silently: no message, no dialog; the card rules leave the two commands alone.
        EXPECT_TRUE(dialogs->messages.empty());
        EXPECT_TRUE(dialogs->shown.empty());
        // The card rules run again here to show they leave both commands as ConnectDymo set them.
        w.UpdateCommandStates();
        EXPECT_EQ(w.btnDymoPrint->isEnabled(), c.enabled);
        window.reset();
    }
}

TEST_F(DymoCommandsTest, PrintCardSendsWhatTheMemoShowsThenPrintsOneCopyWithTheDialog)
{
    startWithCards();
    // The typed text is never posted, so the label must take the memo's current contents rather
    // than the stored field.
    window->cards->GoToCard(2);
    window->memMailing_Address->moveCursor(QTextCursor::End);
    QTest::keyClicks(window->memMailing_Address, QStringLiteral(" 62704"));  // not yet stored
    window->btnDymoPrint->trigger();
    EXPECT_EQ(software->calls, (std::vector<Call>{text("2 Bob Street\nBobtown 62704"), print()}));

    software->calls.clear();
    window->cards->GoToCard(3);
    window->btnDymoPrint->trigger();  // an empty address is sent as it is
    EXPECT_EQ(software->calls, (std::vector<Call>{text(""), print()}));
    EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(DymoCommandsTest, WithNoVisibleCardTheEnabledCommandsDoNothing)
{
    startWithCards();
    // No card matches, so the commands stay enabled yet must send nothing and ask nothing.
    search(QStringLiteral("nobody"));
    ASSERT_TRUE(window->btnDymoPrint->isEnabled());
    window->btnDymoPrint->trigger();
    window->btnDymoPrint_All->trigger();
    EXPECT_TRUE(software->calls.empty());
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(DymoCommandsTest, PrintAllAsksThenPrintsEveryVisibleCardAndReturnsToTheCurrentOne)
{
    startWithCards();
    search(QStringLiteral("a"));  // Ann, Cara, Dan
    window->cards->GoToCard(3);
    QString question;

    // With No, nothing reaches the label software and the current card is left as it was.
    confirm(2, &question);  // No
    window->btnDymoPrint_All->trigger();
    EXPECT_EQ(question, QStringLiteral("Are you sure you want to print 3 cards to Dymo?"));
    EXPECT_TRUE(software->calls.empty());
    EXPECT_EQ(currentName(), "Cara");

    confirm(1, &question);  // Yes
    window->btnDymoPrint_All->trigger();
    // Cards are printed in visible order, one text then one print each, and Cara's empty address
    // is sent as "".
    EXPECT_EQ(software->calls, (std::vector<Call>{text("1 Ann Street\nAnnville"), print(), text(""),
                                                  print(), text("4 Dan Street"), print()}));
    EXPECT_EQ(currentName(), "Cara");
    EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(DymoCommandsTest, AFailureStopsPrintAllAtItsCardWithTheLabelSoftwaresMessage)
{
    // Print All starts at the first visible card whatever card is current, so calls 0 and 1 are
    // Ann's and calls 2 and 3 are Bob's, which is what failCall picks between.
    const Call bobText = text("2 Bob Street\nBobtown");

    const struct
    {
        const char *what;
        int failCall;
        HRESULT status;
        const char *description;
        std::vector<Call> calls;
        // A description, when given, is shown as it is; otherwise the system text for the status
        // is used, or "OLE error" and the status in hex, and the box ends the message with a
        // period.
        const char *message;  // as the error box shows it
    } kCases[] = {
        {"print fails with a description",
         3,
         E_FAIL,
         "The printer is out of labels.",
         {text("1 Ann Street\nAnnville"), print(), bobText, print()},
         "The printer is out of labels."},
        {"setting the text fails with a system status",
         2,
         E_INVALIDARG,
         "",
         {text("1 Ann Street\nAnnville"), print(), bobText},
         "The parameter is incorrect."},
        {"print fails with an unknown status",
         3,
         static_cast<HRESULT>(0x8004abcd),
         "",
         {text("1 Ann Street\nAnnville"), print(), bobText, print()},
         "OLE error 8004abcd."},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        software = std::make_shared<RecordingLabelSoftware>();
        software->failCall = c.failCall;
        software->failStatus = c.status;
        software->failDescription = QString::fromUtf8(c.description);
        dialogs = std::make_shared<ScriptedDialogs>();
        startWithCards();
        window->cards->GoToCard(4);
        QString question;
        confirm(1, &question);
        window->btnDymoPrint_All->trigger();
        // Bob's label failed: Bob stays current, and Cara and Dan get no label.
        EXPECT_EQ(software->calls, c.calls);
        ASSERT_EQ(dialogs->messages.size(), 1u);
        EXPECT_EQ(dialogs->messages[0], QString::fromUtf8(c.message));
        EXPECT_EQ(currentName(), "Bob");
        window.reset();
    }
}

TEST(OleErrorMessage, DescriptionElseSystemTextElseTheStatus)
{
    const struct
    {
        std::uint32_t status;
        const char *description;
        const char *message;
    } kCases[] = {
        {0x80004005, "No label is loaded.", "No label is loaded"},
        {0x80004005, "Paper jam!? \r\n", "Paper jam"},
        {0x80004005, "(see the manual)", "(see the manual)"},
        {0x80004005, "", "Unspecified error"},
        {0x80070057, ".", "The parameter is incorrect"},
        {0x8004abcd, "", "OLE error 8004abcd"},
        {0x00000001, "", "OLE error 00000001"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(OleErrorMessage(static_cast<HRESULT>(c.status), QString::fromUtf8(c.description)),
                  QString::fromUtf8(c.message));
    }
    // GUIDToString is expected to give the braced, uppercase form of each interface ID.
    EXPECT_EQ(GUIDToString(IID_IDymoAddIn), "{09DAFAE1-8EB0-11D2-8E5D-00A02415E90F}");
    EXPECT_EQ(GUIDToString(IID_IDymoLabels), "{3AAD7660-8F83-11D2-8E5D-00A02415E90F}");
}

}  // namespace
}  // namespace tessary::print::testing
