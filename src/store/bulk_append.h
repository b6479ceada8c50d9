// Many new records added at the end of a table at once: each is stored as Append and Post would
// store it (the auto-increment number, a free slot, the next unique number, the end of the row
// order), with its texts copied beside one another as a load copies them, and without the events
// of each record. The views hear of the change once, when the appender ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

namespace tessary::store {

class TqelCustomMemTable;
struct TqelRecord;

class TqelBulkAppend
{
public:
    // Ends a pending edit first (CheckBrowseMode). Holds the table's lock while it lives.
    explicit TqelBulkAppend(TqelCustomMemTable &table);
    // The last record added becomes current (else the current record stays), and the views
    // are told once. A record begun and not ended is not stored.
    ~TqelBulkAppend();
    TqelBulkAppend(const TqelBulkAppend &) = delete;
    TqelBulkAppend &operator=(const TqelBulkAppend &) = delete;

    // Room for about `count` more records.
    void Reserve(std::size_t count);

    // Begins a record with every value null except the auto-increment field, which gets the
    // number Append would give it; returns that number (0 without such a field).
    std::int32_t Begin();
    // Values of the record begun, by field index. A text is kept as a field write keeps it (a
    // string up to a zero byte and within the field's size, an empty memo null) and copied.
    void SetText(std::size_t index, std::string_view text);
    void SetMSecs(std::size_t index, double msecs);
    // Stores the record begun. Throws EDatabaseError "Field '<label>' must have a value" for a
    // required field left null and EMemTableFatalError when the unique numbers run out; the
    // record is then dropped and the records stored before it stay.
    void End();

    std::size_t Added() const { return m_added; }

private:
    TqelCustomMemTable &m_table;
    std::unique_lock<std::recursive_mutex> m_lock;
    std::unique_ptr<TqelRecord> m_record;  // the record begun; made once, cleared for each
    std::size_t m_added = 0;
};

}  // namespace tessary::store
