// Navigation, record count, record number, bookmarks and the filtered view of the card table.
#include "store/errors.h"
#include "store/filter/filter.h"
#include "store/memtable.h"

#include <algorithm>

namespace tessary::store {

namespace {

// Puts the table into the temporary filter state for one record and restores everything after,
// also when the test throws.
class FilterStateGuard
{
public:
    // The three copies are taken in the initializer list before the body overwrites state and
    // record, so the destructor restores what the caller had.
    FilterStateGuard(TDataSetState &state, bool &modified, TqelRecord *&record, TqelRecord *test)
        : m_state(state)
        , m_modified(modified)
        , m_record(record)
        , m_savedState(state)
        , m_savedModified(modified)
        , m_savedRecord(record)
    {
        m_state = dsFilter;
        m_record = test;
    }

    ~FilterStateGuard()
    {
        m_state = m_savedState;
        // The guard never writes the modified flag itself; restoring it undoes any change made
        // while the handler or the expression ran against the test record.
        m_modified = m_savedModified;
        m_record = m_savedRecord;
    }

    FilterStateGuard(const FilterStateGuard &) = delete;
    FilterStateGuard &operator=(const FilterStateGuard &) = delete;

private:
    TDataSetState &m_state;
    bool &m_modified;
    TqelRecord *&m_record;
    TDataSetState m_savedState;
    bool m_savedModified;
    TqelRecord *m_savedRecord;
};

// Strips bytes up to and including the space from both ends and keeps those inside; through the
// unsigned cast, bytes of 0x80 and above count as text. For example "\t a b \n" gives "a b".
std::string TrimControls(const std::string &text)
{
    auto blank = [](char c) {
        return static_cast<unsigned char>(c) <= ' ';
    };
    const auto begin = std::find_if_not(text.begin(), text.end(), blank);
    const auto end = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    // For an all-blank text, begin is text.end() and end is text.begin(), so the check returns an
    // empty string instead of building a backwards range.
    return begin < end ? std::string(begin, end) : std::string();
}

}  // namespace

// Marks every record in the visible-record cache with a new stamp, so RecordVisible can decide
// membership with one comparison instead of running the filter.
void TqelCustomMemTable::StampVisibleCache()
{
    // Raising the stamp first leaves every record of an earlier cache with an older value, so
    // those records stop counting as visible without being touched.
    ++m_viewStamp;
    // The cards lie scattered in memory: asking for the ones a little ahead keeps a large result
    // from waiting on memory at every card.
    constexpr std::size_t kAhead = 16;
    const std::size_t count = m_visibleCache.size();
    for (std::size_t i = 0; i < count; ++i) {
        // The bound check keeps the prefetch address inside the vector for the last 16 cards.
        if (i + kAhead < count) {
            __builtin_prefetch(&m_visibleCache[i + kAhead]->ViewStamp, 1);
        }
        m_visibleCache[i]->ViewStamp = m_viewStamp;
    }
}

// A record passes only if the handler leaves accept true and the parsed expression, when there is
// one, also accepts it; once the handler rejects, the expression is not evaluated.
bool TqelCustomMemTable::RecordVisible(TqelRecord *record)
{
    if (!m_filterInForce) {
        return true;
    }
    if (m_visibleCacheValid) {  // tested already, for this filter and these records
        return record->ViewStamp == m_viewStamp;
    }
    // While the guard lives, the table is in dsFilter with m_filterRecord set to the tested
    // record, and a throw from either test still restores both.
    FilterStateGuard guard(m_state, m_modified, m_filterRecord, record);
    bool accept = true;
    if (m_onFilterRecord) {
        m_onFilterRecord(*this, accept);
    }
    if (accept && m_parsedFilter) {
        accept = m_parsedFilter->Evaluate(*this);
    }
    return accept;
}

// Returns the RowOrder index, counting hidden rows, of the nearest visible record strictly past
// `from` in the direction of `step`, or -1 if there is none. A `from` of -1 with step 1 starts at
// row 0; the row count with step -1 starts at the last row.
int TqelCustomMemTable::FindVisible(int from, int step)
{
    const auto &rows = RowOrder();
    const int count = static_cast<int>(rows.size());
    for (int i = from + step; i >= 0 && i < count; i += step) {
        if (RecordVisible(rows[static_cast<std::size_t>(i)])) {
            return i;
        }
    }
    return -1;
}

// Lands on `position` if that row is visible, otherwise on the nearest visible row after it,
// otherwise on the nearest before it. For example, with three rows and position 5 the forward
// search finds nothing and the backward one starts at row 2.
void TqelCustomMemTable::ResyncAround(int position)
{
    // With no current record first, an error from the filter leaves the view empty, not stale.
    m_cursor = -1;
    m_bof = m_eof = true;
    int found = FindVisible(position - 1, 1);
    if (found < 0) {
        found = FindVisible(std::min(position, static_cast<int>(RowOrder().size())), -1);
    }
    m_cursor = found;
    // BOF and EOF are both set only when no row is visible; finding a row clears both.
    m_bof = m_eof = found < 0;
    DataEvent(deDataSetChange);
}

// Unlike ResyncAround, this leaves BOF true after a successful move, and EOF is set only when no
// record is visible.
void TqelCustomMemTable::First()
{
    CheckBrowseMode();
    std::lock_guard guard(m_common.Lock());
    Fire(BeforeScroll);
    m_cursor = -1;
    m_bof = m_eof = true;
    m_cursor = FindVisible(-1, 1);
    m_eof = m_cursor < 0;
    m_bof = true;
    DataEvent(deDataSetChange);
    Fire(AfterScroll);
}

void TqelCustomMemTable::Last()
{
    CheckBrowseMode();
    std::lock_guard guard(m_common.Lock());
    Fire(BeforeScroll);
    m_cursor = -1;
    m_bof = m_eof = true;
    m_cursor = FindVisible(static_cast<int>(RowOrder().size()), -1);
    // This mirrors First: EOF stays true, and BOF marks an empty view.
    m_bof = m_cursor < 0;
    m_eof = true;
    DataEvent(deDataSetChange);
    Fire(AfterScroll);
}

void TqelCustomMemTable::Next()
{
    CheckBrowseMode();
    std::lock_guard guard(m_common.Lock());
    Fire(BeforeScroll);
    if (m_eof) {
        return;
    }
    m_bof = false;
    // With no current record there is nothing to step from, so the move ends at EOF and sends a
    // scroll of 0.
    const int found = m_cursor < 0 ? -1 : FindVisible(m_cursor, 1);
    if (found >= 0) {
        m_cursor = found;
        DataEvent(deDataSetScroll, 1);
    } else {
        m_eof = true;
        DataEvent(deDataSetScroll, 0);
    }
    Fire(AfterScroll);
}

void TqelCustomMemTable::Prior()
{
    CheckBrowseMode();
    std::lock_guard guard(m_common.Lock());
    Fire(BeforeScroll);
    if (m_bof) {
        return;
    }
    m_eof = false;
    const int found = m_cursor < 0 ? -1 : FindVisible(m_cursor, -1);
    if (found >= 0) {
        m_cursor = found;
        DataEvent(deDataSetScroll, -1);
    } else {
        m_bof = true;
        DataEvent(deDataSetScroll, 0);
    }
    Fire(AfterScroll);
}

// While a filter is in force, this counts visible records, not rows.
int TqelCustomMemTable::RecordCount()
{
    CheckActive();
    std::lock_guard guard(m_common.Lock());
    const auto &rows = RowOrder();
    if (!m_filterInForce) {
        return static_cast<int>(rows.size());
    }
    // A cacheable filter builds and keeps the cache through VisibleRecords, which takes the same
    // recursive lock again.
    if (m_visibleCacheValid || FilterCacheable()) {
        return static_cast<int>(VisibleRecords().size());
    }
    // An uncacheable filter is run on every row on each call, and nothing is kept.
    int count = 0;
    for (TqelRecord *record : rows) {
        if (RecordVisible(record)) {
            ++count;
        }
    }
    return count;
}

int TqelCustomMemTable::RecNo() const
{
    if (!Active() || m_state == dsInsert || !CurrentRecord()) {
        return -1;
    }
    // m_cursor indexes RowOrder, so the number is the 1-based position among all rows, hidden ones
    // included.
    return m_cursor + 1;
}

void TqelCustomMemTable::SetRecNo(int value)
{
    const int current = RecNo();
    const int count = static_cast<int>(RowOrder().size());
    // The range uses the count of all rows, so under a filter a value may name a hidden row.
    if (value == current || value < 1 || value > count) {
        return;
    }
    CheckBrowseMode();
    std::lock_guard guard(m_common.Lock());
    if (!m_filterInForce) {
        Fire(BeforeScroll);
        m_cursor = value - 1;
        m_bof = m_eof = false;
        DataEvent(deDataSetChange);
        Fire(AfterScroll);
        return;
    }
    // Filtered: move by the difference, counting visible records.
    int distance = value - current;
    Fire(BeforeScroll);
    // For example, with visible rows 2, 5, 6 and 7, going from RecNo 2 to 5 takes three visible
    // steps and ends at RecNo 7.
    const int step = distance > 0 ? 1 : -1;
    for (; distance != 0; distance -= step) {
        const int found = FindVisible(m_cursor, step);
        // Running out keeps the cursor on the last visible record reached and sets the flag for
        // that end.
        if (found < 0) {
            (step > 0 ? m_eof : m_bof) = true;
            break;
        }
        m_cursor = found;
        m_bof = m_eof = false;
    }
    DataEvent(deDataSetChange);
    Fire(AfterScroll);
}

void TqelCustomMemTable::Refresh()
{
    CheckBrowseMode();
    std::lock_guard guard(m_common.Lock());
    // This keeps the current row if it is still visible; with no current record it starts from row
    // 0.
    ResyncAround(m_cursor < 0 ? 0 : m_cursor);
}

// ---- Bookmarks --------------------------------------------------------------------------------

bool TqelCustomMemTable::FilterCacheable() const
{
    // A record handler may answer differently each time, and so may an expression that reads
    // the clock; their results are never kept.
    if (m_onFilterRecord) {
        return false;
    }
    // The search runs over the raw text, so GETDATE anywhere in it, even inside a quoted text,
    // makes the filter uncacheable.
    std::string upper = m_filterText;
    for (char &c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper.find("GETDATE") == std::string::npos;
}

const std::vector<TqelRecord *> &TqelCustomMemTable::VisibleRecords()
{
    CheckActive();
    std::lock_guard guard(m_common.Lock());
    if (m_visibleCacheValid) {
        return m_visibleCache;
    }
    const auto &rows = RowOrder();
    std::vector<TqelRecord *> visible;
    // There are three ways to build the list: no filter copies the row order, a lone cacheable
    // expression that can work on records selects the passing rows in one call, and anything else
    // tests each row.
    if (!m_filterInForce) {
        visible = rows;
    } else if (!m_onFilterRecord && m_parsedFilter && FilterCacheable() &&
               m_parsedFilter->EvaluatesOnRecords()) {
        m_parsedFilter->SelectPassing(rows, visible, {});
    } else {
        // m_visibleCacheValid is false on this path, so RecordVisible runs the filter instead of
        // reading stamps.
        for (TqelRecord *record : rows) {
            if (RecordVisible(record)) {
                visible.push_back(record);
            }
        }
    }
    m_visibleCache = std::move(visible);
    StampVisibleCache();
    // For an uncacheable filter the list is returned but not marked valid, so the next call builds
    // it again.
    m_visibleCacheValid = !m_filterInForce || FilterCacheable();
    return m_visibleCache;
}

TBookmark TqelCustomMemTable::BookmarkOf(const TqelRecord &record) const
{
    return {record.Slot, record.UniqueNumber, m_common.DataGeneration()};
}

// A record being inserted, or no current record at all, gives an empty bookmark with slot -1.
TBookmark TqelCustomMemTable::GetBookmark() const
{
    const TqelRecord *record = CurrentRecord();
    if (!record || m_state == dsInsert) {
        return {};
    }
    return {record->Slot, record->UniqueNumber, m_common.DataGeneration()};
}

// A bookmark holds only while the data generation it was taken in is current, and the unique
// number rejects a slot that now holds another record.
bool TqelCustomMemTable::BookmarkValid(const TBookmark &bookmark) const
{
    if (bookmark.Empty() || bookmark.Generation != m_common.DataGeneration()) {
        return false;
    }
    const TqelRecord *record = m_common.RecordInSlot(bookmark.Slot);
    return record && record->UniqueNumber == bookmark.UniqueNumber;
}

void TqelCustomMemTable::GotoBookmark(const TBookmark &bookmark)
{
    if (!Active() || !BookmarkValid(bookmark)) {
        return;
    }
    CheckBrowseMode();
    std::lock_guard guard(m_common.Lock());
    if (!BookmarkValid(bookmark)) {  // the pending edit may have changed the table
        return;
    }
    const TqelRecord *target = m_common.RecordInSlot(bookmark.Slot);
    const auto &rows = RowOrder();
    const auto it = std::find(rows.begin(), rows.end(), target);
    // A hidden or absent target leaves the cursor as it was, and no scroll events fire.
    if (it == rows.end() || !RecordVisible(*it)) {
        return;
    }
    Fire(BeforeScroll);
    m_cursor = static_cast<int>(it - rows.begin());
    m_bof = m_eof = false;
    DataEvent(deDataSetChange);
    Fire(AfterScroll);
}

// This orders by slot, not by row position, so the result can disagree with the current row order;
// an invalid bookmark on either side makes the two compare equal.
int TqelCustomMemTable::CompareBookmarks(const TBookmark &a, const TBookmark &b) const
{
    if (!BookmarkValid(a) || !BookmarkValid(b)) {
        return 0;
    }
    return a.Slot < b.Slot ? -1 : (a.Slot > b.Slot ? 1 : 0);
}

// ---- Filter -----------------------------------------------------------------------------------

void TqelCustomMemTable::ParseFilterText()
{
    // Resetting first means a throw from ParseFilter leaves no parsed filter behind.
    m_parsedFilter.reset();
    const std::string trimmed = TrimControls(m_filterText);
    if (!trimmed.empty()) {
        m_parsedFilter = filter::ParseFilter(trimmed, *this, m_filterOptions);
    }
}

void TqelCustomMemTable::RecomputeFilterInForce()
{
    FilterChanged();
    // For example, a filtered table with blank text and no handler has no filter in force and
    // shows every row.
    m_filterInForce = Active() && m_filtered &&
                      (m_parsedFilter != nullptr || static_cast<bool>(m_onFilterRecord));
}

void TqelCustomMemTable::RebuildView()
{
    // Rebuilding the view means moving to the first visible record.
    First();
}

void TqelCustomMemTable::SetFilter(const std::string &text)
{
    m_filterText = text;
    m_parsedFilter.reset();
    // On a closed table the text is stored but not parsed; SetFiltered on an open table parses it
    // later.
    if (!Active()) {
        RecomputeFilterInForce();
        return;
    }
    try {
        ParseFilterText();
    } catch (...) {
        RecomputeFilterInForce();
        throw;
    }
    RecomputeFilterInForce();
    if (m_filtered) {
        RebuildView();
    }
}

void TqelCustomMemTable::SetFiltered(bool value)
{
    if (value == m_filtered) {
        return;
    }
    m_filtered = value;
    if (!Active()) {
        RecomputeFilterInForce();
        return;
    }
    // Text that was stored while closed has no parsed filter yet, so SetFilter parses it and
    // rebuilds the view itself.
    if (value && !m_parsedFilter && !m_filterText.empty()) {
        SetFilter(m_filterText);
        return;
    }
    RecomputeFilterInForce();
    RebuildView();
}

void TqelCustomMemTable::SetFilterPassing(const std::string &text,
                                          std::vector<TqelRecord *> passing,
                                          std::uint64_t version)
{
    if (Active()) {
        CheckBrowseMode();  // as the rebuild of the view would: a posted edit may change the set
    }
    // Any other case falls back to parsing and running the filter in full, and the passing list is
    // ignored.
    if (!Active() || version != m_contentVersion || m_onFilterRecord) {
        SetFilter(text);
        SetFiltered(true);
        return;
    }
    m_filterText = text;
    m_parsedFilter.reset();
    try {
        ParseFilterText();
    } catch (...) {
        RecomputeFilterInForce();
        throw;
    }
    m_filtered = true;
    RecomputeFilterInForce();
    // The list is installed only for a cacheable filter in force; otherwise RebuildView evaluates
    // records one by one.
    if (m_filterInForce && FilterCacheable()) {
        std::lock_guard guard(m_common.Lock());
        m_visibleCache = std::move(passing);
        StampVisibleCache();
        m_visibleCacheValid = true;
    }
    RebuildView();
}

void TqelCustomMemTable::SetFilterOptions(TFilterOptions options)
{
    if (options == m_filterOptions) {
        return;
    }
    m_filterOptions = options;
    // An open table with text parses it again under the new options.
    if (Active() && !m_filterText.empty()) {
        SetFilter(m_filterText);
    }
}

void TqelCustomMemTable::SetOnFilterRecord(TFilterRecordEvent handler)
{
    m_onFilterRecord = std::move(handler);
    RecomputeFilterInForce();
    // The handler alone can put a filter in force, so the view is rebuilt whenever the table is
    // open and filtered.
    if (Active() && m_filtered) {
        RebuildView();
    }
}

}  // namespace tessary::store
