// What a stream format does to a table that the table's users never do: switch loading mode,
// address a record in place of the current one, replace the fields by those a file defines, and
// end a load. The table leaves these out of its
// public face; the formats (and the command line's JSON reader) reach them here. Records are
// handed in through store::TqelRecordSink and walked as pointers only: how a record is laid out
// stays inside store/.
#pragma once

#include "store/fields.h"

#include <vector>

namespace tessary::store {
class TqelCustomMemTable;
struct TqelRecord;
}  // namespace tessary::store

namespace tessary::file {

class TqelTableServices
{
public:
    explicit TqelTableServices(store::TqelCustomMemTable &table)
        : m_table(table)
    {}

    // Loading mode: temporary insert state, no read-only checks, no numbering, no row-order
    // maintenance, notifications held back. Switching off returns to browse.
    void SetLoadingMode(bool on);
    // Field reads and writes address `record` instead of the current record until it is
    // cleared with nullptr (a save walks the records so).
    void SetRecordOverride(store::TqelRecord *record);
    // counter := minimum - 1, before the records of a file raise it again.
    void ResetAutoIncCounter();
    // Closes the table, replaces its fields by the given ones and opens it again.
    void ReplaceTableDefinition(const std::vector<store::TFieldDescription> &fields);
    // Rebuilds the row order from the slot list, makes the first record current, refreshes.
    void AfterLoading();

private:
    store::TqelCustomMemTable &m_table;
};

}  // namespace tessary::file
