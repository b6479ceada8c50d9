/*
 * Creates two objects through the host's factory and prints address labels with them. ConnectDymo
 * must run first: PrintAddressLabel fails while either object is missing. The host supplies the
 * table, the text to print, the confirmation, the jump back to a card and the switch that enables
 * the commands. Both button handlers go through PrintAddressLabel.
 */
#include "print/dymo_commands.h"

namespace tessary::print {

using namespace Dymo_TLB;

TDymoCommands::TDymoCommands(DymoCommandsHost host)
    : m_host(std::move(host))
{}

TDymoCommands::~TDymoCommands()
{
    DymoLabels.reset();
    DymoAddIn.reset();
}

void TDymoCommands::ConnectDymo()
{
    try {
        if (!m_host.software) {
            // Throwing here sends a missing factory down the same disabling path as a failed
            // creation.
            OleCheck(CO_E_CLASSSTRING);
        }
        DymoAddIn = CreateComObject<IDymoAddIn>(
            *m_host.software, QString::fromLatin1(kProgID_DymoAddIn), IID_IDymoAddIn);
        DymoLabels = CreateComObject<IDymoLabels>(
            *m_host.software, QString::fromLatin1(kProgID_DymoLabels), IID_IDymoLabels);
        m_host.SetLabelCommandsEnabled(true);
    } catch (const std::exception &) {
        // Without the label software the two commands are simply unavailable.
        m_host.SetLabelCommandsEnabled(false);
    }
}

void TDymoCommands::PrintAddressLabel(const QString &text)
{
    if (!DymoAddIn || !DymoLabels) {
        OleCheck(E_NOINTERFACE);  // commands stay disabled then; a caller that ignores it fails
    }
    WordBool result = kFalse;  // never looked at: the status alone decides
    OleCheck(DymoLabels->SetObjectText(QString::fromLatin1(kAddressObjectName), text, result),
             DymoLabels.get());
    OleCheck(DymoAddIn->PrintLabel(1, kTrue, result), DymoAddIn.get());
}

void TDymoCommands::btnDymoPrintClick()
{
    // An empty table prints nothing and shows no question.
    if (m_host.table.RecordCount() <= 0) {
        return;
    }
    PrintAddressLabel(m_host.mailingAddressText());
}

void TDymoCommands::btnDymoPrint_AllClick()
{
    store::TqelMemTable &table = m_host.table;
    const int count = table.RecordCount();
    if (count <= 0) {
        return;
    }
    if (!m_host.confirm(
            QStringLiteral("Are you sure you want to print %1 cards to Dymo?").arg(count))) {
        return;
    }
    // The ID is kept before First() moves the cursor, so the run can return to that card.
    const std::int32_t id = table.FieldByName("ID").AsInteger();
    table.First();
    while (!table.Eof()) {
        PrintAddressLabel(m_host.mailingAddressText());
        table.Next();
    }
    // Reached only when every label printed.
    m_host.GoToCard(id);
}

}  // namespace tessary::print
