// Print Card and Print All Cards: address labels through the label software, for the current
// card or for every card in view.
#pragma once

#include "print/dymo_tlb.h"
#include "store/memtable.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace tessary::print {

// What the label commands need from the main window.
struct DymoCommandsHost
{
    store::TqelMemTable &table;
    // The label software; null means it is not installed.
    std::shared_ptr<Dymo_TLB::IOleObjectFactory> software;
    // The text the mailing-address editor shows, with LF line breaks.
    std::function<QString()> mailingAddressText;
    // Asks the question in the confirmation dialog; true when it closes with OK.
    std::function<bool(const QString &question)> confirm;
    std::function<void(std::int32_t id)> GoToCard;
    std::function<void(bool enabled)> SetLabelCommandsEnabled;
};

class TDymoCommands
{
public:
    explicit TDymoCommands(DymoCommandsHost host);
    // Releases the labels object first, then the add-in object.
    ~TDymoCommands();

    // Creates the two objects and enables both commands; when anything fails, disables them
    // and says nothing. An object obtained before the failure is kept.
    void ConnectDymo();
    // Sets the text of the label's "Address" object, then prints one copy with the printer
    // dialog. Throws Dymo_TLB::EOleSysError at the first failed status; the print is not
    // attempted after a failed set.
    void PrintAddressLabel(const QString &text);

    // The current card's label, from the text the mailing-address editor shows.
    void btnDymoPrintClick();
    // After the confirmation, one label per visible card in the table's order, then back to the
    // card that was current. A failure ends the run at its card, which stays current.
    void btnDymoPrint_AllClick();

    std::shared_ptr<Dymo_TLB::IDymoAddIn> DymoAddIn;
    std::shared_ptr<Dymo_TLB::IDymoLabels> DymoLabels;

private:
    DymoCommandsHost m_host;
};

}  // namespace tessary::print
