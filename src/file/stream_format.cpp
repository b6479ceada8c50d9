// The base steps of every stream format and the binary format's writer.
#include "file/run_collecting.h"

#include "file/stream.h"
#include "file/stream_format.h"
#include "file/table_services.h"
#include "file/value_reader.h"
#include "file/value_writer.h"
#include "store/memtable.h"

#include <unordered_set>

namespace tessary::file {

using namespace store;

TqelCustomStreamFormat::TqelCustomStreamFormat() = default;
TqelCustomStreamFormat::~TqelCustomStreamFormat() = default;

// Copies only the base class's flags; a binary format's sfUsingIndex and sfDataTypeHeader, the
// field maps, IndexDefs and the events are left as they were.
void TqelCustomStreamFormat::AssignFlags(const TqelCustomStreamFormat &source)
{
    sfData = source.sfData;
    sfCalculated = source.sfCalculated;
    sfLookup = source.sfLookup;
    sfNonVisible = source.sfNonVisible;
    sfBlobs = source.sfBlobs;
    sfDef = source.sfDef;
    sfIndexDef = source.sfIndexDef;
    sfFiltered = source.sfFiltered;
    sfIgnoreRange = source.sfIgnoreRange;
    sfIgnoreMasterDetail = source.sfIgnoreMasterDetail;
    sfDeltas = source.sfDeltas;
    sfDontFilterDeltas = source.sfDontFilterDeltas;
    sfAppend = source.sfAppend;
    sfFieldKind = source.sfFieldKind;
    sfFromStart = source.sfFromStart;
}

// The work stream stays null until BeginSave or BeginLoad sets it, so WorkStream() must not be
// used before then. Clearing m_unwinding keeps an earlier failed run from silencing the errors of
// this one.
void TqelCustomStreamFormat::Attach(TqelCustomMemTable *table, TStream *stream)
{
    m_table = table;
    m_callerStream = stream;
    m_workStream = nullptr;
    m_unwinding = false;
}

// Leaves m_table, the lock and the filter state alone, so the End step must already have released
// them.
void TqelCustomStreamFormat::Detach()
{
    m_callerStream = nullptr;
    m_workStream = nullptr;
    m_unwinding = false;
}

// Controls are disabled before the lock is taken; m_controlsDisabled is set only after
// DisableControls returns, so ReleaseTable re-enables them only when they really were disabled.
void TqelCustomStreamFormat::TakeTable()
{
    Table().DisableControls();
    m_controlsDisabled = true;
    m_lock = std::unique_lock<std::recursive_mutex>(Table().Common().Lock());
}

// Undoes TakeTable in reverse order. A second call does nothing, because the lock is no longer
// owned and the flag is already cleared.
void TqelCustomStreamFormat::ReleaseTable()
{
    if (m_lock.owns_lock()) {
        m_lock.unlock();
    }
    m_lock = {};
    if (m_controlsDisabled) {
        m_controlsDisabled = false;
        Table().EnableControls();
    }
}

// ---- Save ---------------------------------------------------------------------------------------

void TqelCustomStreamFormat::SelectSaveFields()
{
    const auto &fields = Table().Fields();
    // Every entry starts at -1, so a field that no rule below selects is skipped.
    SaveFieldMap.assign(fields.size(), -1);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TField &field = *fields[i];
        auto position = static_cast<std::int32_t>(i);
        std::int32_t &entry = SaveFieldMap[i];
        // Without sfSaveBlobs a blob field stays -1 whatever its kind. With it, the entry is
        // already set here, so a kind whose flag is clear does not unset it; only fkAggregate or
        // the visibility check can.
        if (IsBlobFieldType(field.DataType())) {
            if (!(sfBlobs & sfSaveBlobs)) {
                continue;
            }
            entry = position;
        }
        switch (field.FieldKind) {
            case fkData:
            case fkInternalCalc:
                if (sfData & sfSaveData) {
                    entry = position;
                }
                break;
            case fkCalculated:
                if (sfCalculated & sfSaveCalculated) {
                    entry = position;
                }
                break;
            case fkLookup:
                if (sfLookup & sfSaveLookup) {
                    entry = position;
                }
                break;
            case fkAggregate:
                entry = -1;
                break;
        }
        // Runs last and overrides every earlier choice. With sfNonVisible at 0, a hidden data
        // field ends as -1 even when sfSaveData is set.
        if (!field.Visible && !(sfNonVisible & sfSaveNonVisible)) {
            entry = -1;
        }
    }
}

void TqelCustomStreamFormat::BeginSave()
{
    TakeTable();
    try {
        // The card table keeps no range and no master-detail link; only the filter can hide
        // records here.
        m_wasRanged = false;
        m_wasMasterDetail = false;
        // Remembered so that RestoreAfterSave can switch the filter back on.
        m_wasFiltered = Table().Filtered();
        m_filterSwitchedOff = false;
        if (m_wasFiltered && (sfFiltered & sfSaveFiltered)) {
            // Marked first: the switch may fail half-way (posting a pending edit) and must then
            // be put back as well.
            m_filterSwitchedOff = true;
            Table().SetFiltered(false);
        }
        m_workStream = m_callerStream;
        // sfSaveAppend writes after the existing bytes, and sfSaveInsert writes from the current
        // position. With sfAppend at 0, the stream is cut to 0 bytes and written from the start.
        if (sfAppend & sfSaveAppend) {
            WorkStream().SetPosition(WorkStream().Size());
        } else if (!(sfAppend & sfSaveInsert)) {
            WorkStream().SetSize(0);
            WorkStream().SetPosition(0);
        }
        SelectSaveFields();
    } catch (...) {
        AbandonSave();
        throw;
    }
}

void TqelCustomStreamFormat::RunSave()
{
    // The definitions precede the records because the reader needs the fields first. If writing
    // throws, OnAfterSave does not run.
    if (OnBeforeSave) {
        OnBeforeSave(*this);
    }
    WriteDefinitions();
    WriteRecords();
    if (OnAfterSave) {
        OnAfterSave(*this);
    }
}

void TqelCustomStreamFormat::RestoreAfterSave()
{
    std::exception_ptr first;
    if (m_filterSwitchedOff) {
        // Cleared before the attempt, so a second restore does not switch the filter again.
        m_filterSwitchedOff = false;
        // Switching the filter back on rebuilds the view and can fail (an invalid mask); the
        // lock and the notifications are released all the same.
        RunCollecting(first, [&] {
            Table().SetFiltered(m_wasFiltered);
        });
    }
    RunCollecting(first, [&] {
        ReleaseTable();
    });
    // While unwinding, the failure already in flight wins and this one is dropped.
    if (first && !m_unwinding) {
        std::rethrow_exception(first);
    }
}

void TqelCustomStreamFormat::AbandonSave()
{
    // m_unwinding stays true until the next Attach.
    m_unwinding = true;
    RestoreAfterSave();
}

void TqelCustomStreamFormat::EndSave()
{
    RestoreAfterSave();
}

std::vector<std::string> TqelCustomStreamFormat::ListFieldNames() const
{
    // One name per table field, in order; SelectLoadFields sizes LoadFieldMap from this count, so
    // it must match Fields().
    std::vector<std::string> names;
    for (const auto &field : Table().Fields()) {
        names.push_back(field->DisplayName());
    }
    return names;
}

// ---- Binary format: construction and writing ----------------------------------------------------

TqelCustomBinaryStreamFormat::TqelCustomBinaryStreamFormat() = default;
TqelCustomBinaryStreamFormat::~TqelCustomBinaryStreamFormat() = default;

void TqelCustomBinaryStreamFormat::SetBufferSize(std::int32_t value)
{
    // For example, 4096 becomes 16384 and 65536 stays 65536. The value takes effect only for a
    // writer created by a later BeginSave.
    m_bufferSize = value < kMinBufferSize ? kMinBufferSize : value;
}

void TqelCustomBinaryStreamFormat::BeginSave()
{
    TqelCustomStreamFormat::BeginSave();
    try {
        m_writer =
            std::make_unique<ValueWriter>(WorkStream(), static_cast<std::size_t>(m_bufferSize));
        // The signature comes before the version, the order in which BeginLoad checks them.
        m_writer->WriteSignature();
        m_writer->WriteInteger(kWrittenStreamVersion);
    } catch (...) {
        // The base step has already taken the table, so the writer is dropped and the table is
        // restored before the error is rethrown.
        m_writer.reset();
        AbandonSave();
        throw;
    }
}

void TqelCustomBinaryStreamFormat::WriteFieldDefinition(const TField &field)
{
    // The field order here is the order ReadDefinitions reads: name, type name, size, display
    // name, mask, width, required, read-only, kind, default.
    ValueWriter &w = *m_writer;
    w.WriteString(field.FieldName());
    w.WriteString(TypeNameTable[static_cast<std::size_t>(field.DataType())]);
    w.WriteInteger(field.Size());
    w.WriteString(field.DisplayName());
    w.WriteString(field.EditMask);
    w.WriteInteger(field.EffectiveDisplayWidth());
    w.WriteBoolean(field.Required);
    w.WriteBoolean(field.ReadOnly);
    bool withKind = (sfFieldKind & sfSaveFieldKind) != 0;
    // Without sfSaveFieldKind, every field is written with the data kind's name.
    w.WriteString(withKind ? KindNameTable[static_cast<std::size_t>(field.FieldKind)]
                           : KindNameTable[fkData]);
    w.WriteString(field.DefaultExpression);
}

void TqelCustomBinaryStreamFormat::WriteDefinitions()
{
    ValueWriter &w = *m_writer;
    // Both lists are always written, even when they are empty, so that a reader finds the index
    // list after the field list.
    w.WriteListBegin();
    if (sfDef & sfSaveDef) {
        for (std::size_t i = 0; i < SaveFieldMap.size(); ++i) {
            // The same selection as WriteRecords, so the written definitions line up with the
            // values of each record.
            if (SaveFieldMap[i] != -1) {
                WriteFieldDefinition(Table().Field(static_cast<int>(i)));
            }
        }
    }
    w.WriteListEnd();
    w.WriteListBegin();
    if (sfIndexDef & sfSaveIndexDef) {
        for (const TIndexDescription &index : IndexDefs) {
            w.WriteString(index.Name);
            w.WriteString(index.Fields);
            w.WriteString(index.DisplayName);
            w.WriteBoolean(index.Descending);
            w.WriteBoolean(index.CaseInsensitive);
            w.WriteBoolean(index.NonMaintained);
            w.WriteBoolean(index.Unique);
        }
    }
    w.WriteListEnd();
}

void TqelCustomBinaryStreamFormat::WriteValue(const TField &field)
{
    ValueWriter &w = *m_writer;
    // The switch on EncodingOf matches SkipValue and ReadValueInto; a Boolean is taken from
    // AsInteger, so any nonzero value is written as true.
    switch (EncodingOf(field.DataType())) {
        case ValueEncoding::Integer:
            w.WriteInteger(field.AsInteger());
            break;
        case ValueEncoding::Boolean:
            w.WriteBoolean(field.AsInteger() != 0);
            break;
        case ValueEncoding::Float:
            w.WriteFloat(field.AsFloat());
            break;
        case ValueEncoding::Text:
            w.WriteString(field.TextView());
            break;
    }
}

std::vector<TqelRecord *> TqelCustomBinaryStreamFormat::RecordSource()
{
    std::vector<TqelRecord *> source;
    if (sfUsingIndex & sfSaveUsingIndex) {
        source = Table().RowOrder();
    } else {
        for (const auto &slot : Table().Common().Slots()) {
            // Empty storage slots are skipped.
            if (slot) {
                source.push_back(slot.get());
            }
        }
    }
    // The filter is not in force when BeginSave switched it off or it was never on; every record
    // is then kept.
    if (!Table().FilteringInForce()) {
        return source;
    }
    // The filter stayed on (sfSaveFiltered clear): keep only the records it lets through.
    std::vector<TqelRecord *> passing = Table().VisibleRecords();
    // A hash set makes each membership test constant time instead of a scan of the visible list.
    std::unordered_set<const TqelRecord *> visible(passing.begin(), passing.end());
    std::erase_if(source, [&](const TqelRecord *r) {
        return !visible.contains(r);
    });
    return source;
}

void TqelCustomBinaryStreamFormat::WriteRecords()
{
    ValueWriter &w = *m_writer;
    const auto &fields = Table().Fields();
    // For example, a SaveFieldMap of {0, -1, 2} writes a count of 2 and then the types of fields 0
    // and 2.
    if (sfDataTypeHeader & sfSaveDataTypeHeader) {
        w.WriteListBegin();
        std::int32_t written = 0;
        for (std::int32_t entry : SaveFieldMap) {
            written += entry != -1 ? 1 : 0;
        }
        w.WriteInteger(written);
        for (std::size_t i = 0; i < SaveFieldMap.size(); ++i) {
            if (SaveFieldMap[i] != -1) {
                w.WriteInteger(fields[i]->DataType());
            }
        }
        w.WriteListEnd();
    }
    w.WriteListBegin();
    for (TqelRecord *record : RecordSource()) {
        // Without sfSaveData, only records whose UpdateStatus is nonzero are written.
        if (!(sfData & sfSaveData) && record->UpdateStatus == 0) {
            continue;
        }
        // The table keeps no previous versions: a deleted record is its own oldest version, never
        // an inserted one, so it is written like the others.
        TqelTableServices(Table()).SetRecordOverride(record);
        w.WriteListBegin();
        // Each record is a list: its status, then for each selected field a null flag and, when
        // not null, the value.
        w.WriteInteger(record->UpdateStatus);
        for (std::size_t i = 0; i < SaveFieldMap.size(); ++i) {
            if (SaveFieldMap[i] == -1) {
                continue;
            }
            const TField &field = *fields[i];
            bool isNull = field.IsNull();
            w.WriteBoolean(isNull);
            if (!isNull) {
                WriteValue(field);
            }
        }
        w.WriteListEnd();
    }
    w.WriteListEnd();
}

void TqelCustomBinaryStreamFormat::EndSave()
{
    std::exception_ptr first;
    // Buffered bytes are flushed before the base step releases the table. The writer is dropped
    // even when the flush fails.
    if (m_writer) {
        RunCollecting(first, [&] {
            m_writer->FlushBuffer();
        });
        m_writer.reset();
    }
    TqelTableServices(Table()).SetRecordOverride(nullptr);
    RunCollecting(first, [&] {
        TqelCustomStreamFormat::EndSave();
    });
    // Only the first failure from the steps above is rethrown, and none at all while a failure is
    // already unwinding.
    if (first && !Unwinding()) {
        std::rethrow_exception(first);
    }
}

}  // namespace tessary::file
