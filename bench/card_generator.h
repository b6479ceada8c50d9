// The synthetic card file of the benchmarks: a seeded generator of cards that look like a real
// card file (unique "Surname, Given" names, three-line mailing addresses, notes from empty to
// 20 KB with a median near 300 bytes, about 5 % of cards with non-ASCII letters, creation dates
// over twenty years), and the writers that put the same cards into a card file, an SQL script
// for the database comparison and a plain text file of the notes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessary::store {
class TqelMemTable;
}

namespace tessary::bench {

struct GeneratedCard
{
    std::string name;     // UTF-8, 10 to 40 characters, unique within one run
    std::string address;  // three lines joined by CR LF
    std::string notes;    // CR LF line breaks; may be empty
    double created = 0;   // days since 30 December 1899, whole seconds
};

inline constexpr std::uint64_t kDefaultSeed = 20091517;

// The same seed and count always give the same cards, in the same order.
std::vector<GeneratedCard> GenerateCards(std::size_t count, std::uint64_t seed = kDefaultSeed);

// Opens `table` with the card fields and appends every card through Append and Post, numbered
// from 1 as the New command numbers them.
void FillTable(store::TqelMemTable &table, const std::vector<GeneratedCard> &cards);

// Writes `folder`/mydata.data through the engine and the stream writer.
void WriteCardFile(const std::string &folder, const std::vector<GeneratedCard> &cards);
// Writes `folder`/cards.sql: one table "cards" (id, name, mailing_address, notes, date_created)
// holding the same cards; empty memos are NULL as the card table keeps them.
void WriteSqlScript(const std::string &folder, const std::vector<GeneratedCard> &cards);
// Writes `folder`/notes.txt: every card's notes, each followed by one line feed.
void WriteNotesText(const std::string &folder, const std::vector<GeneratedCard> &cards);

// What a search benchmark types: a part of a name and a word of the notes, both found in some
// cards and not in most.
inline constexpr const char *kNameSearchText = "ann";
inline constexpr const char *kNotesSearchText = "garden";

}  // namespace tessary::bench
