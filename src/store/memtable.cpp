// Opening, closing, settings, field access and the record lifecycle of the card table.
#include "store/memtable.h"

#include "store/datetime.h"
#include "store/errors.h"
#include "store/filter/filter.h"
#include "store/text.h"

#include <algorithm>

namespace tessary::store {

namespace {

// The only field types Open accepts; a field of any other type makes Open throw.
bool SupportedType(TFieldType type)
{
    return type == ftAutoInc || type == ftString || type == ftMemo || type == ftDateTime;
}

// Called with the count a list would reach, before anything is added, so a failing check leaves
// the list as it was.
void CheckFieldCount(std::size_t count)
{
    if (count > TqelFieldList::kMaxFields) {
        throw EMemTableError("Too many fielddefs. Please raise QEL_MAX_FIELDS value.");
    }
}

}  // namespace

// Fields and their locate options sit in two parallel vectors at the same position; the count is
// checked before either push, so the two always stay the same length.
void TqelFieldList::Add(TField *field, std::uint8_t options)
{
    CheckFieldCount(m_fields.size() + 1);
    m_fields.push_back(field);
    m_options.push_back(options);
}

TqelCustomMemTable::TqelCustomMemTable(std::string name)
    : TDataSet(std::move(name))
{}

// m_override is a plain pointer that is only looked at, so it is just cleared; the working copy
// and the parsed filter are released here.
TqelCustomMemTable::~TqelCustomMemTable()
{
    m_override = nullptr;
    m_editBuffer.reset();
    m_parsedFilter.reset();
}

// ---- Opening and closing ----------------------------------------------------------------------

void TqelCustomMemTable::Open()
{
    // Opening an open table does nothing.
    if (Active()) {
        return;
    }
    std::lock_guard guard(m_common.Lock());
    // Either fields come from FieldDefs and are marked as made here, so Close and a failed type
    // check destroy them again, or fields already exist and FieldDefs is rewritten to mirror them.
    if (Fields().empty()) {
        if (FieldDefs.empty()) {
            throw EMemTableError("There must be at least one field");
        }
        CheckFieldCount(FieldDefs.size());
        CreateFieldsFromDefs();
        m_fieldsFromDefs = true;
    } else {
        FieldDefs.clear();
        for (const auto &field : Fields()) {
            FieldDefs.push_back({field->FieldName(), field->DataType(), field->Size(),
                                 field->Required, field->ReadOnly});
        }
    }
    // The message is built before DestroyFields, since it reads the field that is about to go;
    // fields the caller supplied are kept.
    for (const auto &field : Fields()) {
        if (!SupportedType(field->DataType())) {
            const std::string message = "Fielddef " + field->FieldName() + " (" +
                                        field->DisplayName() + ")" + " Datatype " +
                                        std::to_string(field->DataType()) + " not supported.";
            if (m_fieldsFromDefs) {
                DestroyFields();
                m_fieldsFromDefs = false;
            }
            throw EMemTableError(message);
        }
    }
    ComputeLayout();
    // The row order is rebuilt from every occupied slot of the common store, in slot order; empty
    // slots are skipped.
    m_indexes.RowOrder().Records.clear();
    for (const auto &slot : m_common.Slots()) {
        if (slot) {
            m_indexes.RowOrder().Records.push_back(slot.get());
        }
    }
    ContentChanged();
    m_cursor = -1;
    m_bof = m_eof = true;
    // The state is set to browse silently, so that filter parsing and RecomputeFilterInForce see
    // an active table, then set back to inactive so that SetState announces the real change.
    m_state = dsBrowse;  // announced below, once the view is positioned
    // A filter parse error is held and rethrown only after the table is open and positioned, so a
    // bad filter text still leaves the table usable.
    std::exception_ptr parseError;
    try {
        ParseFilterText();
    } catch (...) {
        parseError = std::current_exception();
    }
    RecomputeFilterInForce();
    m_state = dsInactive;
    SetState(dsBrowse);
    // FindVisible(-1, 1) searches forward from before the first row; -1 means no visible row,
    // which makes the view empty at both ends.
    m_cursor = FindVisible(-1, 1);
    m_eof = m_cursor < 0;
    DataEvent(deDataSetChange);
    if (parseError) {
        std::rethrow_exception(parseError);
    }
}

// The counter is one below the minimum because DoNewRecordStep gives counter + 1: with a minimum
// of 1 the counter is 0 and the first card gets 1. Only the first auto-increment field is used.
void TqelCustomMemTable::ComputeLayout()
{
    m_common.AutoIncCounter = m_common.AutoIncMinValue - 1;
    m_common.AutoIncFieldIndex = -1;
    for (const auto &field : Fields()) {
        if (field->DataType() == ftAutoInc) {
            m_common.AutoIncFieldIndex = field->Index();
            break;
        }
    }
}

void TqelCustomMemTable::Close()
{
    if (!Active()) {
        return;
    }
    // A pending edit or insert is cancelled before the lock is taken, so its events run unlocked.
    if (m_state == dsEdit || m_state == dsInsert) {
        Cancel();
    }
    std::lock_guard guard(m_common.Lock());
    ClearRecords();
    m_cursor = -1;
    m_bof = m_eof = true;
    m_parsedFilter.reset();
    m_filterInForce = false;
    m_override = nullptr;
    SetState(dsInactive);
    // Only fields that Open made from FieldDefs are destroyed; fields the caller supplied survive
    // closing.
    if (m_fieldsFromDefs) {
        DestroyFields();
        m_fieldsFromDefs = false;
    }
}

// The row order holds pointers into the common store, so it is emptied together with the store.
void TqelCustomMemTable::ClearRecords()
{
    ContentChanged();
    m_editBuffer.reset();
    m_indexes.RowOrder().Records.clear();
    m_common.ClearAll();
}

// ---- Settings ---------------------------------------------------------------------------------

void TqelCustomMemTable::SetAutoIncMinValue(std::int32_t value)
{
    // The counter only moves up. With counter 5, setting the minimum to 10 makes it 9 and the next
    // card gets 10; setting it to 3 leaves it at 5 and the next card gets 6, so no used number
    // returns.
    m_common.AutoIncMinValue = value;
    if (m_common.AutoIncCounter < value) {
        m_common.AutoIncCounter = static_cast<std::int32_t>(static_cast<std::int64_t>(value) - 1);
    }
}

void TqelCustomMemTable::SetLocaleID(std::uint32_t value)
{
    m_localeID = value;
}

// The locale id packs sort id × 65536, sub-language × 1024 and language. Each setter rebuilds it
// from its own value and the other two getters: sort 0, sub-language 1, language 9 gives 1024 + 9
// = 1033.
void TqelCustomMemTable::SetLanguageID(int value)
{
    m_localeID = static_cast<std::uint32_t>(SortID() * 65536 + SubLanguageID() * 1024 + value);
}

void TqelCustomMemTable::SetSubLanguageID(int value)
{
    m_localeID = static_cast<std::uint32_t>(SortID() * 65536 + value * 1024 + LanguageID());
}

void TqelCustomMemTable::SetSortID(int value)
{
    m_localeID = static_cast<std::uint32_t>(value * 65536 + SubLanguageID() * 1024 + LanguageID());
}

// ---- Field access -----------------------------------------------------------------------------

TqelRecord *TqelCustomMemTable::CurrentRecord() const
{
    // A cursor of -1 (before the first row) or one past the end gives no record.
    const auto &rows = RowOrder();
    if (m_cursor < 0 || static_cast<std::size_t>(m_cursor) >= rows.size()) {
        return nullptr;
    }
    return rows[static_cast<std::size_t>(m_cursor)];
}

std::uint8_t TqelCustomMemTable::CurrentUpdateStatus() const
{
    const TqelRecord *record = CurrentRecord();
    return record ? record->UpdateStatus : 0;
}

// Delegates to the non-const overload, which only reads members.
const TqelRecord *TqelCustomMemTable::ActiveRecord() const
{
    return const_cast<TqelCustomMemTable *>(this)->ActiveRecord();
}

TqelRecord *TqelCustomMemTable::ActiveRecord()
{
    // An override record wins over every state; otherwise filter testing reads the filter record,
    // editing or inserting reads the working copy, and browsing reads the cursor's row.
    if (m_override) {
        return m_override;
    }
    switch (m_state) {
        case dsFilter:
            return m_filterRecord;
        case dsEdit:
        case dsInsert:
            return m_editBuffer.get();
        case dsBrowse:
            return CurrentRecord();
        default:
            return nullptr;
    }
}

std::string_view TqelCustomMemTable::MemoBlockOf(const TqelRecord &record, int index) const
{
    const TqelFieldValue &value = record.Values[static_cast<std::size_t>(index)];
    if (!value.HasValue) {
        return {};
    }
    // A memo holding a value but an empty block is a working copy: WorkingCopy leaves memo blocks
    // with the stored record, and SetMemoValue never stores an empty block.
    if (!value.Text.Empty()) {
        return value.Text;
    }
    // A working copy reads the block of the stored record in its slot.
    if (!record.Stored) {
        if (const TqelRecord *stored = m_common.RecordInSlot(record.Slot)) {
            return stored->Values[static_cast<std::size_t>(index)].Text;
        }
    }
    return {};
}

double TqelCustomMemTable::StoredDateTime(const TqelRecord &record, const TField &field) const
{
    const TqelFieldValue &value = record.Values[static_cast<std::size_t>(field.Index())];
    // A null date reads as day 0.0.
    return value.HasValue ? MSecsToDateTime(value.MSecs) : 0.0;
}

bool TqelCustomMemTable::FieldIsNull(const TField &field) const
{
    const TqelRecord *record = ActiveRecord();
    // With no active record every field reads as null.
    return !record || !record->Values[static_cast<std::size_t>(field.Index())].HasValue;
}

std::string_view TqelCustomMemTable::FieldText(const TField &field) const
{
    const TqelRecord *record = ActiveRecord();
    if (!record) {
        return {};
    }
    const TqelFieldValue &value = record->Values[static_cast<std::size_t>(field.Index())];
    if (!value.HasValue) {
        return {};
    }
    switch (field.DataType()) {
        case ftString:
            return value.Text;
        case ftMemo:
            return MemoBlockOf(*record, field.Index());
        default:
            return {};
    }
}

// Null and no record both read as 0, so only FieldIsNull tells a null from a zero.
std::int32_t TqelCustomMemTable::FieldInteger(const TField &field) const
{
    const TqelRecord *record = ActiveRecord();
    if (!record) {
        return 0;
    }
    const TqelFieldValue &value = record->Values[static_cast<std::size_t>(field.Index())];
    return value.HasValue ? value.Int : 0;
}

double TqelCustomMemTable::FieldMSecs(const TField &field) const
{
    const TqelRecord *record = ActiveRecord();
    if (!record) {
        return 0;
    }
    const TqelFieldValue &value = record->Values[static_cast<std::size_t>(field.Index())];
    return value.HasValue ? value.MSecs : 0;
}

void TqelCustomMemTable::PrepareWrite(const TField &field)
{
    // Writing needs edit, insert or filter state; read-only fields are still written while
    // loading, which restores stored values.
    if (m_state != dsEdit && m_state != dsInsert && m_state != dsFilter) {
        DatabaseError("Dataset is not in edit mode.");
    }
    if (field.ReadOnly && !m_loading) {
        throw EDatabaseError("Field " + field.DisplayName() + " is read only");
    }
    if (!ActiveRecord()) {
        DatabaseError("Dataset is not in edit mode.");
    }
}

TqelFieldValue &TqelCustomMemTable::WritableValue(const TField &field)
{
    // Assumes PrepareWrite succeeded just before; the active record is not checked again.
    return ActiveRecord()->Values[static_cast<std::size_t>(field.Index())];
}

void TqelCustomMemTable::AfterWrite(const TField &field)
{
    // In filter state or through the override the value lands in a stored record, so the content
    // counts as changed.
    if (m_override || m_state == dsFilter) {
        ContentChanged();  // a stored record may have been written directly
    }
    // Filter-state writes and loading neither mark the record modified nor notify listeners.
    if (m_state == dsFilter || m_loading) {
        return;
    }
    m_modified = true;
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(&field));
}

void TqelCustomMemTable::WriteFieldText(const TField &field, std::string_view text)
{
    // Writes to a closed table are ignored.
    if (!Active()) {
        return;
    }
    std::lock_guard guard(m_common.Lock());
    PrepareWrite(field);
    switch (field.DataType()) {
        case ftString: {
            // The text is cut at its first zero byte, then Utf8Left limits it by the field's Size.
            WritableValue(field).StoreText(
                Utf8Left(UpToZero(text), static_cast<std::size_t>(field.Size())));
            break;
        }
        case ftMemo:
            SetMemoValue(field, text);
            return;  // SetMemoValue finishes the write
        case ftAutoInc:
        case ftDateTime:
            // Auto-increment and date fields parse text through the field's own SetAsString and
            // skip AfterWrite here.
            const_cast<TField &>(field).SetAsString(text);
            return;
        default:
            return;
    }
    AfterWrite(field);
}

void TqelCustomMemTable::SetMemoValue(const TField &field, std::string_view bytes)
{
    TqelFieldValue &value = WritableValue(field);
    if (bytes.empty()) {
        // Storing empty as null keeps the rule MemoBlockOf and Post rely on: a memo with a value
        // and an empty block was never written in the working copy.
        value.SetNull();  // an empty memo is null
    } else {
        value.StoreText(bytes);
    }
    AfterWrite(field);
}

void TqelCustomMemTable::WriteFieldInteger(const TField &field, std::int32_t v)
{
    if (!Active()) {
        return;
    }
    std::lock_guard guard(m_common.Lock());
    PrepareWrite(field);
    WritableValue(field).SetInteger(v);
    AfterWrite(field);
}

void TqelCustomMemTable::WriteFieldMSecs(const TField &field, double msecs)
{
    if (!Active()) {
        return;
    }
    std::lock_guard guard(m_common.Lock());
    PrepareWrite(field);
    WritableValue(field).SetMSecs(msecs);
    AfterWrite(field);
}

void TqelCustomMemTable::ClearField(const TField &field)
{
    if (!Active()) {
        return;
    }
    std::lock_guard guard(m_common.Lock());
    PrepareWrite(field);
    WritableValue(field).SetNull();
    AfterWrite(field);
}

// ---- Lifecycle --------------------------------------------------------------------------------

void TqelCustomMemTable::CheckActive() const
{
    if (!Active()) {
        DatabaseError("Cannot perform this operation on a closed dataset");
    }
}

// After this no edit or insert is pending unless Post throws: a modified buffer is posted, an
// unmodified one cancelled.
void TqelCustomMemTable::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode);
    if (m_state == dsEdit || m_state == dsInsert) {
        DataEvent(deUpdateRecord);
        if (m_modified) {
            Post();
        } else {
            Cancel();
        }
    }
}

std::unique_ptr<TqelRecord> TqelCustomMemTable::NewFreshRecord() const
{
    return std::make_unique<TqelRecord>(Fields().size());
}

std::unique_ptr<TqelRecord> TqelCustomMemTable::NewLoadedRecord()
{
    // Loaded records are built in the common store's record pool; fresh and working records are
    // built on the heap.
    return std::unique_ptr<TqelRecord>(new (m_common.RecordPool()) TqelRecord(Fields().size()));
}

std::unique_ptr<TqelRecord> TqelCustomMemTable::WorkingCopy(const TqelRecord &stored) const
{
    auto copy = std::make_unique<TqelRecord>(stored.Values.size());
    // Slot ties the copy to its stored record, which Post writes back to and MemoBlockOf reads
    // memo blocks from.
    copy->Position = m_cursor;
    copy->Slot = stored.Slot;
    copy->UniqueNumber = stored.UniqueNumber;
    copy->UpdateStatus = stored.UpdateStatus;
    for (std::size_t i = 0; i < stored.Values.size(); ++i) {
        // Memo blocks stay with the stored record.
        copy->Values[i].CopyFrom(stored.Values[i], Fields()[i]->DataType() != ftMemo);
    }
    return copy;
}

void TqelCustomMemTable::RunWithErrorHandler(const TDataSetErrorEvent &handler,
                                             const std::function<void()> &op)
{
    // Runs op until it succeeds. Without a handler the error is rethrown; daFail rethrows it,
    // daAbort throws EAbort, and any other answer runs op again from the start, so op must be
    // repeatable.
    for (;;) {
        try {
            op();
            return;
        } catch (const std::exception &e) {
            if (!handler) {
                throw;
            }
            TDataAction action = TDataAction::daFail;
            handler(*this, e, action);
            if (action == TDataAction::daFail) {
                throw;
            }
            if (action == TDataAction::daAbort) {
                throw EAbort();
            }
        }
    }
}

// OnNewRecord fires first, so an id it sets is overwritten. The id is counter + 1 with the counter
// left alone: counter 41 gives 42, and Post raises the counter to 42. Loaded records keep their
// own id.
void TqelCustomMemTable::DoNewRecordStep()
{
    Fire(OnNewRecord);
    const int autoInc = m_common.AutoIncFieldIndex;
    if (autoInc >= 0 && !m_loading) {
        // Unsigned arithmetic: a counter at the top of the range wraps instead of overflowing.
        m_editBuffer->Values[static_cast<std::size_t>(autoInc)].SetInteger(
            static_cast<std::int32_t>(static_cast<std::uint32_t>(m_common.AutoIncCounter) + 1u));
    }
}

void TqelCustomMemTable::Append()
{
    BeginInsert(true);
}

void TqelCustomMemTable::Insert()
{
    BeginInsert(false);
}

void TqelCustomMemTable::BeginInsert(bool append)
{
    CheckBrowseMode();
    // RecNo at this moment decides where Post puts an inserted card.
    m_insertPosition = RecNo();
    Fire(BeforeInsert);
    Fire(BeforeScroll);
    m_editBuffer = NewFreshRecord();
    m_editBuffer->BookmarkFlag = append ? bfEOF : bfInserted;
    m_appending = append;
    SetState(dsInsert);
    try {
        DoNewRecordStep();
    } catch (...) {
        m_editBuffer.reset();
        SetState(dsBrowse);
        ResyncAround(m_cursor < 0 ? 0 : m_cursor);
        throw;
    }
    m_modified = false;
    DataEvent(deDataSetChange);
    Fire(AfterInsert);
    Fire(AfterScroll);
}

void TqelCustomMemTable::Edit()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert) {
        return;
    }
    // Editing an empty view starts an insert instead.
    if (!CurrentRecord()) {
        Insert();
        return;
    }
    RunWithErrorHandler(OnEditError, [this] {
        Fire(BeforeEdit);
        m_editBuffer = WorkingCopy(*CurrentRecord());
        SetState(dsEdit);
    });
    DataEvent(deRecordChange);
    Fire(AfterEdit);
}

void TqelCustomMemTable::Post()
{
    if (m_state != dsEdit && m_state != dsInsert) {
        DatabaseError("Dataset not in edit or insert mode");
    }
    // Only the checks run under the error handler, so a retry repeats them without touching stored
    // data.
    RunWithErrorHandler(OnPostError, [this] {
        DataEvent(deUpdateRecord);
        DataEvent(deCheckBrowseMode);
        Fire(BeforePost);
        std::lock_guard guard(m_common.Lock());
        const int autoInc = m_common.AutoIncFieldIndex;
        if (autoInc >= 0) {
            const TqelFieldValue &id = m_editBuffer->Values[static_cast<std::size_t>(autoInc)];
            if (id.HasValue && m_common.AutoIncCounter < id.Int) {
                m_common.AutoIncCounter = id.Int;
            }
        }
        for (const auto &field : Fields()) {
            // Read-only and non-data fields are not required; the control of the missing field
            // gets focus before the error.
            if (field->Required && !field->ReadOnly && field->FieldKind == fkData &&
                !m_editBuffer->Values[static_cast<std::size_t>(field->Index())].HasValue) {
                DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(field.get()));
                throw EDatabaseError("Field '" + field->DisplayName() + "' must have a value");
            }
        }
    });
    std::unique_lock guard(m_common.Lock());
    // The index is followed only if it was current before this change; Arrived then marks it
    // current at the version after ContentChanged.
    const bool followLookup = m_lookup.CurrentAt(m_contentVersion);
    int position;
    TqelRecord *stored;
    if (m_state == dsEdit) {
        // The stored record is found again by slot and may have gone since Edit.
        stored = m_common.RecordInSlot(m_editBuffer->Slot);
        if (!stored) {
            throw EMemTableInvalidRecord("Invalid record");
        }
        if (m_modified) {
            stored->UpdateStatus = 1;
        }
        if (followLookup) {
            // Leaving runs while the old values are in place, so the index entry is found under
            // its old hash.
            m_lookup.Leaving(*stored);
        }
        for (std::size_t i = 0; i < stored->Values.size(); ++i) {
            TqelFieldValue &from = m_editBuffer->Values[i];
            // A memo not written holds no block in the working copy: the stored block stays.
            const bool unwrittenMemo =
                Fields()[i]->DataType() == ftMemo && from.HasValue && from.Text.Empty();
            stored->Values[i].MoveFrom(std::move(from), !unwrittenMemo);
        }
        position = m_cursor;
    } else {
        stored = m_common.StorePostedRecord(*m_editBuffer);
        auto &rows = m_indexes.RowOrder().Records;
        if (m_appending) {
            position = static_cast<int>(rows.size());
        } else {
            // Inserts go before the row RecNo named: RecNo 3 puts the card at row 2, and a RecNo
            // of 0 or below puts it at row 0.
            position = std::clamp(m_insertPosition - 1, 0, static_cast<int>(rows.size()));
        }
        rows.insert(rows.begin() + position, stored);
    }
    m_editBuffer.reset();
    ContentChanged();
    if (followLookup) {
        m_lookup.Arrived(RowOrder(), stored, position, m_contentVersion);
    }
    // The lock is released before the state change and the after-post events run.
    guard.unlock();
    SetState(dsBrowse);
    ResyncAround(position);
    Fire(AfterPost);
}

void TqelCustomMemTable::Cancel()
{
    if (m_state != dsEdit && m_state != dsInsert) {
        return;
    }
    const bool wasInsert = m_state == dsInsert;
    DataEvent(deCheckBrowseMode);
    Fire(BeforeCancel);
    if (wasInsert) {
        Fire(BeforeScroll);
    }
    m_editBuffer.reset();
    SetState(dsBrowse);
    // A cancelled append goes to the last visible row, searching back from past the end; other
    // cancels resync around the cursor.
    if (wasInsert && m_appending) {
        m_cursor = FindVisible(static_cast<int>(RowOrder().size()), -1);
        m_bof = m_eof = m_cursor < 0;
        DataEvent(deDataSetChange);
    } else {
        ResyncAround(m_cursor < 0 ? 0 : m_cursor);
    }
    Fire(AfterCancel);
    if (wasInsert) {
        Fire(AfterScroll);
    }
}

void TqelCustomMemTable::Delete()
{
    CheckActive();
    // Deleting a card not yet posted only cancels it.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (!CurrentRecord()) {
        DatabaseError("Cannot perform this operation on an empty dataset");
    }
    int position = m_cursor;
    RunWithErrorHandler(OnDeleteError, [this, &position] {
        DataEvent(deCheckBrowseMode);
        Fire(BeforeDelete);
        Fire(BeforeScroll);
        std::lock_guard guard(m_common.Lock());
        // The record is read again under the lock, after the before-delete handlers.
        TqelRecord *record = CurrentRecord();
        if (!record) {
            DatabaseError("Cannot perform this operation on an empty dataset");
        }
        position = m_cursor;
        const bool followLookup = m_lookup.CurrentAt(m_contentVersion);
        if (followLookup) {
            m_lookup.Leaving(*record);
        }
        auto &rows = m_indexes.RowOrder().Records;
        rows.erase(rows.begin() + position);
        m_editBuffer.reset();  // pending changes go with the record
        m_cursor = -1;
        m_common.RemoveRecord(record);
        ContentChanged();
        if (followLookup) {
            // Arrived with no record only brings the index to the new version; Leaving already
            // removed the card's entry.
            m_lookup.Arrived(rows, nullptr, -1, m_contentVersion);
        }
    });
    SetState(dsBrowse);
    // The cursor was cleared; resync finds the visible row nearest the deleted one's place.
    ResyncAround(position);
    Fire(AfterDelete);
    Fire(AfterScroll);
}

// ---- Services for the stream format -----------------------------------------------------------

void TqelCustomMemTable::SetLoadingMode(bool on)
{
    if (on == m_loading) {
        return;
    }
    // Loading runs in insert state with controls disabled, so PrepareWrite accepts writes,
    // AfterWrite stays quiet and DoNewRecordStep assigns no id.
    if (on) {
        DisableControls();
        m_loading = true;
        SetState(dsInsert);
    } else {
        m_loading = false;
        SetState(dsBrowse);
        EnableControls();
    }
}

TqelRecord *TqelCustomMemTable::AddLoadedRecord(std::unique_ptr<TqelRecord> record)
{
    std::lock_guard guard(m_common.Lock());
    // A streamed record is resized to the current field count before it is stored.
    record->Values.resize(Fields().size());
    TqelRecord *stored = m_common.AddLoadedRecord(std::move(record));
    ContentChanged();
    // The counter rises to the highest loaded id, so new cards follow it. The row order is left
    // alone until AfterLoading.
    const int autoInc = m_common.AutoIncFieldIndex;
    if (autoInc >= 0) {
        const TqelFieldValue &id = stored->Values[static_cast<std::size_t>(autoInc)];
        if (id.HasValue && m_common.AutoIncCounter < id.Int) {
            m_common.AutoIncCounter = id.Int;
        }
    }
    return stored;
}

void TqelCustomMemTable::ResetAutoIncCounter()
{
    // The subtraction is done in 64 bits so a minimum of INT32_MIN cannot overflow it.
    m_common.AutoIncCounter =
        static_cast<std::int32_t>(static_cast<std::int64_t>(m_common.AutoIncMinValue) - 1);
}

void TqelCustomMemTable::ReplaceTableDefinition(const std::vector<TFieldDescription> &fields)
{
    Close();
    // The count and names are checked before anything is destroyed, so a bad definition keeps the
    // old fields.
    CheckFieldCount(fields.size());
    for (const TFieldDescription &d : fields) {
        if (d.Name.empty()) {
            throw EDatabaseError("Field name missing");
        }
    }
    DestroyFields();
    FieldDefs.clear();
    std::vector<std::unique_ptr<TField>> objects;
    int index = 0;
    for (const TFieldDescription &d : fields) {
        TFieldDef def{d.Name, d.DataType, d.Size, d.Required, d.ReadOnly};
        FieldDefs.push_back(def);
        auto field = CreateField(*this, def, index++);
        // A label equal to the field name is kept empty.
        field->DisplayLabel = d.DisplayLabel == d.Name ? std::string() : d.DisplayLabel;
        field->EditMask = d.EditMask;
        field->DisplayWidth = d.DisplayWidth;
        field->FieldKind = d.FieldKind;
        field->DefaultExpression = d.DefaultExpression;
        field->Visible = d.Visible;
        objects.push_back(std::move(field));
    }
    AdoptFields(std::move(objects));
    // The fields are adopted, not made from defs, so Close keeps them and Open rewrites FieldDefs
    // from them.
    m_fieldsFromDefs = false;
    Open();
}

void TqelCustomMemTable::AfterLoading()
{
    std::lock_guard guard(m_common.Lock());
    ContentChanged();
    // The row order is rebuilt from the slots the load filled, then the cursor moves to the first
    // visible row.
    auto &rows = m_indexes.RowOrder().Records;
    rows.clear();
    for (const auto &slot : m_common.Slots()) {
        if (slot) {
            rows.push_back(slot.get());
        }
    }
    m_cursor = -1;
    m_cursor = FindVisible(-1, 1);
    m_bof = true;
    m_eof = m_cursor < 0;
    DataEvent(deDataSetChange);
}

void DefineCardFields(TqelMemTable &table)
{
    // Each entry is name, type, size, required, read-only, the order Open uses when rewriting
    // FieldDefs; ID, NAME and DATE_CREATED are required, and NAME holds up to 50.
    table.FieldDefs = {
        {"ID", ftAutoInc, 0, true, false},
        {"NAME", ftString, 50, true, false},
        {"MAILING_ADDRESS", ftMemo, 0, false, false},
        {"TEXT", ftMemo, 0, false, false},
        {"DATE_CREATED", ftDateTime, 0, true, false},
    };
}

}  // namespace tessary::store
