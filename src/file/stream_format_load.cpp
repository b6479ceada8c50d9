// The load steps: the base steps of every stream format and the binary format's reader.
#include "file/file_errors.h"
#include "file/run_collecting.h"
#include "file/stream.h"
#include "file/stream_format.h"
#include "file/table_services.h"
#include "file/value_reader.h"
#include "store/datetime.h"
#include "store/errors.h"
#include "store/memtable.h"
#include "store/record_sink.h"
#include "store/text.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tessary::file {

using namespace store;

namespace {

// Day counts the table can hold: from 1 January of year 1 up to the end of year 9999.
constexpr double kFirstDay = -693593.0;
constexpr double kDayAfterLast = 2958466.0;

// A day count read for a date or time: nothing for a null one (0 or not a number); a day outside
// the calendar cannot be held or shown again, and only a damaged file has one.
std::optional<double> DayCount(double value)
{
    if (value == 0 || std::isnan(value)) {
        return std::nullopt;
    }
    if (!(value >= kFirstDay && value < kDayAfterLast)) {
        throw EFilerError(kInvalidPropertyValue);
    }
    return value;
}

// The field types of the card table, whose values are decoded straight into the fresh record as
// the field objects would store them: a name cut at a zero byte and to its size, an empty memo
// null, a date-time in milliseconds.
bool DecodedDirectly(TFieldType type)
{
    return type == ftAutoInc || type == ftDateTime || type == ftString || type == ftMemo;
}

// Decodes one value of a card-table type into value `index` of the sink's record. True when the
// value points into the reader's bytes.
bool ReadDirectValue(
    ValueReader &r, TFieldType type, std::size_t size, TqelRecordSink &sink, std::size_t index)
{
    switch (type) {
        case ftAutoInc:
            sink.SetInteger(index, r.ReadInteger());
            return false;
        case ftDateTime:
            if (const std::optional<double> days = DayCount(r.ReadFloat().ToDouble())) {
                sink.SetMSecs(index, DateTimeToMSecs(*days));
            } else {
                sink.SetNull(index);
            }
            return false;
        case ftMemo: {
            std::string converted;
            const std::string_view text = r.ReadStringView(converted);
            if (text.empty()) {
                sink.SetNull(index);
            } else if (r.InBlock(text)) {
                sink.BorrowText(index, text);
                return true;
            } else {
                sink.CopyText(index, text);
            }
            return false;
        }
        default: {  // ftString
            std::string converted;
            const std::string_view text = r.ReadStringView(converted);
            // Names are copied one after another: a search through all of them then reads one
            // short stretch of memory instead of a line between every card's notes.
            sink.CopyText(index, text.substr(0, Utf8PrefixBytes(UpToZero(text), size)));
            return false;
        }
    }
}

}  // namespace

// ---- Base steps ---------------------------------------------------------------------------------

void TqelCustomStreamFormat::SelectLoadFields()
{
    std::vector<std::string> names = ListFieldNames();
    LoadFieldMap.assign(names.size(), -1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        MapLoadField(static_cast<int>(i));
    }
    for (std::size_t i = 0; i < LoadFieldMap.size(); ++i) {
        std::int32_t &entry = LoadFieldMap[i];
        if (entry == -1) {
            continue;
        }
        const TField &field = Table().Field(static_cast<int>(i));
        switch (field.FieldKind) {
            case fkCalculated:
                entry = (sfCalculated & sfLoadCalculated) ? entry : -1;
                break;
            case fkLookup:
                entry = (sfLookup & sfLoadLookup) ? entry : -1;
                break;
            case fkData:
            case fkInternalCalc:
                entry = (sfData & sfLoadData) ? entry : -1;
                break;
            case fkAggregate:
                entry = -1;
                break;
        }
        if (IsBlobFieldType(field.DataType()) && !(sfBlobs & sfLoadBlobs)) {
            entry = -1;
        }
        if (!field.Visible && !(sfNonVisible & sfLoadNonVisible)) {
            entry = -1;
        }
    }
}

void TqelCustomStreamFormat::BeginLoad()
{
    TakeTable();
    m_workStream = m_callerStream;
    if (sfFromStart & sfLoadFromStart) {
        WorkStream().SetPosition(0);
    }
    SelectLoadFields();
}

void TqelCustomStreamFormat::RunLoad()
{
    if (OnBeforeLoad) {
        OnBeforeLoad(*this);
    }
    ReadDefinitions();
    SelectLoadFields();
    if (LoadFieldMap.empty()) {
        throw EMemTableError("Couldnt determine field count for load.");
    }
    ReadRecords();
    if (OnAfterLoad) {
        OnAfterLoad(*this);
    }
}

void TqelCustomStreamFormat::EndLoad()
{
    std::exception_ptr first;
    // The card table never repositions after a load: it always ends on its first record.
    if (Table().Active()) {
        RunCollecting(first, [&] {
            TqelTableServices(Table()).AfterLoading();
        });
    }
    RunCollecting(first, [&] {
        ReleaseTable();
    });
    if (first && !Unwinding()) {
        std::rethrow_exception(first);
    }
}

// ---- Binary format ------------------------------------------------------------------------------

void TqelCustomBinaryStreamFormat::MapLoadField(int index)
{
    LoadFieldMap[static_cast<std::size_t>(index)] = index;
}

void TqelCustomBinaryStreamFormat::BeginLoad()
{
    TqelCustomStreamFormat::BeginLoad();
    m_streamSize = WorkStream().Size();
    m_recordCounter = 0;
    m_typeHeader.clear();
    m_reader = std::make_unique<ValueReader>(WorkStream());
    std::array<std::uint8_t, 4> signature{};
    m_reader->Read(signature.data(), signature.size());
    if (signature != kSignature) {
        throw EFilerError(kInvalidStreamFormat);
    }
    m_indexDefsTaken = false;
    if (m_reader->NextTag() == ValueTag::TagList) {
        m_streamVersion = kVersionWithoutNumber;
    } else {
        m_streamVersion = m_reader->ReadInteger();
    }
}

bool TqelCustomBinaryStreamFormat::HasNullFlags() const
{
    return m_streamVersion >= kVersionNullFlags;
}

void TqelCustomBinaryStreamFormat::ReadDefinitions()
{
    ValueReader &r = *m_reader;
    const bool loadDef = (sfDef & sfLoadDef) != 0;
    std::vector<TFieldDescription> fields;
    bool anyEntry = false;
    try {
        r.ReadListBegin();
        while (!r.EndOfList()) {
            anyEntry = true;
            TFieldDescription field;
            field.Name = r.ReadString();
            std::string typeName = r.ReadString();
            field.Size = r.ReadInteger();
            field.DisplayLabel = r.ReadString();
            field.EditMask = r.ReadString();
            field.DisplayWidth = r.ReadInteger();
            field.Required = r.ReadBoolean();
            field.ReadOnly = r.ReadBoolean();
            std::string kindName =
                m_streamVersion >= kVersionKindNames ? r.ReadString() : std::string("Data");
            if (m_streamVersion >= kVersionDefaults) {
                field.DefaultExpression = r.ReadString();
            }
            std::optional<TFieldType> type = FieldTypeByName(typeName);
            if (!type || !IsSupportedFieldType(*type)) {
                throw EMemTableError(Format("Unknown field type (%s)", typeName));
            }
            field.DataType = *type;
            field.FieldKind = FieldKindByName(kindName);
            if (loadDef) {
                fields.push_back(std::move(field));
            }
        }
        r.ReadListEnd();
        if (m_streamVersion >= kVersionIndexDefs) {
            ReadIndexDefinitions();
        }
    } catch (...) {
        // The table is reopened with the fields read so far, as after a complete list; the
        // caller must not go on with it, but it is never left half-built.
        if (anyEntry && loadDef && !fields.empty()) {
            try {
                TqelTableServices(Table()).ReplaceTableDefinition(fields);
            } catch (...) {
            }
        }
        throw;
    }
    if (anyEntry) {
        if (loadDef) {
            TqelTableServices(Table()).ReplaceTableDefinition(fields);
        } else if (!Table().Active()) {
            Table().Open();
        }
    }
}

void TqelCustomBinaryStreamFormat::ReadIndexDefinitions()
{
    ValueReader &r = *m_reader;
    const bool take = (sfDef & sfLoadDef) && (sfIndexDef & sfLoadIndexDef);
    r.ReadListBegin();
    bool first = true;
    while (!r.EndOfList()) {
        TIndexDescription index;
        index.Name = r.ReadString();
        index.Fields = r.ReadString();
        index.DisplayName = r.ReadString();
        index.Descending = r.ReadBoolean();
        index.CaseInsensitive = r.ReadBoolean();
        index.NonMaintained = r.ReadBoolean();
        index.Unique = r.ReadBoolean();
        if (take) {
            if (first) {
                IndexDefs.clear();
            }
            // The definition is added under its name and then renamed to its display name.
            index.Name = index.DisplayName;
            IndexDefs.push_back(std::move(index));
            m_indexDefsTaken = true;
        }
        first = false;
    }
    r.ReadListEnd();
}

void TqelCustomBinaryStreamFormat::ReadTypeHeader()
{
    ValueReader &r = *m_reader;
    r.ReadListBegin();
    std::int32_t count = r.ReadInteger();
    // Entries grow one by one: each takes at least two bytes of the stream, so a damaged count
    // ends in "Stream read error" long before it costs memory.
    for (std::int32_t i = 0; i < count; ++i) {
        m_typeHeader.push_back(static_cast<std::uint8_t>(r.ReadInteger()));
    }
    r.ReadListEnd();
}

void TqelCustomBinaryStreamFormat::SkipValue(TFieldType type)
{
    ValueReader &r = *m_reader;
    switch (EncodingOf(type)) {
        case ValueEncoding::Integer:
            r.ReadInteger();
            break;
        case ValueEncoding::Boolean:
            r.ReadBoolean();
            break;
        case ValueEncoding::Float:
            r.ReadFloat();
            break;
        case ValueEncoding::Text:
            r.ReadString();
            break;
    }
}

// The four field types of the card table are decoded straight into the sink's record; any other
// type goes through its field object.
void TqelCustomBinaryStreamFormat::ReadValueInto(TField &field, TqelRecordSink &sink)
{
    ValueReader &r = *m_reader;
    const TFieldType type = field.DataType();
    if (DecodedDirectly(type)) {
        m_borrowed = ReadDirectValue(r, type, static_cast<std::size_t>(field.Size()), sink,
                                     static_cast<std::size_t>(field.Index())) ||
                     m_borrowed;
        return;
    }
    switch (EncodingOf(type)) {
        case ValueEncoding::Integer:
            field.SetAsInteger(r.ReadInteger());
            break;
        case ValueEncoding::Boolean:
            field.SetAsInteger(r.ReadBoolean() ? 1 : 0);
            break;
        case ValueEncoding::Float: {
            double value = r.ReadFloat().ToDouble();
            if (type == ftDate || type == ftTime) {
                if (const std::optional<double> days = DayCount(value)) {
                    field.SetAsFloat(*days);
                } else {
                    field.Clear();
                }
                break;
            }
            if (type == ftCurrency || type == ftBCD) {
                value = std::nearbyint(value * 10000.0) / 10000.0;
            }
            field.SetAsFloat(value);
            break;
        }
        case ValueEncoding::Text: {
            std::string converted;
            field.SetAsString(r.ReadStringView(converted));
            break;
        }
    }
}

void TqelCustomBinaryStreamFormat::ReadRecordValues(TqelRecordSink &sink)
{
    ValueReader &r = *m_reader;
    const bool nullFlags = HasNullFlags();
    if (!m_directFields.empty()) {
        // Every field of the stream is a field of the card table's kinds, each in its own place.
        bool borrowed = false;
        for (std::size_t i = 0; i < m_directFields.size(); ++i) {
            if (nullFlags && r.ReadBoolean()) {
                sink.SetNull(i);
            } else {
                borrowed = ReadDirectValue(r, m_directFields[i].first, m_directFields[i].second,
                                           sink, i) ||
                           borrowed;
            }
        }
        m_borrowed = m_borrowed || borrowed;
        return;
    }
    for (std::size_t i = 0; i < LoadFieldMap.size(); ++i) {
        if (LoadFieldMap[i] != -1) {
            TField &field = Table().Field(static_cast<int>(i));
            if (nullFlags && r.ReadBoolean()) {
                field.Clear();
            } else {
                ReadValueInto(field, sink);
            }
        } else if (!m_typeHeader.empty()) {
            if (nullFlags && r.ReadBoolean()) {
                continue;
            }
            auto type =
                i < m_typeHeader.size() ? static_cast<TFieldType>(m_typeHeader[i]) : ftUnknown;
            SkipValue(type);
        }
    }
}

void TqelCustomBinaryStreamFormat::ReadRecords()
{
    ValueReader &r = *m_reader;
    TqelCustomMemTable &table = Table();
    if (!table.Active()) {
        table.Open();
    }
    TqelTableServices(table).SetLoadingMode(true);
    m_loadingMode = true;
    TqelTableServices(table).ResetAutoIncCounter();
    if (sfDataTypeHeader & sfLoadDataTypeHeader) {
        ReadTypeHeader();
    }
    m_directFields.clear();
    for (std::size_t i = 0; i < LoadFieldMap.size(); ++i) {
        const TFieldType type = LoadFieldMap[i] == static_cast<std::int32_t>(i)
                                    ? table.Field(static_cast<int>(i)).DataType()
                                    : ftUnknown;
        if (!DecodedDirectly(type)) {
            m_directFields.clear();
            break;
        }
        m_directFields.emplace_back(
            type, static_cast<std::size_t>(table.Field(static_cast<int>(i)).Size()));
    }
    const bool wrapped = m_streamVersion >= kVersionRecordLists;
    // The notes of the loaded cards point into the bytes read from the stream instead of being
    // copied; the table keeps those bytes from the first record on.
    const char *kept = nullptr;
    m_borrowed = false;
    TqelRecordSink sink(table);
    r.ReadListBegin();
    // The slots are sized in advance from the stream's size, once the first records show how
    // many bytes a record takes.
    constexpr std::int64_t kSampleRecords = 64;
    const std::int64_t listBytes = r.Remaining();
    std::int64_t records = 0;
    while (!r.EndOfList()) {
        if (++records == kSampleRecords + 1 && listBytes > r.Remaining()) {
            const std::int64_t perRecord = (listBytes - r.Remaining()) / kSampleRecords;
            sink.Reserve(
                static_cast<std::size_t>(r.Remaining() / std::max<std::int64_t>(perRecord, 16)));
        }
        if (!kept) {
            std::shared_ptr<TqelByteBlock> block = r.Block();
            kept = block->Data();
            sink.KeepBlock(std::move(block));
        }
        // Only an unwrapped record needs the check below; the stream's position costs a call.
        const std::int64_t before = wrapped ? 0 : r.Remaining();
        m_recordCounter = (m_recordCounter + 1) % 100;
        if (wrapped) {
            r.ReadListBegin();
            sink.Begin(static_cast<std::uint8_t>(r.ReadInteger()));
        } else {
            sink.Begin(0);
        }
        ReadRecordValues(sink);
        sink.End();
        if (wrapped) {
            // Older versions of the record follow, newest first; the table keeps no versions,
            // so they are read and dropped.
            while (!r.EndOfList()) {
                sink.Begin(static_cast<std::uint8_t>(r.ReadInteger()), false);
                ReadRecordValues(sink);
                sink.End();
            }
            r.ReadListEnd();
        } else if (r.Remaining() == before) {
            // An unwrapped record of fields that are all skipped without a type header reads
            // nothing; the list would never end.
            throw EFilerError(kInvalidPropertyValue);
        }
    }
    if (kept && !m_borrowed) {
        sink.ReleaseBlock(kept);  // every text was converted: no record points into the bytes
    }
    r.ReadListEnd();
    TqelTableServices(table).SetLoadingMode(false);
    m_loadingMode = false;
}

void TqelCustomBinaryStreamFormat::EndLoad()
{
    std::exception_ptr first;
    m_reader.reset();
    TqelTableServices(Table()).SetRecordOverride(nullptr);
    if (m_loadingMode) {
        m_loadingMode = false;
        RunCollecting(first, [&] {
            TqelTableServices(Table()).SetLoadingMode(false);
        });
    }
    RunCollecting(first, [&] {
        TqelCustomStreamFormat::EndLoad();
    });
    if (first && !Unwinding()) {
        std::rethrow_exception(first);
    }
}

}  // namespace tessary::file
