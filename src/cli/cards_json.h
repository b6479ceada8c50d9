// The JSON form of a card file used by tessary_cards: a loaded table as JSON, and a table built
// from JSON. JSON stays out of the core libraries; this is its only user.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>

namespace tessary::store {
class TqelCustomMemTable;
}

namespace tessary::file {
class TqelCustomBinaryStreamFormat;
}

namespace tessary::cli {

// A JSON document that cannot become a card table; the message says where and why.
class EJsonError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Writes {"version": V, "fields": [...], "indexes": [...], "records": [...]} on one line to `out`:
// the table's fields, the format's index definitions and every record in row order with its
// status. The text goes out piece by piece as the records are walked, so its memory stays small
// whatever the table's length. Moves the cursor.
void DumpJson(store::TqelCustomMemTable &table,
              const file::TqelCustomBinaryStreamFormat &format,
              std::ostream &out);

// The current record's values as a JSON array, one value per field in field order.
std::string ValuesJson(const store::TqelCustomMemTable &table);

// Replaces the table's definition with the document's fields, adds each record as a loaded
// record with its status, and puts the document's index definitions into the format. Throws
// EJsonError for malformed JSON, an unknown type or kind name, or a value that does not fit its
// field; the table's own errors (a type it cannot hold) pass through.
void TableFromJson(const std::string &text,
                   store::TqelCustomMemTable &table,
                   file::TqelCustomBinaryStreamFormat &format);

}  // namespace tessary::cli
