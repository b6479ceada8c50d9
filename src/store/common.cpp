/*
 * Keeps a table's records in numbered slots owned by the slot list, reusing freed slots last in
 * first out, and hands each stored record the next unique number. StorePostedRecord and
 * RemoveRecord take the re-entrant lock themselves, while AddLoadedRecord relies on the caller's
 * lock. ClearAll resets everything and draws a new generation number.
 */
#include "store/common.h"

#include "store/errors.h"

#include <exception>
#include <random>

namespace tessary::store {

TqelCommon::TqelCommon()
{
    DrawGeneration();
}

void TqelCommon::DrawGeneration()
{
    static std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<std::uint32_t> dist(0, 1073741824);
    const std::uint32_t previous = m_generation;
    // Redraws until the value differs, so every ClearAll changes what DataGeneration reports.
    do {
        m_generation = dist(engine);
    } while (m_generation == previous);
}

TqelRecord *TqelCommon::RecordInSlot(std::int32_t slot) const
{
    // Negative or past-the-end slots, such as -1, give nullptr instead of an out-of-range access.
    if (slot < 0 || static_cast<std::size_t>(slot) >= m_slots.size()) {
        return nullptr;
    }
    return m_slots[static_cast<std::size_t>(slot)].get();
}

TqelRecord *TqelCommon::StorePostedRecord(TqelRecord &workingCopy)
{
    std::lock_guard guard(m_lock);
    const bool newSlot = m_freeSlots.empty();
    // With the counter at 2147483599, 2147483600 passes kMaxUniqueNumber, so this throws with
    // nothing changed.
    if (newSlot && m_nextUnique + 1 > kMaxUniqueNumber) {
        throw EMemTableFatalError(
            "Bookmark counter is out of range. Please close and reopen table.");
    }
    // In the pool, where a deleted card left room, beside the loaded ones.
    std::unique_ptr<TqelRecord> record(new (m_recordPool) TqelRecord(workingCopy.Values.size()));
    record->UpdateStatus = workingCopy.UpdateStatus;
    for (std::size_t i = 0; i < workingCopy.Values.size(); ++i) {
        record->Values[i].CopyFrom(workingCopy.Values[i]);
    }
    // The slot is chosen only after the copy is built, so if copying throws no slot and no unique
    // number is used up.
    std::int32_t slot;
    if (!newSlot) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        slot = m_nextSlot++;
        m_slots.emplace_back();
    }
    record->Slot = slot;
    record->UniqueNumber = m_nextUnique++;
    record->Stored = true;
    m_slots[static_cast<std::size_t>(slot)] = std::move(record);
    return m_slots[static_cast<std::size_t>(slot)].get();
}

void TqelCommon::ReserveSlots(std::size_t count)
{
    try {
        m_slots.reserve(m_slots.size() + count);
    } catch (const std::exception &) {
        // the slots grow as they are added instead
    }
}

TqelRecord *TqelCommon::AddLoadedRecord(std::unique_ptr<TqelRecord> record)
{
    // Unlike StorePostedRecord, this neither reuses free slots nor checks the unique-number limit.
    record->Slot = m_nextSlot++;
    record->UniqueNumber = m_nextUnique++;
    record->Stored = true;
    record->Position = -1;
    m_slots.push_back(std::move(record));
    return m_slots.back().get();
}

void TqelCommon::RemoveRecord(TqelRecord *record)
{
    std::lock_guard guard(m_lock);
    const std::int32_t slot = record->Slot;
    // A record no longer in its slot is ignored, so removing it twice does not list the slot as
    // free twice.
    if (RecordInSlot(slot) != record) {
        return;
    }
    m_freeSlots.push_back(slot);
    m_slots[static_cast<std::size_t>(slot)].reset();
}

void TqelCommon::ClearAll()
{
    std::lock_guard guard(m_lock);
    m_slots.clear();
    m_freeSlots.clear();
    m_textBlocks.Clear();  // after the records: nothing points into them any more
    m_recordPool.Clear();
    m_nextSlot = 0;
    m_nextUnique = 0;
    DrawGeneration();
}

}  // namespace tessary::store
