/*
 * Appends records in bulk while holding the table's lock. Begin clears one reusable working record
 * and numbers it, SetText and SetMSecs fill it, and End checks required fields, raises the
 * auto-increment counter and stores a copy at the end of the row order. The destructor signals the
 * change once. Begin must come before any setter, since the setters write through the working
 * record.
 */
#include "store/bulk_append.h"

#include "store/errors.h"
#include "store/memtable.h"
#include "store/text.h"

#include <algorithm>

namespace tessary::store {

TqelBulkAppend::TqelBulkAppend(TqelCustomMemTable &table)
    : m_table(table)
{
    m_table.CheckBrowseMode();
    m_table.CheckActive();
    m_lock = std::unique_lock(m_table.Common().Lock());
}

TqelBulkAppend::~TqelBulkAppend()
{
    // With nothing added, no change is signalled and the lock is simply released by the member's
    // destructor.
    if (m_added == 0) {
        return;
    }
    m_table.ContentChanged();
    // The row count is read while the lock is still held; with 10 rows, ResyncAround gets index 9.
    const int rows = static_cast<int>(m_table.RowOrder().size());
    m_lock.unlock();
    m_table.ResyncAround(rows - 1);
}

void TqelBulkAppend::Reserve(std::size_t count)
{
    // Growth at least doubles, so that reserving slice after slice stays linear.
    TqelCommon &common = m_table.Common();
    const std::size_t slots = common.Slots().size();
    if (common.Slots().capacity() < slots + count) {
        common.ReserveSlots(std::max(count, slots));
    }
    auto &rows = m_table.Indexes().RowOrder().Records;
    if (rows.capacity() < rows.size() + count) {
        // With 100 rows and room for 105, reserving 10 more makes room for 200 rather than 110.
        rows.reserve(rows.size() + std::max(count, rows.size()));
    }
}

std::int32_t TqelBulkAppend::Begin()
{
    if (!m_record) {
        m_record = m_table.NewFreshRecord();
    }
    for (TqelFieldValue &value : m_record->Values) {
        value.SetNull();
    }
    const int autoInc = m_table.Common().AutoIncFieldIndex;
    if (autoInc < 0) {
        return 0;
    }
    // As Append numbers a new record; unsigned, so that the top of the range wraps.
    const auto id = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(m_table.Common().AutoIncCounter) + 1u);
    // Begin does not advance the counter (End does), so two Begins without an End give the same
    // number; a counter of 41 gives 42, and 2147483647 wraps to -2147483648.
    m_record->Values[static_cast<std::size_t>(autoInc)].SetInteger(id);
    return id;
}

void TqelBulkAppend::SetText(std::size_t index, std::string_view text)
{
    const TField &field = *m_table.Fields()[index];
    TqelFieldValue &value = m_record->Values[index];
    // Only non-string fields turn empty text into null; an empty string field keeps a non-null
    // empty value.
    if (field.DataType() == ftString) {
        // As a field write keeps it: up to a zero byte, at most the field's characters.
        text = UpToZero(text);
        text = text.substr(0, Utf8PrefixBytes(text, static_cast<std::size_t>(field.Size())));
    } else if (text.empty()) {
        value.SetNull();  // an empty memo is null
        return;
    }
    value.BorrowText(m_table.Common().TextBlocks().Copy(text));
}

void TqelBulkAppend::SetMSecs(std::size_t index, double msecs)
{
    m_record->Values[index].SetMSecs(msecs);
}

void TqelBulkAppend::End()
{
    TqelRecord *record = m_record.get();
    for (const auto &field : m_table.Fields()) {
        if (field->Required && !field->ReadOnly && field->FieldKind == fkData &&
            !record->Values[static_cast<std::size_t>(field->Index())].HasValue) {
            throw EDatabaseError("Field '" + field->DisplayName() + "' must have a value");
        }
    }
    TqelCommon &common = m_table.Common();
    const int autoInc = common.AutoIncFieldIndex;
    if (autoInc >= 0) {
        const TqelFieldValue &id = record->Values[static_cast<std::size_t>(autoInc)];
        // A number below the counter leaves it alone, so the counter only rises.
        if (id.HasValue && common.AutoIncCounter < id.Int) {
            common.AutoIncCounter = id.Int;
        }
    }
    // The stored copy points at the same copied texts.
    TqelRecord *stored = common.StorePostedRecord(*record);
    // Appended only after StorePostedRecord returns, so when it throws the row order and the count
    // stay as they were.
    m_table.Indexes().RowOrder().Records.push_back(stored);
    ++m_added;
}

}  // namespace tessary::store
