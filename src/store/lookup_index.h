// What a lookup of one key needs besides a walk over the row order: whether the row order is
// ascending by the auto-increment field (then a card is found by its number with a binary search),
// and a hash of one text field's values by collation (then a card is found by its name). Both are
// built on the first lookup after the table's content changed in a way they did not follow, and
// followed through posts and deletes, so a lookup costs the same for ten cards or a million.
#pragma once

#include "store/record.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tessary::store {

class TqelLookupIndex
{
public:
    // True when the index describes the table at content version `version`.
    bool CurrentAt(std::uint64_t version) const { return m_valid && m_version == version; }

    // Rebuilds the order check for field `number` (an integer field, -1 for none) and the hash
    // of text field `text` (-1 for none) from the row order, then marks the index current at
    // `version`. Nothing is rebuilt that is current already for the same fields.
    void Refresh(const std::vector<TqelRecord *> &rows,
                 int number,
                 int text,
                 std::uint64_t version);

    // Around a change of one stored record, while the index is current: `Leaving` before its
    // values change or it goes, `Arrived` after it stands at row `position` with its new values
    // (or, after a delete, with `record` nullptr). Then the index is current at `version`.
    void Leaving(const TqelRecord &record);
    void Arrived(const std::vector<TqelRecord *> &rows,
                 const TqelRecord *record,
                 int position,
                 std::uint64_t version);

    // The integer field the order check was made for, and whether the row order ascends by it
    // (every record holding a value).
    int NumberField() const { return m_number; }

    bool RowsAscend() const { return m_ascending; }

    // The text field the hash was made for.
    int TextField() const { return m_text; }

    // Calls `visit(record)` for every stored record whose text hashed to `hash` (and maybe a few
    // others: the caller tests equality); stops when visit returns true.
    template <class Visit>
    void ForEachWithHash(std::uint64_t hash, Visit visit) const
    {
        if (m_entries.empty()) {
            return;
        }
        const std::uint32_t tag = Tag(hash);
        for (std::size_t i = tag & m_mask;; i = (i + 1) & m_mask) {
            const Entry &e = m_entries[i];
            if (e.slot == kEmpty) {
                return;
            }
            if (e.slot != kGone && e.tag == tag && visit(e.slot)) {
                return;
            }
        }
    }

    // The hash a text value is filed under.
    static std::uint64_t HashOf(std::string_view text);

private:
    struct Entry
    {
        std::uint32_t tag = 0;  // the low half of the hash, which also says where to look first
        std::uint32_t slot = kEmpty;
    };

    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
    static constexpr std::uint32_t kGone = 0xFFFFFFFE;

    static std::uint32_t Tag(std::uint64_t hash) { return static_cast<std::uint32_t>(hash); }

    bool InOrder(const std::vector<TqelRecord *> &rows, int position) const;
    void Add(const TqelRecord &record);
    void Put(std::uint32_t tag, std::uint32_t slot);
    void Grow(std::size_t records);

    bool m_valid = false;
    std::uint64_t m_version = 0;
    int m_number = -1;
    int m_text = -1;
    bool m_ascending = false;
    std::vector<Entry> m_entries;  // open addressing, a power of two long, at most half used
    std::size_t m_mask = 0;
    std::size_t m_used = 0;  // entries not empty, the gone ones included
};

}  // namespace tessary::store
