// Stored records and working copies. A stored record owns the memo blocks of its memo fields; a
// working copy copies the null flags but not the block references, and reads an unowned memo
// from the stored record in its slot.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessary::store {

using TqelMemoBlock = std::string;

struct TqelFieldValue
{
    bool HasValue = false;                // the null flag: false means null
    std::int32_t Int = 0;                 // ftAutoInc
    double MSecs = 0;                     // ftDateTime: milliseconds since 1 January 0001
    std::string Text;                     // ftString: at most Size code points
    std::unique_ptr<TqelMemoBlock> Memo;  // ftMemo: the block this record owns, if any
    bool Changed = false;                 // per-field change mark of an edit buffer
};

enum TqelBookmarkFlag : std::uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

struct TqelRecord
{
    std::int32_t Position = -1;  // in a working copy: the row position when fetched
    std::int32_t Slot = -1;      // -1 in a working copy of a record not stored yet
    std::uint32_t UniqueNumber = 0;
    bool Stored = false;
    std::uint8_t UpdateStatus = 0;  // 0 unmodified, 1 modified (2 and 3 only with versioning)
    TqelBookmarkFlag BookmarkFlag = bfCurrent;
    std::uint64_t ViewStamp = 0;  // equals the table's view stamp while in its visible-record cache
    std::vector<TqelFieldValue> Values;

    explicit TqelRecord(std::size_t fieldCount)
        : Values(fieldCount)
    {}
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
