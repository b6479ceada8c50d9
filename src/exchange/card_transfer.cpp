#include "exchange/card_transfer.h"

#include "exchange/csv_format.h"
#include "exchange/text_input.h"
#include "exchange/vcard_reader.h"

#include <algorithm>
#include <cctype>

namespace tessary::exchange {

namespace {

// Holds the views' notifications back while many cards pass, and brings back the card that was
// current.
class QuietWalk
{
public:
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
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) {
        return std::nullopt;
    }
    std::string ext(path.substr(dot + 1));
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
    std::string out;
    if (format == Format::Csv) {
        out = CsvHeader();
    }
    const store::TField &name = table.FieldByName("NAME");
    const store::TField &address = table.FieldByName("MAILING_ADDRESS");
    const store::TField &notes = table.FieldByName("TEXT");
    const store::TField &created = table.FieldByName("DATE_CREATED");
    const store::TBookmark current = table.GetBookmark();
    {
        QuietWalk quiet(table);
        CardValues card;
        for (table.First(); !table.Eof(); table.Next()) {
            card.name = name.TextView();
            card.mailingAddress = address.TextView();
            card.notes = notes.TextView();
            card.dateCreated = created.IsNull() ? 0 : created.AsDateTime();
            if (format == Format::Csv) {
                AppendCsvRow(card, out);
            } else {
                AppendVCard(card, version, out);
            }
        }
        if (table.BookmarkValid(current)) {
            table.GotoBookmark(current);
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
    QuietWalk quiet(m_table);
    for (m_table.First(); !m_table.Eof(); m_table.Next()) {
        m_names.reserve(name.TextView());
    }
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
    for (const Contact &contact : contacts) {
        CardValues card = ContactToCard(contact, m_now);
        bool shortened = false;
        const std::string given = m_names.assign(card.name, shortened);
        if (shortened) {
            const std::string whole = CleanName(card.name);
            card.notes = card.notes.empty() ? whole : whole + "\r\n" + card.notes;
        }
        if (given != card.name) {
            summary.namesChanged.push_back(NameChange{card.name, given});
        }
        m_table.Append();
        name.SetAsString(given);
        if (!card.mailingAddress.empty()) {
            address.SetAsString(card.mailingAddress);
        }
        if (!card.notes.empty()) {
            notes.SetAsString(card.notes);
        }
        created.SetAsDateTime(card.dateCreated);
        m_table.Post();
        summary.added.push_back(id.AsInteger());
    }
}

ImportSummary ImportCards(store::TqelMemTable &table, Format format, std::string bytes, double now)
{
    ReadResult read = ReadAll(format, std::move(bytes));
    ImportSummary summary;
    summary.problems = std::move(read.problems);
    CardImporter importer(table, now);
    importer.add(read.contacts, summary);
    return summary;
}

std::unique_ptr<ContactReader> MakeReader(Format format, std::string bytes)
{
    if (format == Format::Csv) {
        return std::make_unique<CsvReader>(std::move(bytes));
    }
    return std::make_unique<VCardReader>(WithoutByteOrderMark(std::move(bytes)));
}

ReadResult ReadAll(Format format, std::string bytes)
{
    ReadResult result;
    const auto reader = MakeReader(format, std::move(bytes));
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
