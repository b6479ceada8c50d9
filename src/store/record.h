// Stored records and working copies. A stored record holds the memo blocks of its memo fields; a
// working copy copies the null flags but not the blocks, and reads a memo it has not written
// from the stored record in its slot. A loaded record's texts point into the table's blocks.
#pragma once

#include "store/text_blocks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

namespace tessary::store {

// The members of a value that are copied as they stand. A member added here is taken by every
// copy of a value; one added to TqelFieldValue itself fails the check below.
struct TqelValueScalars
{
    std::int32_t Int = 0;   // ftAutoInc
    bool HasValue = false;  // the null flag: false means null
    double MSecs = 0;       // ftDateTime: milliseconds since 1 January 0001
};

// One value of a record. Every write and copy of a value goes through the operations below.
struct TqelFieldValue : TqelValueScalars
{
    // ftString: at most Size code points. ftMemo: the record's block, empty when it has none;
    // a working copy holds one only once the memo is written.
    TqelText Text;

    // After this call the value is null and holds no text.
    void SetNull()
    {
        HasValue = false;
        Text.Clear();
    }

    void SetInteger(std::int32_t value)
    {
        Int = value;
        HasValue = true;
    }

    void SetMSecs(double msecs)
    {
        MSecs = msecs;
        HasValue = true;
    }

    // Not null, holding a copy of `bytes` of its own.
    void StoreText(std::string_view bytes)
    {
        Text.Assign(bytes);
        HasValue = true;
    }

    // Not null, pointing at `bytes`, which the table keeps for as long as it keeps the record.
    void BorrowText(std::string_view bytes)
    {
        Text.Borrow(bytes);
        HasValue = true;
    }

    // The text; empty when null.
    std::string_view ReadText() const { return HasValue ? Text.View() : std::string_view(); }

    // Takes every member of `from`; its text only when `withText` (else this value's text stays).
    void CopyFrom(const TqelFieldValue &from, bool withText = true)
    {
        static_cast<TqelValueScalars &>(*this) = from;
        if (withText) {
            Text = from.Text;
        }
    }

    // The same, taking the text over instead of copying it.
    void MoveFrom(TqelFieldValue &&from, bool withText = true)
    {
        static_cast<TqelValueScalars &>(*this) = from;
        if (withText) {
            Text = std::move(from.Text);
        }
    }
};

static_assert(sizeof(TqelFieldValue) == sizeof(TqelValueScalars) + sizeof(TqelText),
              "a value's members besides its text belong in TqelValueScalars");

// The values of a record, held inside it for a table of up to kInline fields (the card table has
// five): a record is then one allocation, and a search reaches a value without a second hop.
class TqelValues
{
public:
    static constexpr std::size_t kInline = 5;

    explicit TqelValues(std::size_t count) { resize(count); }

    TqelValues(const TqelValues &) = delete;
    TqelValues &operator=(const TqelValues &) = delete;

    std::size_t size() const { return m_size; }

    TqelFieldValue &operator[](std::size_t i) { return data()[i]; }

    const TqelFieldValue &operator[](std::size_t i) const { return data()[i]; }

    TqelFieldValue *begin() { return data(); }

    TqelFieldValue *end() { return data() + m_size; }

    const TqelFieldValue *begin() const { return data(); }

    const TqelFieldValue *end() const { return data() + m_size; }

    // Values added are null; values cut off are let go.
    void resize(std::size_t count);

    // True when `count` values are held inside (always, for such a count); the records of one
    // table all have the same count, so a walk over them can then reach a value without reading
    // the way to it.
    static bool FitInside(std::size_t count) { return count <= kInline; }

    const TqelFieldValue &Inside(std::size_t i) const { return m_inline[i]; }

private:
    TqelFieldValue *data() { return m_heap ? m_heap.get() : m_inline; }

    const TqelFieldValue *data() const { return m_heap ? m_heap.get() : m_inline; }

    // The values first, where the record starts; nothing else, since a million cards pay for
    // every byte here (the count is all a record needs besides them).
    TqelFieldValue m_inline[kInline];
    std::unique_ptr<TqelFieldValue[]> m_heap;  // exactly m_size values, for more than fit inside
    std::uint32_t m_size = 0;
};

inline void TqelValues::resize(std::size_t count)
{
    if (count <= kInline) {
        // Inside, so that a count that fits always means values inside.
        if (m_heap) {
            for (std::size_t i = 0; i < count; ++i) {
                m_inline[i] = std::move(m_heap[i]);
            }
            m_heap.reset();
        }
        for (std::size_t i = count; i < kInline; ++i) {
            m_inline[i] = TqelFieldValue();
        }
    } else if (count != m_size) {
        auto heap = std::make_unique<TqelFieldValue[]>(count);
        TqelFieldValue *from = data();
        for (std::size_t i = 0; i < std::min<std::size_t>(m_size, count); ++i) {
            heap[i] = std::move(from[i]);
        }
        for (std::size_t i = 0; i < kInline; ++i) {
            m_inline[i] = TqelFieldValue();
        }
        m_heap = std::move(heap);
    }
    m_size = static_cast<std::uint32_t>(count);
}

enum TqelBookmarkFlag : std::uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

struct TqelRecord
{
    TqelValues Values;           // first, so that a search over the cards reads few lines of each
    std::int32_t Position = -1;  // in a working copy: the row position when fetched
    std::int32_t Slot = -1;      // -1 in a working copy of a record not stored yet
    std::uint32_t UniqueNumber = 0;
    bool Stored = false;
    std::uint8_t UpdateStatus = 0;  // 0 unmodified, 1 modified (2 and 3 only with versioning)
    TqelBookmarkFlag BookmarkFlag = bfCurrent;
    std::uint64_t ViewStamp = 0;  // equals the table's view stamp while in its visible-record cache

    explicit TqelRecord(std::size_t fieldCount)
        : Values(fieldCount)
    {}

    // A record is made on the heap, or in a table's pool with new (pool) TqelRecord(...); either
    // way a plain delete (a unique_ptr's) gives its room back to where it came from.
    static void *operator new(std::size_t size);
    static void *operator new(std::size_t size, TqelRecordPool &pool);
    static void operator delete(void *record) noexcept;
    static void operator delete(void *record, TqelRecordPool &pool) noexcept;
};

// A bookmark names a stored record by slot and unique number within one data generation.
struct TBookmark
{
    std::int32_t Slot = -1;
    std::uint32_t UniqueNumber = 0;
    std::uint32_t Generation = 0;

    bool Empty() const { return Slot < 0; }
};

}  // namespace tessary::store
