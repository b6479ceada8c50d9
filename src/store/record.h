// Stored records and working copies. A stored record holds the memo blocks of its memo fields; a
// working copy copies the null flags but not the blocks, and reads a memo it has not written
// from the stored record in its slot. A loaded record's texts point into the table's blocks.
#pragma once

#include "store/text_blocks.h"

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

    TqelFieldValue &operator[](std::size_t i) { return m_data[i]; }

    const TqelFieldValue &operator[](std::size_t i) const { return m_data[i]; }

    TqelFieldValue *begin() { return m_data; }

    TqelFieldValue *end() { return m_data + m_size; }

    const TqelFieldValue *begin() const { return m_data; }

    const TqelFieldValue *end() const { return m_data + m_size; }

    // Values added are null; values cut off are let go.
    void resize(std::size_t count);

    // True when `count` values are held inside (always, for such a count); the records of one
    // table all have the same count, so a walk over them can then reach a value without reading
    // the way to it.
    static bool FitInside(std::size_t count) { return count <= kInline; }

    const TqelFieldValue &Inside(std::size_t i) const { return m_inline[i]; }

private:
    // The way to the values, then the values: both where the record starts.
    TqelFieldValue *m_data = m_inline;
    TqelFieldValue m_inline[kInline];
    std::size_t m_size = 0;
    std::size_t m_capacity = kInline;
    std::unique_ptr<TqelFieldValue[]> m_heap;  // for more fields than fit inside
};

inline void TqelValues::resize(std::size_t count)
{
    for (std::size_t i = count; i < m_size; ++i) {
        m_data[i] = TqelFieldValue();
    }
    if (m_heap && count <= kInline) {
        // Back inside, so that a count that fits always means values inside.
        for (std::size_t i = 0; i < count; ++i) {
            m_inline[i] = std::move(m_heap[i]);
        }
        m_heap.reset();
        m_data = m_inline;
        m_capacity = kInline;
    }
    if (count > m_capacity) {
        auto heap = std::make_unique<TqelFieldValue[]>(count);
        for (std::size_t i = 0; i < m_size; ++i) {
            heap[i] = std::move(m_data[i]);
        }
        m_heap = std::move(heap);
        m_data = m_heap.get();
        m_capacity = count;
    }
    m_size = count;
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
