// The way a loader hands the records it reads to a table, value by value, without knowing how a
// record is laid out: the stream format's reader and the JSON reader of the command line use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

namespace tessary::store {

class TqelCustomMemTable;
class TqelByteBlock;
struct TqelRecord;

class TqelRecordSink
{
public:
    // The table must be open and in loading mode (file::TqelTableServices) for as long as the sink
    // lives; the sink holds the table's lock all that time.
    explicit TqelRecordSink(TqelCustomMemTable &table);
    // A record begun and not ended is dropped; field objects address the current record again.
    ~TqelRecordSink();
    TqelRecordSink(const TqelRecordSink &) = delete;
    TqelRecordSink &operator=(const TqelRecordSink &) = delete;

    // Begins a record with every value null and the given update status. After this call the
    // table's field objects read and write this record. `kept` false: an older version that
    // End drops.
    void Begin(std::uint8_t status, bool kept = true);
    // Value `index` (a field index) of the record begun. A value not set stays null.
    void SetNull(std::size_t index);
    void SetInteger(std::size_t index, std::int32_t value);
    void SetMSecs(std::size_t index, double msecs);
    // Points at `bytes`, which lie in a block given to KeepBlock.
    void BorrowText(std::size_t index, std::string_view bytes);
    // A copy of `bytes` in the table's text blocks, beside the texts copied before it.
    void CopyText(std::size_t index, std::string_view bytes);
    // Stores a kept record as the next loaded one (the next slot and unique number; the
    // auto-increment counter rises to its ID), or drops an older version.
    void End();

    // The table keeps `block` until it lets all its records go.
    void KeepBlock(std::shared_ptr<TqelByteBlock> block);
    // Lets a kept block go again; no text may point into it.
    void ReleaseBlock(const char *data);
    // Room for about `count` more records.
    void Reserve(std::size_t count);

private:
    TqelCustomMemTable &m_table;
    std::unique_lock<std::recursive_mutex> m_lock;
    std::unique_ptr<TqelRecord> m_record;
    bool m_kept = true;
};

}  // namespace tessary::store
