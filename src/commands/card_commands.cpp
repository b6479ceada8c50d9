/*
 * Carries out the New, Rename and Delete card commands against the main window's card table,
 * through the host callbacks and the two shared dialogs. SetDialogs must be called before the
 * commands can show anything; it also hooks the Name dialog's validation to ValidateName. New and
 * Rename fill the Name dialog, run it modally and write the accepted name into the table;
 * OriginalName tells the validation which name needs no duplicate check. Delete asks through the
 * confirmation dialog and reports a completed deletion to the host.
 */
#include "commands/card_commands.h"

#include <QLabel>
#include <QLineEdit>

namespace tessary::commands {

namespace {

constexpr int kResultOk = 1;

std::string utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

}  // namespace

TCardCommands::TCardCommands(CardCommandsHost host)
    : m_host(std::move(host))
{}

void TCardCommands::SetDialogs(TfrmName *name, TfrmConfirm *confirm)
{
    m_name = name;
    m_confirm = confirm;
    if (m_name) {
        // The dialog calls back on OK with the trimmed text; a false result keeps it open.
        m_name->Validate = [this](const QString &trimmed) {
            return ValidateName(trimmed);
        };
    }
}

void TCardCommands::info(const QString &text)
{
    m_host.dialogs.message(m_name, MessageKind::Information, text);
}

bool TCardCommands::ValidateName(const QString &trimmed)
{
    if (trimmed.isEmpty()) {
        info(QStringLiteral("You must type a Card Name."));
        return false;
    }
    // Renaming a card to its own name would otherwise find itself as a duplicate. For New,
    // OriginalName is empty, and an empty name has already been refused above.
    if (trimmed == OriginalName) {
        return true;
    }
    if (CardNameExists(trimmed)) {
        info(QStringLiteral(
            "A card with the name you specified already exists. Specify a different name."));
        return false;
    }
    return true;
}

bool TCardCommands::CardNameExists(const QString &name)
{
    store::TqelMemTable &table = m_host.table;
    // Locate by name moves the current record; the ID taken first lets the second Locate put the
    // same card back as current.
    const std::int32_t id = table.FieldByName("ID").AsInteger();
    const bool found = table.Locate("NAME", utf8(name), 0);
    table.Locate("ID", id, 0);
    return found;
}

void TCardCommands::GoToCard(std::int32_t id)
{
    m_host.table.Locate("ID", id, 0);
}

void TCardCommands::btnNewClick()
{
    store::TqelMemTable &table = m_host.table;
    // The search is cleared first so that the new card is not hidden by it.
    m_host.search.ClearSearch();
    m_host.UpdateCommandStates();
    if (!m_name) {
        return;
    }
    m_name->setName(QString());
    OriginalName.clear();
    if (m_host.dialogs.run(*m_name) != kResultOk) {
        return;
    }
    const std::string name = utf8(m_name->edtNew->text());
    // An unposted edit of the current card is posted before Append starts a new record.
    if (table.State() == store::dsEdit || table.State() == store::dsInsert) {
        table.Post();
    }
    table.SetAutoIncMinValue(1);
    table.Append();
    table.FieldByName("NAME").SetAsString(name);
    table.FieldByName("DATE_CREATED").SetAsDateTime(m_host.clock());
    table.Post();
    m_host.UpdateCommandStates();
    if (m_host.focusMailingAddress) {
        m_host.focusMailingAddress();
    }
}

void TCardCommands::btnRenameClick()
{
    store::TqelMemTable &table = m_host.table;
    if (table.RecordCount() < 1) {
        return;
    }
    // The ID is taken before clearing the search, since that may change which card is current;
    // GoToCard then brings the same card back.
    const std::int32_t id = table.FieldByName("ID").AsInteger();
    m_host.search.ClearSearch();
    m_host.UpdateCommandStates();
    GoToCard(id);
    if (!m_name) {
        return;
    }
    const QString current = QString::fromUtf8(table.FieldByName("NAME").AsString());
    m_name->setName(current);
    OriginalName = current;
    if (m_host.dialogs.run(*m_name) != kResultOk) {
        return;
    }
    const std::string name = utf8(m_name->edtNew->text());
    // The new name is set but not posted here; the record stays in edit until something posts or
    // cancels it.
    if (table.State() != store::dsEdit && table.State() != store::dsInsert) {
        table.Edit();
    }
    table.FieldByName("NAME").SetAsString(name);
    m_host.UpdateCommandStates();
}

void TCardCommands::btnDeleteClick()
{
    store::TqelMemTable &table = m_host.table;
    if (table.RecordCount() < 1 || !m_confirm) {
        return;
    }
    const QString name = QString::fromUtf8(table.FieldByName("NAME").AsString());
    m_confirm->setQuestion(QStringLiteral("Are you sure you want to delete '%1'?").arg(name));
    if (m_host.dialogs.run(*m_confirm) == kResultOk) {
        table.Delete();
        if (m_host.CardDeleted) {
            m_host.CardDeleted();
        }
    }
    // Runs whether or not the user confirmed.
    m_host.UpdateCommandStates();
}

}  // namespace tessary::commands
