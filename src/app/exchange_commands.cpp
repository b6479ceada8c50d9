/*
 * Runs Import and Export against the card table. ImportClick settles the format from the
 * extension, the chosen filter or the file's first bytes, then calls ImportFile. ImportFile reads
 * all contacts through a format reader in slices, then adds them in slices through CardImporter.
 * The progress bar runs from 0 to 2000: the first half covers reading and the second covers
 * adding. A cancel while reading adds nothing; a cancel while adding takes back the cards already
 * appended and restores the unsaved-changes mark. Export hands the text from ExportCards to
 * WriteFileReplacing.
 */
#include "app/exchange_commands.h"

#include "file/file_utils.h"
#include "file/replace_file.h"
#include "file/stream.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace tessary::app {

namespace {

using exchange::Format;

constexpr std::size_t kSlice = 500;  // cards read or added between two looks at the progress
constexpr int kSteps = 1000;         // of each half of the progress: reading, then adding

// A file that names no format by its extension is taken as vCard when it begins like one.
Format SniffFormat(const std::string &path)
{
    // Only the first 256 bytes are read, and gcount trims the buffer for a shorter file. An empty
    // or unopenable file yields no bytes and so counts as CSV.
    std::ifstream in(path, std::ios::binary);
    std::string start(256, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(in.gcount()));
    std::string upper;
    // Keeps only letters and colons, uppercased, so spacing and case do not matter: "begin: vcard"
    // becomes BEGIN:VCARD.
    for (char c : start) {
        if (std::isalpha(static_cast<unsigned char>(c)) || c == ':') {
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return upper.find("BEGIN:VCARD") != std::string::npos ? Format::VCard : Format::Csv;
}

// Holds the views' notifications back while many cards are added or taken back.
class QuietTable
{
public:
    // Controls stay disabled for the object's lifetime and are enabled again on every exit from
    // addSlices, including the cancel return and an exception.
    explicit QuietTable(store::TqelMemTable &table)
        : m_table(table)
    {
        m_table.DisableControls();
    }

    ~QuietTable() { m_table.EnableControls(); }

private:
    store::TqelMemTable &m_table;
};

QString Lines(const QString &heading, const QStringList &lines)
{
    constexpr int kShown = 10;
    QString text = QStringLiteral("\n\n") + heading;
    // At most ten lines are listed, then a count of the rest: 13 lines give ten lines plus "...
    // and 3 more".
    for (int i = 0; i < lines.size() && i < kShown; ++i) {
        text += QStringLiteral("\n") + lines[i];
    }
    if (lines.size() > kShown) {
        text += QStringLiteral("\n... and %1 more").arg(lines.size() - kShown);
    }
    return text;
}

}  // namespace

const char *const TExchangeCommands::kVCardFilter = "vCard files (*.vcf *.vcard)";
const char *const TExchangeCommands::kCsvFilter = "CSV files (*.csv *.txt)";

QString ImportReport(const exchange::ImportSummary &summary, Format format)
{
    const auto added = static_cast<int>(summary.added.size());
    QString text = added == 0   ? QStringLiteral("No cards were added.")
                   : added == 1 ? QStringLiteral("1 card was added.")
                                : QStringLiteral("%1 cards were added.").arg(added);
    // Each renamed card appears as its old name, an arrow, and its new name.
    if (!summary.namesChanged.empty()) {
        QStringList lines;
        for (const exchange::NameChange &c : summary.namesChanged) {
            lines << QString::fromUtf8(c.from) + QStringLiteral(" \u2192 ") +
                         QString::fromUtf8(c.to);
        }
        text += Lines(QStringLiteral("These names were changed, as they were taken or too long:"),
                      lines);
    }
    if (!summary.problems.empty()) {
        QStringList lines;
        for (const exchange::ReadProblem &p : summary.problems) {
            // Each unreadable entry is described in terms of the format it was read as.
            lines << QString::fromUtf8(p.describe(format));
        }
        text += Lines(QStringLiteral("These could not be read and were left out:"), lines);
    }
    return text;
}

TExchangeCommands::TExchangeCommands(ExchangeHost host)
    : m_host(std::move(host))
{}

void TExchangeCommands::ImportClick()
{
    const QString filters = QString::fromLatin1(kVCardFilter) + QStringLiteral(";;") +
                            QString::fromLatin1(kCsvFilter) + QStringLiteral(";;All files (*)");
    QString filter = QString::fromLatin1(kVCardFilter);
    // The vCard filter is preselected; filter is read after the call as the one the user ended on.
    const QString chosen = m_host.dialogs.fileName(m_host.window, commands::FileDialogKind::Open,
                                                   QStringLiteral("Import"), filters, &filter);
    if (chosen.isEmpty()) {
        return;
    }
    const std::string path = chosen.toStdString();
    Format format = Format::VCard;
    // A format named by the extension wins. Otherwise the CSV filter means CSV and the vCard
    // filter keeps vCard; only under "All files" are the first bytes sniffed.
    if (const auto named = exchange::FormatOfFileName(path)) {
        format = *named;
    } else if (filter == QLatin1String(kCsvFilter)) {
        format = Format::Csv;
    } else if (filter != QLatin1String(kVCardFilter)) {
        format = SniffFormat(path);
    }
    const ImportOutcome outcome = ImportFile(path, format);
    // A cancelled import shows no report.
    if (!outcome.cancelled) {
        m_host.dialogs.message(m_host.window, commands::MessageKind::Information,
                               ImportReport(outcome.summary, format));
    }
}

ImportOutcome TExchangeCommands::ImportFile(const std::string &path, Format format)
{
    // Read before the search is cleared, so an error raised while reading leaves the search as it
    // was.
    std::string bytes = file::ReadWholeFile(path);
    m_host.search.ClearSearch();  // every card shows, so every name is compared
    m_host.UpdateCommandStates();
    ImportOutcome outcome;
    const auto progress =
        m_host.dialogs.progress(m_host.window, QStringLiteral("Importing cards..."), 2 * kSteps);
    const auto reader = exchange::MakeReader(format, std::move(bytes));
    // total is at least 1, so an empty file cannot divide by zero. The reading half maps position
    // over total onto 0 to 1000: position 250 of a total of 1000 gives 250.
    const double total = static_cast<double>(std::max<std::size_t>(reader->total(), 1));
    exchange::ReadResult read;
    bool more = true;
    while (more) {
        more = reader->readSome(kSlice, read);
        // A cancel while reading returns before any card is added, so nothing has to be taken
        // back.
        if (!progress->setProgress(static_cast<int>(kSteps * (reader->position() / total)))) {
            outcome.cancelled = true;
            return outcome;
        }
    }
    // read gathered contacts and problems across all slices. The problems go into the report, and
    // the contacts are added next.
    outcome.summary.problems = std::move(read.problems);
    outcome.cancelled = !addSlices(read.contacts, outcome.summary, *progress);
    m_host.UpdateCommandStates();
    if (outcome.cancelled) {
        // The summary is emptied, so no caller sees cards that were taken back.
        outcome.summary = {};
        return outcome;
    }
    if (!outcome.summary.added.empty()) {
        // The first card added becomes current, looked up by its value in the ID field.
        m_host.table.Locate("ID", outcome.summary.added.front(), 0);
        if (AfterImport) {
            AfterImport(outcome.summary);
        }
    }
    return outcome;
}

// Adds the contacts a slice at a time; false when the user cancelled, and then nothing was
// added and the unsaved-changes mark is as it was.
bool TExchangeCommands::addSlices(const std::vector<exchange::Contact> &contacts,
                                  exchange::ImportSummary &summary,
                                  commands::ProgressReport &progress)
{
    // Read before any card is added, so a cancel can put the mark back as it was.
    const bool wasChanged = m_host.dataChanged();
    QuietTable quiet(m_host.table);
    exchange::CardImporter importer(m_host.table, m_host.clock());
    const std::span<const exchange::Contact> all(contacts);
    // 1200 contacts are added as 500, 500 and 200, moving the bar to 1416, 1833 and 2000.
    for (std::size_t start = 0; start < all.size(); start += kSlice) {
        const std::size_t count = std::min(kSlice, all.size() - start);
        importer.add(all.subspan(start, count), summary);
        const double done = static_cast<double>(start + count) / static_cast<double>(all.size());
        if (!progress.setProgress(kSteps + static_cast<int>(kSteps * done))) {
            // summary.added counts every card added so far, and takeBack removes that many from
            // the end of the table.
            takeBack(summary.added.size());
            m_host.setDataChanged(wasChanged);
            return false;
        }
    }
    // Sets the bar to its end even when there were no contacts and the loop never ran.
    progress.setProgress(2 * kSteps);
    return true;
}

// Deletes the last `count` cards, which an import has just appended.
void TExchangeCommands::takeBack(std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        // Each pass deletes the current last card, so count passes remove the count most recently
        // appended cards.
        m_host.table.Last();
        m_host.table.Delete();
    }
}

void TExchangeCommands::ExportClick()
{
    const QString vcard = QString::fromLatin1(kVCardFilter);
    const QString csv = QString::fromLatin1(kCsvFilter);
    QString filter = vcard;
    const QString chosen = m_host.dialogs.fileName(m_host.window, commands::FileDialogKind::Save,
                                                   QStringLiteral("Export"),
                                                   vcard + QStringLiteral(";;") + csv, &filter);
    if (chosen.isEmpty()) {
        return;
    }
    // The name is taken as chosen: the dialog asked before replacing that file, not another.
    const std::string path = chosen.toStdString();
    const Format format =
        exchange::FormatOfFileName(path).value_or(filter == csv ? Format::Csv : Format::VCard);
    const int count = ExportFile(path, format);
    m_host.dialogs.message(m_host.window, commands::MessageKind::Information,
                           count == 1 ? QStringLiteral("1 card was exported.")
                                      : QStringLiteral("%1 cards were exported.").arg(count));
}

int TExchangeCommands::ExportFile(const std::string &path,
                                  Format format,
                                  exchange::VCardVersion version)
{
    // The whole text is built before the file is touched, then written as a single buffer.
    const std::string text = exchange::ExportCards(m_host.table, format, version);
    file::WriteFileReplacing(path, [&text](file::TFileStream &stream) {
        stream.WriteBuffer(text.data(), text.size());
    });
    // The count returned is the table's record count, taken after the write.
    return m_host.table.RecordCount();
}

}  // namespace tessary::app
