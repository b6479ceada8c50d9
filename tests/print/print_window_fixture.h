// The real main window with scripted dialogs and a given label software, holding a few cards.
#pragma once

#include "app/window_fixture.h"
#include "print/dymo_tlb.h"

#include <QComboBox>
#include <QLineEdit>

#include <memory>
#include <string>

namespace tessary::print::testing {

using app::testing::ScriptedDialogs;

struct CardData
{
    const char *name;
    const char *address;  // LF line breaks
    const char *notes;
};

class PrintWindowTest : public ::testing::Test
{
protected:
    PrintWindowTest()
        : dialogs(std::make_shared<ScriptedDialogs>())
    {}

    // Creates the window and runs its start-up, with this label software (null: none).
    app::TfrmMain &start(std::shared_ptr<Dymo_TLB::IOleObjectFactory> software = nullptr)
    {
        app::AppContext context;
        context.folder = dir.path().toStdString() + "/";
        context.dialogs = dialogs;
        context.clock = [] {
            return 39983.5;
        };
        context.labelSoftware = std::move(software);
        // One window at a time: the one before holds the data file's lock.
        window.reset();
        window = std::make_unique<app::TfrmMain>(context);
        window->FormCreate();
        window->CreateDialogs();
        return *window;
    }

    void addCards(std::initializer_list<CardData> cards)
    {
        store::TqelMemTable &table = window->qelCards;
        table.SetAutoIncMinValue(1);
        for (const CardData &card : cards) {
            table.Append();
            table.FieldByName("NAME").SetAsString(card.name);
            table.FieldByName("MAILING_ADDRESS").SetAsString(crlf(card.address));
            table.FieldByName("TEXT").SetAsString(crlf(card.notes));
            table.FieldByName("DATE_CREATED").SetAsDateTime(39983.5);
            table.Post();
        }
        window->UpdateCommandStates();
    }

    void search(const QString &text)
    {
        window->pnlSearch->comboSearch->setCurrentText(QStringLiteral("Card Names"));
        window->pnlSearch->edtSearch->setText(text);
    }

    std::string currentName() { return window->qelCards.FieldByName("NAME").AsString(); }

    static std::string crlf(const char *text)
    {
        std::string out;
        for (const char *p = text; *p; ++p) {
            if (*p == '\n') {
                out += '\r';
            }
            out += *p;
        }
        return out;
    }

    QTemporaryDir dir;
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<app::TfrmMain> window;
};

}  // namespace tessary::print::testing
