// Import... and Export... of the application menu: cards in from vCard and CSV files, and the
// cards of the list out to one.
#pragma once

#include "exchange/card_transfer.h"

#include "commands/dialog_runner.h"
#include "commands/search_panel.h"
#include "store/memtable.h"

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace tessary::app {

// What Import and Export need from the main window.
struct ExchangeHost
{
    store::TqelMemTable &table;
    commands::DialogRunner &dialogs;
    QWidget *window = nullptr;
    commands::TSearchPanel &search;
    std::function<void()> UpdateCommandStates;
    std::function<double()> clock;  // now, as days since 30 December 1899
    // The unsaved-changes mark, read before an import and put back when it is cancelled.
    std::function<bool()> dataChanged;
    std::function<void(bool)> setDataChanged;
};

struct ImportOutcome
{
    bool cancelled = false;  // nothing was added
    exchange::ImportSummary summary;
};

class TExchangeCommands
{
public:
    explicit TExchangeCommands(ExchangeHost host);

    // Asks for a file and imports it, then tells what was added.
    void ImportClick();
    // Asks for a file and writes the cards of the list to it.
    void ExportClick();

    // Adds the cards of the file at `path` as unsaved changes: the search is cleared first so
    // that every card shows, the first card added becomes current. A long import shows its
    // progress; when the user cancels, nothing is added and the unsaved-changes mark is as it
    // was. Returns the numbers of the cards added (in summary.added), for one undo step.
    ImportOutcome ImportFile(const std::string &path, exchange::Format format);
    // Writes the cards of the list (all cards, or those matching the search) to `path`, whole
    // or not at all. Returns how many cards were written.
    int ExportFile(const std::string &path,
                   exchange::Format format,
                   exchange::VCardVersion version = exchange::VCardVersion::V30);

    // Called after every import that added cards, with what it added.
    std::function<void(const exchange::ImportSummary &)> AfterImport;

    // The texts of the file dialogs' filters.
    static const char *const kVCardFilter;
    static const char *const kCsvFilter;

private:
    bool addSlices(const std::vector<exchange::Contact> &contacts,
                   exchange::ImportSummary &summary,
                   commands::ProgressReport &progress);
    void takeBack(std::size_t count);
    void report(const exchange::ImportSummary &summary);

    ExchangeHost m_host;
};

// The text Import shows when it is done: how many cards were added, the names that changed,
// the cards that could not be read.
QString ImportReport(const exchange::ImportSummary &summary, exchange::Format format);

}  // namespace tessary::app
