// TqelCommon: the record storage of one table (slot list, free-slot list, counters, locale
// identifiers, auto-increment state and the re-entrant lock).
#pragma once

#include "store/record.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tessary::store {

inline constexpr std::uint32_t kMaxUniqueNumber = 2147483599;

class TqelCommon
{
public:
    TqelCommon();

    // The slot list; an emptied slot holds nullptr. Never shrinks while the table is open.
    const std::vector<std::unique_ptr<TqelRecord>> &Slots() const { return m_slots; }

    const std::vector<std::int32_t> &FreeSlots() const { return m_freeSlots; }

    TqelRecord *RecordInSlot(std::int32_t slot) const;

    // Stores a full copy of a posted new record: the most recently freed slot, else a new one;
    // takes the next unique number. Throws EMemTableFatalError "Bookmark counter is out of
    // range. Please close and reopen table." before storing anything when a new slot would pass
    // the limit. The copy holds copies of the working copy's texts.
    TqelRecord *StorePostedRecord(TqelRecord &workingCopy);
    // Adds a record read from a file: next slot, next unique number, end of the slot list. The
    // caller holds the lock (a load holds it throughout).
    TqelRecord *AddLoadedRecord(std::unique_ptr<TqelRecord> record);
    // Makes room for `count` more loaded records at once; only a hint, so no memory is no error.
    void ReserveSlots(std::size_t count);
    // Empties the record's slot, remembers it as free and frees the record with its blocks.
    void RemoveRecord(TqelRecord *record);
    // Frees every record, empties both lists, resets both counters, draws a new generation.
    void ClearAll();

    std::int32_t NextSlot() const { return m_nextSlot; }

    std::uint32_t NextUniqueNumber() const { return m_nextUnique; }

    std::uint32_t DataGeneration() const { return m_generation; }

    // Test seam: start the unique-number counter near its limit.
    void SetNextUniqueNumberForTest(std::uint32_t value) { m_nextUnique = value; }

    std::int32_t AutoIncMinValue = 0;
    std::int32_t AutoIncCounter = -1;
    int AutoIncFieldIndex = -1;  // the first ftAutoInc field, or -1

    std::recursive_mutex &Lock() { return m_lock; }

    // The blocks loaded records point into; let go with the records by ClearAll.
    TqelTextBlocks &TextBlocks() { return m_textBlocks; }

    // Where loaded records are made; emptied with the records by ClearAll.
    TqelRecordPool &RecordPool() { return m_recordPool; }

private:
    void DrawGeneration();

    TqelRecordPool m_recordPool;  // before the slots: the records go first
    std::vector<std::unique_ptr<TqelRecord>> m_slots;
    std::vector<std::int32_t> m_freeSlots;
    TqelTextBlocks m_textBlocks;
    std::int32_t m_nextSlot = 0;
    std::uint32_t m_nextUnique = 0;
    std::uint32_t m_generation = 0;
    std::recursive_mutex m_lock;
};

// The table's record orders; the card table keeps exactly one, the row order.
class TqelIndex
{
public:
    explicit TqelIndex(std::string name)
        : m_name(std::move(name))
    {}

    const std::string &Name() const { return m_name; }

    std::vector<TqelRecord *> Records;

private:
    std::string m_name;
};

class TqelIndexes
{
public:
    TqelIndexes()
        : m_rowOrder("__MT__ROWORDER")
    {}

    TqelIndex &RowOrder() { return m_rowOrder; }

    const TqelIndex &RowOrder() const { return m_rowOrder; }

    int Count() const { return 1; }

private:
    TqelIndex m_rowOrder;
};

}  // namespace tessary::store
