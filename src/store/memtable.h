// The in-memory card table: record storage, lifecycle (append, edit, post, cancel, delete),
// navigation, record count, locate, bookmarks and the filtered view.
#pragma once

#include "store/common.h"
#include "store/dataset.h"
#include "store/lookup_index.h"
#include "store/record.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::store {

namespace filter {
class TqelFilterExpression;
}
}  // namespace tessary::store

namespace tessary::file {
class TqelTableServices;
}

namespace tessary::store {

enum TFilterOption : std::uint8_t { foCaseInsensitive = 1, foNoPartialCompare = 2 };

using TFilterOptions = std::uint8_t;

enum TLocateOption : std::uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };

using TLocateOptions = std::uint8_t;

// Progress and performance settings kept only for their fixed values.
enum TqelProgressFlag : std::uint8_t { mtpcLoad = 1, mtpcSave = 2, mtpcCopy = 4 };

enum TqelPerformance { mtpfFast };

// Up to 256 fields, each with a one-byte set of compare options (TLocateOption bits).
class TqelFieldList
{
public:
    static constexpr std::size_t kMaxFields = 256;
    void Add(TField *field, std::uint8_t options);

    std::size_t Count() const { return m_fields.size(); }

    TField *Field(std::size_t i) const { return m_fields[i]; }

    std::uint8_t Options(std::size_t i) const { return m_options[i]; }

private:
    std::vector<TField *> m_fields;
    std::vector<std::uint8_t> m_options;
};

using TFilterRecordEvent = std::function<void(TDataSet &, bool &accept)>;

class TqelCustomMemTable : public TDataSet
{
public:
    explicit TqelCustomMemTable(std::string name = {});
    ~TqelCustomMemTable() override;

    // ---- Opening and closing --------------------------------------------------------------
    // Opens the table; nothing when open. Throws EMemTableError "There must be at least one
    // field", "Too many fielddefs. ..." or "Fielddef ... Datatype %d not supported." and then
    // stays inactive.
    void Open();
    // Cancels a pending edit and discards every record; nothing when closed.
    void Close();

    void SetActive(bool active) { active ? Open() : Close(); }

    // ---- Settings -------------------------------------------------------------------------
    std::int32_t AutoIncMinValue() const { return m_common.AutoIncMinValue; }

    // minimum := v; the counter rises to v - 1 when it is below.
    void SetAutoIncMinValue(std::int32_t value);

    std::uint32_t LocaleID() const { return m_localeID; }

    void SetLocaleID(std::uint32_t value);

    int LanguageID() const { return m_localeID & 0xFF; }

    int SubLanguageID() const { return (m_localeID >> 10) & 0x3F; }

    int SortID() const { return (m_localeID >> 16) & 0xF; }

    void SetLanguageID(int value);
    void SetSubLanguageID(int value);
    void SetSortID(int value);
    bool DesignActivation = true;
    bool AttachedAutoRefresh = true;
    int AttachMaxCount = 1;
    std::uint8_t ProgressFlags = mtpcLoad | mtpcSave | mtpcCopy;
    TqelPerformance Performance = mtpfFast;
    bool EnableIndexes = true;
    bool AutoAddIndexes = false;
    static constexpr const char *Version = "5.52";

    // ---- Lifecycle ------------------------------------------------------------------------
    // Append, Insert, Edit and Delete throw "<Name>: Cannot perform this operation on a closed
    // dataset" on a closed table; Post throws there as in browse, and Cancel does nothing. An
    // error of an event handler passes through. "Stored" means in the slots and the row order; the
    // views are told of every change through their data links.

    // Ends a pending edit (CheckBrowseMode), then begins a record to be added at the end. After
    // this call State() is dsInsert, Modified() is false, every field reads null except the
    // auto-increment field, which holds the counter + 1 (taken only by Post), and nothing is
    // stored yet. When OnNewRecord fails, the table is back in browse around the current
    // record and the error follows.
    void Append();
    // The same, the record to be added before the current record (at its row number).
    void Insert();
    // Nothing in edit or insert; Insert on a view without a current record. Otherwise, after
    // this call State() is dsEdit and the fields read a working copy of the current record
    // (a memo reads the stored block until it is written); nothing stored has changed.
    // OnEditError decides a failure: fail, abort (EAbort) or retry.
    void Edit();
    // Throws "<Name>: Dataset not in edit or insert mode" in browse. Asks the views for their
    // pending input, raises the counter to the record's ID, and throws EDatabaseError "Field
    // '<label>' must have a value" (the field's editor focused) for a required field left null.
    // After success the values are stored (an edit replaces the stored record's values and
    // marks it modified when a field was written; an insert takes the next slot and unique
    // number at its row), State() is dsBrowse, ContentVersion() has changed, and the posted
    // record is current when visible, else the next visible one, else the previous. After a
    // failure the state and the edit buffer are unchanged; OnPostError decides.
    void Post();
    // Nothing in browse. Otherwise the edit buffer is dropped: after this call State() is
    // dsBrowse and nothing stored has changed; after an append the last visible record is
    // current, else the visible record at or after the cursor's row, else the one before.
    void Cancel();
    // Cancel in insert. Throws "<Name>: Cannot perform this operation on an empty dataset"
    // without a current record. After success the current record (and any pending edit of it)
    // is gone, State() is dsBrowse, ContentVersion() has changed, and the visible record that
    // followed it is current, else the one before; bookmarks of it are no longer valid.
    // OnDeleteError decides a failure.
    void Delete();
    // The browse-mode check: in edit or insert, asks the views for their pending input, then
    // posts when modified, else cancels. Throws on a closed table.
    void CheckBrowseMode();

    // ---- Navigation -----------------------------------------------------------------------
    // Each of these first ends a pending edit (CheckBrowseMode) and fires BeforeScroll; each
    // throws what the filter throws for the record it tests (the cursor is then on no record).

    // After this call the first visible record is current, Bof() is true, and Eof() is true
    // only when no record is visible.
    void First();
    // Nothing moves at Eof(). Otherwise Bof() becomes false and the next visible record becomes
    // current; when there is none, the current record stays and Eof() becomes true.
    void Next();
    // Nothing moves at Bof(). Otherwise Eof() becomes false and the previous visible record
    // becomes current; when there is none, the current record stays and Bof() becomes true.
    void Prior();
    // After this call the last visible record is current, Eof() is true, and Bof() is true only
    // when no record is visible.
    void Last();

    bool Bof() const { return m_bof; }

    bool Eof() const { return m_eof; }

    // Visible records. Throws on a closed table.
    int RecordCount();
    // 1-based row position of the current record; -1 when closed, empty, inserting or none.
    int RecNo() const;
    void SetRecNo(int value);

    bool IsSequenced() const { return !m_filtered; }

    // Ends a pending edit and reloads the views around the current record.
    void Refresh();
    // Finds the first visible record whose key fields equal the key; makes it current.
    bool Locate(std::string_view keyFields, const TVariant &keyValues, TLocateOptions options);

    // The visible stored records in row order, without moving the cursor (for list views).
    // Kept until a record, the filter or its switches change; valid until the next change.
    const std::vector<TqelRecord *> &VisibleRecords();

    // The text of `field` (a string or memo field) in a stored record, as FieldText gives it
    // with that record current; empty when the value is null. Valid until the record changes.
    std::string_view StoredText(const TqelRecord &record, const TField &field) const
    {
        return record.Values[static_cast<std::size_t>(field.Index())].ReadText();
    }
    // The date-time of `field` in a stored record, as AsDateTime gives it with that record
    // current; 0 when the value is null.
    double StoredDateTime(const TqelRecord &record, const TField &field) const;

    // True when the record is in the list VisibleRecords() last returned (O(1)).
    bool InVisibleRecords(const TqelRecord &record) const
    {
        return m_visibleCacheValid && record.ViewStamp == m_viewStamp;
    }

    // Changes whenever VisibleRecords() makes a new list; while the list is kept, an unchanged
    // stamp means the same list.
    std::uint64_t VisibleRecordsStamp() const { return m_viewStamp; }

    // False when the last VisibleRecords() list is not kept (a record handler or a clock-reading
    // filter decides); InVisibleRecords then answers false.
    bool VisibleRecordsKept() const { return m_visibleCacheValid; }

    // Changes whenever a stored record is added, removed or changed, or the table is reloaded.
    std::uint64_t ContentVersion() const { return m_contentVersion; }

    // The bookmark of a stored record.
    TBookmark BookmarkOf(const TqelRecord &record) const;
    TBookmark GetBookmark() const;
    bool BookmarkValid(const TBookmark &bookmark) const;
    void GotoBookmark(const TBookmark &bookmark);
    int CompareBookmarks(const TBookmark &a, const TBookmark &b) const;

    // ---- Filter ---------------------------------------------------------------------------
    const std::string &Filter() const { return m_filterText; }

    void SetFilter(const std::string &text);

    bool Filtered() const { return m_filtered; }

    void SetFiltered(bool value);

    // SetFilter(text) then SetFiltered(true), taking `passing` as the records the filter lets
    // through instead of testing each again. Before: the caller tested every stored record, in
    // row order, with an expression parsed from `text` while ContentVersion() was `version` (a
    // search run in slices between keystrokes). When a pending edit posted here or anything else
    // has changed the records since, the records are tested as SetFilter does. Afterwards the
    // table is exactly as those two calls leave it; throws what they throw.
    void SetFilterPassing(const std::string &text,
                          std::vector<TqelRecord *> passing,
                          std::uint64_t version);

    TFilterOptions FilterOptions() const { return m_filterOptions; }

    void SetFilterOptions(TFilterOptions options);
    void SetOnFilterRecord(TFilterRecordEvent handler);

    // Filtered on and a parsed expression or a record handler exists.
    bool FilteringInForce() const { return m_filterInForce; }

    bool HasParsedFilter() const { return m_parsedFilter != nullptr; }

    // ---- Field access (TDataSet) ----------------------------------------------------------
    bool FieldIsNull(const TField &field) const override;
    std::string_view FieldText(const TField &field) const override;
    std::int32_t FieldInteger(const TField &field) const override;
    double FieldMSecs(const TField &field) const override;
    void WriteFieldText(const TField &field, std::string_view text) override;
    void WriteFieldInteger(const TField &field, std::int32_t value) override;
    void WriteFieldMSecs(const TField &field, double msecs) override;
    void ClearField(const TField &field) override;

    // ---- Storage ----------------------------------------------------------------------------
    // The record storage: slots, counters and the lock a loader or saver holds throughout.
    TqelCommon &Common() { return m_common; }

    const TqelCommon &Common() const { return m_common; }

    // Stored records in row order (the current index).
    const std::vector<TqelRecord *> &RowOrder() const { return m_indexes.RowOrder().Records; }

    // The stored record that is current in browse, or nullptr.
    TqelRecord *CurrentRecord() const;
    // The update status of that record (0 unmodified, 1 modified, 2 inserted, 3 deleted); 0 when
    // there is none.
    std::uint8_t CurrentUpdateStatus() const;

    // What a stream format does to the table beyond this (loading mode, a record read or written
    // in place of the current one, new fields, the end of a load) it reaches through
    // file::TqelTableServices (file/table_services.h); a loader hands it records through
    // TqelRecordSink (store/record_sink.h).

protected:
    const TqelRecord *ActiveRecord() const;
    TqelRecord *ActiveRecord();

private:
    friend class TqelBlobStream;
    friend class TqelBulkAppend;  // store/bulk_append.h: many new records at once
    friend class TqelRecordSink;  // store/record_sink.h: the records of a load
    friend class file::TqelTableServices;  // file/table_services.h: the stream formats' side

    TqelIndexes &Indexes() { return m_indexes; }

    // The record that field reads and writes address instead of the current record; nullptr
    // clears the designation.
    void SetRecordOverride(TqelRecord *record) { m_override = record; }

    TqelRecord *RecordOverride() const { return m_override; }

    // Loading mode: temporary insert state, no read-only checks, no numbering, no row-order
    // maintenance, notifications held back. Switching off returns to browse.
    void SetLoadingMode(bool on);

    bool LoadingMode() const { return m_loading; }

    // A fresh record: header reset, every field null.
    std::unique_ptr<TqelRecord> NewFreshRecord() const;
    // The same, made in the table's record pool: the cards of a load then lie one after another.
    std::unique_ptr<TqelRecord> NewLoadedRecord();
    // Stores a loaded record (next slot, next unique number); raises the counter to its ID.
    TqelRecord *AddLoadedRecord(std::unique_ptr<TqelRecord> record);
    // counter := minimum - 1.
    void ResetAutoIncCounter();
    // Closes the table, replaces its fields by the given ones and opens it again.
    void ReplaceTableDefinition(const std::vector<TFieldDescription> &fields);
    // Rebuilds the row order from the slot list, makes the first record current, refreshes.
    void AfterLoading();

    void CheckActive() const;
    void ComputeLayout();
    void ClearRecords();
    void EndEditBuffer();
    bool RecordVisible(TqelRecord *record);
    // Locate through the lookup index: false when the index cannot answer for these keys, else
    // `found` is the row Locate's walk would find (the row count for none).
    bool LocateIndexed(const TqelFieldList &keys, const TqelRecord &keyRecord, std::size_t &found);
    // The row of a stored record the lookup index is current for.
    std::size_t RowOfIndexed(const TqelRecord &record);
    // Scans from `from` (exclusive) in the given direction for a visible record; -1 if none.
    int FindVisible(int from, int step);
    // Makes the visible record at or after `position` current, else the previous visible one.
    void ResyncAround(int position);
    void SetCurrent(int position);
    void ParseFilterText();
    void RecomputeFilterInForce();
    void RebuildView();

    // A record or the filter changed: the visible-record cache no longer holds.
    void ContentChanged()
    {
        ++m_contentVersion;
        m_visibleCacheValid = false;
    }

    void FilterChanged() { m_visibleCacheValid = false; }

    bool FilterCacheable() const;
    // A new view stamp, given to every record of m_visibleCache.
    void StampVisibleCache();
    void DoNewRecordStep();
    // Append (at the end) or insert (before the current record): a fresh numbered edit buffer.
    void BeginInsert(bool append);
    void PrepareWrite(const TField &field);
    void AfterWrite(const TField &field);
    TqelFieldValue &WritableValue(const TField &field);
    std::string_view MemoBlockOf(const TqelRecord &record, int index) const;
    void SetMemoValue(const TField &field, std::string_view bytes);
    std::unique_ptr<TqelRecord> WorkingCopy(const TqelRecord &stored) const;
    void RunWithErrorHandler(const TDataSetErrorEvent &handler, const std::function<void()> &op);

    TqelCommon m_common;
    TqelIndexes m_indexes;
    TqelLookupIndex m_lookup;  // followed through Post and Delete, else rebuilt when next used
    std::uint32_t m_localeID = 1024;
    bool m_fieldsFromDefs = false;

    int m_cursor = -1;  // position of the current record in the row order, -1 for none
    bool m_bof = true;
    bool m_eof = true;
    std::unique_ptr<TqelRecord> m_editBuffer;
    int m_insertPosition = -1;  // 1-based; for Insert only
    bool m_appending = false;

    TqelRecord *m_override = nullptr;
    TqelRecord *m_filterRecord = nullptr;
    bool m_loading = false;

    std::string m_filterText;
    bool m_filtered = false;
    TFilterOptions m_filterOptions = 0;
    TFilterRecordEvent m_onFilterRecord;
    std::unique_ptr<filter::TqelFilterExpression> m_parsedFilter;
    bool m_filterInForce = false;

    std::uint64_t m_contentVersion = 0;
    std::vector<TqelRecord *> m_visibleCache;
    bool m_visibleCacheValid = false;
    std::uint64_t m_viewStamp = 0;
};

// The component placed on the main window; it publishes the settings of TqelCustomMemTable.
class TqelMemTable : public TqelCustomMemTable
{
public:
    using TqelCustomMemTable::TqelCustomMemTable;
};

// Field definitions of the card table, in order: ID, NAME, MAILING_ADDRESS, TEXT, DATE_CREATED.
void DefineCardFields(TqelMemTable &table);

}  // namespace tessary::store
