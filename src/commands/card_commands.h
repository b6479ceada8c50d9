// New, Rename and Delete: the commands that create, rename and remove cards.
#pragma once

#include "commands/card_dialogs.h"
#include "commands/dialog_runner.h"
#include "commands/search_panel.h"
#include "store/memtable.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace tessary::commands {

// What the commands need from the main window.
struct CardCommandsHost
{
    store::TqelMemTable &table;
    DialogRunner &dialogs;
    QWidget *window = nullptr;
    TSearchPanel &search;
    std::function<void()> UpdateCommandStates;
    std::function<double()> clock;  // now, as days since 30 December 1899
    std::function<void()> focusMailingAddress;
    // A completed deletion counts as an unsaved change, so closing asks to save.
    std::function<void()> CardDeleted;
};

class TCardCommands
{
public:
    explicit TCardCommands(CardCommandsHost host);

    // The dialogs are created once at start-up, after the main window; until then the
    // commands that need them do nothing.
    void SetDialogs(TfrmName *name, TfrmConfirm *confirm);

    void btnNewClick();
    void btnRenameClick();
    void btnDeleteClick();

    // True when a card with exactly this name exists; the current card stays current.
    bool CardNameExists(const QString &name);
    // Makes the card with this number current; nothing when there is none.
    void GoToCard(std::int32_t id);

    // The name the Name dialog accepts without a lookup.
    QString OriginalName;

private:
    bool ValidateName(const QString &trimmed);
    void info(const QString &text);

    CardCommandsHost m_host;
    TfrmName *m_name = nullptr;
    TfrmConfirm *m_confirm = nullptr;
};

}  // namespace tessary::commands
