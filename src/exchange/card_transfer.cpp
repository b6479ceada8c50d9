/*
 * Moves cards between the card table and the exchange formats. ExportCards reads the stored texts
 * of the records in view into one string, as CSV rows after a header or as vCards. Import goes
 * through CardImporter: its constructor reserves the name of every card in view, then add posts
 * each contact through Append and Post with the views' controls disabled, while addAtOnce writes
 * them through TqelBulkAppend. Both run nameFor first, so every name differs from the rest and a
 * cut name survives in the notes. ImportCards feeds addAtOnce with contacts read 1024 at a time.
 */
#include "exchange/card_transfer.h"

#include "exchange/csv_format.h"
#include "exchange/text_input.h"
#include "exchange/vcard_reader.h"

#include "store/bulk_append.h"
#include "store/datetime.h"

#include <algorithm>
#include <cctype>

namespace tessary::exchange {

namespace {

// Holds the views' notifications back while many cards pass.
class QuietWalk
{
public:
    // Controls are disabled on construction and enabled in the destructor, so an exception leaving
    // add still enables them again.
    explicit QuietWalk(store::TqelMemTable &table)
        : m_table(table)
    {
        m_table.DisableControls();
    }

    ~QuietWalk() { m_table.EnableControls(); }

private:
    store::TqelMemTable &m_table;
};

}  // namespace

std::optional<Format> FormatOfFileName(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    // A '/' after the last dot means the dot is in a directory name: "a.b/c" names no format.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) {
        return std::nullopt;
    }
    std::string ext(path.substr(dot + 1));
    // Lowered through unsigned char, so bytes over 127 are valid arguments to tolower; "X.VCF"
    // becomes "vcf".
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
        return static_cast<char>(std::tolower(c));
    });
    if (ext == "vcf" || ext == "vcard") {
        return Format::VCard;
    }
    if (ext == "csv" || ext == "txt") {
        return Format::Csv;
    }
    return std::nullopt;
}

std::string ExportCards(store::TqelMemTable &table, Format format, VCardVersion version)
{
    table.CheckBrowseMode();
    const store::TField &name = table.FieldByName("NAME");
    const store::TField &address = table.FieldByName("MAILING_ADDRESS");
    const store::TField &notes = table.FieldByName("TEXT");
    const store::TField &created = table.FieldByName("DATE_CREATED");
    // The records in view, in row order, copied; the cursor does not move.
    const std::vector<store::TqelRecord *> records = table.VisibleRecords();
    // Only address and notes are summed as the long texts. The reserve adds an eighth for escapes
    // and folds, 160 bytes a card for the name, date and framing, and 64 for the header: 1000
    // cards with 100000 text bytes reserve 272564.
    std::size_t bytes = 0;
    for (const store::TqelRecord *record : records) {
        bytes +=
            table.StoredText(*record, address).size() + table.StoredText(*record, notes).size();
    }
    std::string out;
    // Room for the whole file at once: escapes and folds add a little to the texts.
    out.reserve(bytes + bytes / 8 + records.size() * 160 + 64);
    if (format == Format::Csv) {
        out += CsvHeader();
    }
    CardView card;
    for (const store::TqelRecord *record : records) {
        card.name = table.StoredText(*record, name);
        card.mailingAddress = table.StoredText(*record, address);
        card.notes = table.StoredText(*record, notes);
        card.dateCreated = table.StoredDateTime(*record, created);
        if (format == Format::Csv) {
            AppendCsvRow(card, out);
        } else {
            AppendVCard(card, version, out);
        }
    }
    return out;
}

CardImporter::CardImporter(store::TqelMemTable &table, double now)
    : m_table(table)
    , m_now(now)
{
    m_table.CheckBrowseMode();
    const store::TField &name = m_table.FieldByName("NAME");
    const std::vector<store::TqelRecord *> &records = m_table.VisibleRecords();
    // Room for every name in view, so the set does not grow while they are taken.
    m_names.expect(records.size());
    for (const store::TqelRecord *record : records) {
        m_names.reserve(m_table.StoredText(*record, name));
    }
}

// The card's name under the card rules; a name longer than the field also opens the notes.
std::string CardImporter::nameFor(CardValues &card, ImportSummary &summary)
{
    bool shortened = false;
    std::string given = m_names.assign(card.name, shortened);
    if (shortened) {
        // The whole name goes to the front of the notes, followed by CRLF only when there were
        // notes already.
        const std::string whole = CleanName(card.name);
        card.notes.insert(0, card.notes.empty() ? whole : whole + "\r\n");
    }
    // Counts as a change even when only cleaning altered it, such as a trailing blank.
    if (given != card.name) {
        summary.namesChanged.push_back(NameChange{card.name, given});
    }
    return given;
}

void CardImporter::add(std::span<const Contact> contacts, ImportSummary &summary)
{
    store::TField &id = m_table.FieldByName("ID");
    store::TField &name = m_table.FieldByName("NAME");
    store::TField &address = m_table.FieldByName("MAILING_ADDRESS");
    store::TField &notes = m_table.FieldByName("TEXT");
    store::TField &created = m_table.FieldByName("DATE_CREATED");
    QuietWalk quiet(m_table);
    m_table.CheckBrowseMode();
    m_table.SetAutoIncMinValue(1);  // as New does: the first card ever is card 1
    CardValues card;
    for (const Contact &contact : contacts) {
        ContactToCard(contact, m_now, card);
        const std::string given = nameFor(card, summary);
        m_table.Append();
        name.SetAsString(given);
        // An empty address or notes text is not set, which leaves the field as Append left it.
        if (!card.mailingAddress.empty()) {
            address.SetAsString(card.mailingAddress);
        }
        if (!card.notes.empty()) {
            notes.SetAsString(card.notes);
        }
        created.SetAsDateTime(card.dateCreated);
        m_table.Post();
        // Read after Post, so it holds the card number the new record got.
        summary.added.push_back(id.AsInteger());
    }
}

void CardImporter::addAtOnce(std::span<const Contact> contacts, ImportSummary &summary)
{
    // Returns before CheckBrowseMode or any bulk append is made.
    if (contacts.empty()) {
        return;
    }
    // Field indexes are looked up once, not for every card.
    const auto index = [this](const char *field) {
        return static_cast<std::size_t>(m_table.FieldByName(field).Index());
    };
    const std::size_t name = index("NAME"), address = index("MAILING_ADDRESS"),
                      notes = index("TEXT"), created = index("DATE_CREATED");
    m_table.CheckBrowseMode();
    m_table.SetAutoIncMinValue(1);  // as New does: the first card ever is card 1
    store::TqelBulkAppend append(m_table);
    append.Reserve(contacts.size());
    for (const Contact &contact : contacts) {
        ContactToCard(contact, m_now, m_card);
        const std::string given = nameFor(m_card, summary);
        const std::int32_t number = append.Begin();
        append.SetText(name, given);
        // Unlike add, empty texts are passed as they are.
        append.SetText(address, m_card.mailingAddress);
        append.SetText(notes, m_card.notes);
        append.SetMSecs(created, store::DateTimeToMSecs(m_card.dateCreated));
        append.End();
        summary.added.push_back(number);
    }
}

ImportSummary ImportCards(store::TqelMemTable &table, Format format, std::string bytes, double now)
{
    ImportSummary summary;
    CardImporter importer(table, now);
    const auto reader = MakeReader(format, std::move(bytes));
    ReadResult read;
    bool more = true;
    // A slice at a time: the contacts of a slice are still in the cache when they are added.
    while (more) {
        more = reader->readSome(1024, read);
        // Runs before `more` is tested again, so the contacts of the final read are added too;
        // only contacts are cleared, so problems pile up in `read` across calls.
        importer.addAtOnce(read.contacts, summary);
        read.contacts.clear();
    }
    summary.problems = std::move(read.problems);
    return summary;
}

std::unique_ptr<ContactReader> MakeReader(Format format, std::string bytes)
{
    if (format == Format::Csv) {
        return std::make_unique<CsvReader>(std::move(bytes));
    }
    // Only the vCard bytes lose a byte-order mark here; CSV bytes go to the reader as given.
    return std::make_unique<VCardReader>(WithoutByteOrderMark(std::move(bytes)));
}

ReadResult ReadAll(Format format, std::string bytes)
{
    ReadResult result;
    const auto reader = MakeReader(format, std::move(bytes));
    // Each call adds to `result` until the reader reports nothing more.
    while (reader->readSome(4096, result)) {
    }
    return result;
}

std::string ReadProblem::describe(Format format) const
{
    if (entry == 0) {
        return "line " + std::to_string(line) + ": " + message;
    }
    return std::string(format == Format::Csv ? "row " : "card ") + std::to_string(entry) +
           " at line " + std::to_string(line) + ": " + message;
}

}  // namespace tessary::exchange
