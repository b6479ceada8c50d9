/*
 * Lets a loader build records one at a time while it holds the table's lock, from construction
 * until destruction. Begin makes a record, in the table's pool when it is kept and on the heap
 * otherwise, and points the table's record override at it so that field objects read and write it.
 * The setters fill its values by field index. End clears the override, hands kept records to the
 * table and drops the rest, so the calls for each record go Begin, then setters, then End.
 */
#include "store/record_sink.h"

#include "store/memtable.h"

namespace tessary::store {

TqelRecordSink::TqelRecordSink(TqelCustomMemTable &table)
    : m_table(table)
    , m_lock(table.Common().Lock())
{}

TqelRecordSink::~TqelRecordSink()
{
    m_table.SetRecordOverride(nullptr);
}

void TqelRecordSink::Begin(std::uint8_t status, bool kept)
{
    // Clearing the override first matters because the assignment below frees a record that was
    // begun and not ended, and the override would still point at it.
    m_table.SetRecordOverride(nullptr);
    // Kept records are made in the table's pool, one after another; older versions on the heap.
    m_record = kept ? m_table.NewLoadedRecord() : m_table.NewFreshRecord();
    m_record->UpdateStatus = status;
    m_kept = kept;
    m_table.SetRecordOverride(m_record.get());
}

void TqelRecordSink::SetNull(std::size_t index)
{
    m_record->Values[index].SetNull();
}

void TqelRecordSink::SetInteger(std::size_t index, std::int32_t value)
{
    m_record->Values[index].SetInteger(value);
}

void TqelRecordSink::SetMSecs(std::size_t index, double msecs)
{
    m_record->Values[index].SetMSecs(msecs);
}

void TqelRecordSink::BorrowText(std::size_t index, std::string_view bytes)
{
    m_record->Values[index].BorrowText(bytes);
}

void TqelRecordSink::CopyText(std::size_t index, std::string_view bytes)
{
    // The copy lives in the table's text blocks, so the value borrows it rather than owning it.
    m_record->Values[index].BorrowText(m_table.Common().TextBlocks().Copy(bytes));
}

void TqelRecordSink::End()
{
    m_table.SetRecordOverride(nullptr);
    if (m_kept) {
        // AddLoadedRecord takes the kept record; for an older version the reset below frees it
        // instead.
        m_table.AddLoadedRecord(std::move(m_record));
    }
    m_record.reset();
}

void TqelRecordSink::KeepBlock(std::shared_ptr<TqelByteBlock> block)
{
    m_table.Common().TextBlocks().Keep(std::move(block));
}

void TqelRecordSink::ReleaseBlock(const char *data)
{
    m_table.Common().TextBlocks().Release(data);
}

void TqelRecordSink::Reserve(std::size_t count)
{
    m_table.Common().ReserveSlots(count);
}

}  // namespace tessary::store
