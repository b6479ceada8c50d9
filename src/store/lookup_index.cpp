#include "store/lookup_index.h"

#include "store/collation.h"

#include <functional>

namespace tessary::store {

std::uint64_t TqelLookupIndex::HashOf(std::string_view text)
{
    // Printable ASCII texts collate equal only when their bytes are equal, so their bytes are
    // hashed, which costs far less than a sort key.
    return PrintableAscii(text) ? std::hash<std::string_view>{}(text) : SortKeyHash(text);
}

void TqelLookupIndex::Refresh(const std::vector<TqelRecord *> &rows,
                              int number,
                              int text,
                              std::uint64_t version)
{
    if (CurrentAt(version) && number == m_number && text == m_text) {
        return;
    }
    m_valid = false;
    m_number = number;
    m_text = text;
    m_ascending = number >= 0;
    for (std::size_t i = 0; m_ascending && i < rows.size(); ++i) {
        m_ascending = InOrder(rows, static_cast<int>(i));
    }
    m_entries.clear();
    m_mask = 0;
    m_used = 0;
    if (text >= 0) {
        // Hashes first, in row order, then the entries: each entry lands at a random place of a
        // table far larger than the processor's caches, so the places a little ahead are asked
        // for while one is filled.
        std::vector<Entry> entries;
        entries.reserve(rows.size());
        for (const TqelRecord *record : rows) {
            const TqelFieldValue &value = record->Values[static_cast<std::size_t>(text)];
            if (value.HasValue) {
                entries.push_back(
                    {Tag(HashOf(value.Text)), static_cast<std::uint32_t>(record->Slot)});
            }
        }
        Grow(entries.size());
        constexpr std::size_t kAhead = 16;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i + kAhead < entries.size()) {
                __builtin_prefetch(&m_entries[entries[i + kAhead].tag & m_mask], 1);
            }
            Put(entries[i].tag, entries[i].slot);
        }
    }
    m_version = version;
    m_valid = true;
}

bool TqelLookupIndex::InOrder(const std::vector<TqelRecord *> &rows, int position) const
{
    const auto field = static_cast<std::size_t>(m_number);
    const TqelFieldValue &here = rows[static_cast<std::size_t>(position)]->Values[field];
    if (!here.HasValue) {
        return false;
    }
    return position == 0 ||
           (rows[static_cast<std::size_t>(position - 1)]->Values[field].HasValue &&
            rows[static_cast<std::size_t>(position - 1)]->Values[field].Int <= here.Int);
}

void TqelLookupIndex::Grow(std::size_t records)
{
    std::size_t capacity = 16;
    while (capacity < records * 2) {
        capacity *= 2;
    }
    std::vector<Entry> old = std::move(m_entries);
    m_entries.assign(capacity, Entry{});
    m_mask = capacity - 1;
    m_used = 0;
    for (const Entry &e : old) {
        if (e.slot != kEmpty && e.slot != kGone) {
            Put(e.tag, e.slot);
        }
    }
}

void TqelLookupIndex::Put(std::uint32_t tag, std::uint32_t slot)
{
    std::size_t i = tag & m_mask;
    while (m_entries[i].slot != kEmpty) {
        i = (i + 1) & m_mask;
    }
    m_entries[i] = Entry{tag, slot};
    ++m_used;
}

void TqelLookupIndex::Add(const TqelRecord &record)
{
    const TqelFieldValue &value = record.Values[static_cast<std::size_t>(m_text)];
    if (!value.HasValue) {
        return;  // a null key finds records by a walk
    }
    if ((m_used + 1) * 2 > m_entries.size()) {
        // Counting what is in use, gone entries are left behind.
        std::size_t live = 0;
        for (const Entry &e : m_entries) {
            live += e.slot != kEmpty && e.slot != kGone ? 1 : 0;
        }
        Grow(live + 1);
    }
    Put(Tag(HashOf(value.Text)), static_cast<std::uint32_t>(record.Slot));
}

void TqelLookupIndex::Leaving(const TqelRecord &record)
{
    if (m_text < 0 || m_entries.empty()) {
        return;
    }
    const TqelFieldValue &value = record.Values[static_cast<std::size_t>(m_text)];
    if (!value.HasValue) {
        return;
    }
    const std::uint32_t tag = Tag(HashOf(value.Text));
    const auto slot = static_cast<std::uint32_t>(record.Slot);
    for (std::size_t i = tag & m_mask; m_entries[i].slot != kEmpty; i = (i + 1) & m_mask) {
        if (m_entries[i].slot == slot) {
            m_entries[i].slot = kGone;
            return;
        }
    }
    m_valid = false;  // not where its value says: something changed it unseen
}

void TqelLookupIndex::Arrived(const std::vector<TqelRecord *> &rows,
                              const TqelRecord *record,
                              int position,
                              std::uint64_t version)
{
    if (!m_valid) {
        return;
    }
    if (record) {
        if (m_ascending) {
            // Only the record's own place can have broken the order.
            m_ascending =
                InOrder(rows, position) && (static_cast<std::size_t>(position) + 1 >= rows.size() ||
                                            InOrder(rows, position + 1));
        }
        if (m_text >= 0) {
            Add(*record);
        }
    }
    m_version = version;
}

}  // namespace tessary::store
