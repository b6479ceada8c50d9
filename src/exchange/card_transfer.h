// Cards between the card table and the exchange formats: export of the cards in view, import
// of contacts as new cards under the card rules.
#pragma once

#include "exchange/card_names.h"
#include "exchange/contact_reader.h"
#include "exchange/vcard_writer.h"

#include "store/memtable.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::exchange {

// The format a file name's extension names: ".vcf" and ".vcard" vCard, ".csv" and ".txt" CSV
// (letter case aside); nothing for any other.
std::optional<Format> FormatOfFileName(std::string_view path);

// The cards of the table's current view (all cards, or those the filter lets through), in row
// order, as a whole file of the format. A pending edit is posted first; the current card stays
// current.
std::string ExportCards(store::TqelMemTable &table,
                        Format format,
                        VCardVersion version = VCardVersion::V30);

struct NameChange
{
    std::string from;  // the name as the file had it
    std::string to;    // the name the card got
};

struct ImportSummary
{
    std::vector<std::int32_t> added;  // the card numbers (ID) of the cards added, in order
    std::vector<NameChange> namesChanged;
    std::vector<ReadProblem> problems;  // entries that could not be read
};

// Adds contacts to a card table as new cards, each posted as the New command posts one.
class CardImporter
{
public:
    // Takes the names of the table's cards. The table must be open and show all its cards (no
    // filter in force): names are compared with every card.
    CardImporter(store::TqelMemTable &table, double now);

    // Adds each contact as a card and records it in `summary`; the last card added is current.
    // A name that had to change is in summary.namesChanged; a name longer than the field also
    // opens the card's notes whole.
    void add(std::span<const Contact> contacts, ImportSummary &summary);
    // The same cards all at once, as a load adds cards: no events for each card, the views told
    // once at the end. For a table whose handlers need not see each card (no Undo history).
    void addAtOnce(std::span<const Contact> contacts, ImportSummary &summary);

private:
    std::string nameFor(CardValues &card, ImportSummary &summary);

    store::TqelMemTable &m_table;
    double m_now;
    CardNamer m_names;
    CardValues m_card;  // the card being added; its texts keep their room
};

// Reads the whole file's bytes and adds every contact at once: the import without progress.
ImportSummary ImportCards(store::TqelMemTable &table, Format format, std::string bytes, double now);

}  // namespace tessary::exchange
