// The stream format components: TqelCustomStreamFormat (the steps common to every format),
// TqelCustomBinaryStreamFormat (the tagged binary encoding of stream_layout.h) and
// TqelBinaryStreamFormat (the component the main window owns). The table operations of
// table_io.h drive them: BeginSave, RunSave, EndSave for a write; BeginLoad, RunLoad, EndLoad for
// a read.
#pragma once

#include "store/fields.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tessary::store {
class TqelCustomMemTable;
class TqelRecordSink;
struct TqelRecord;
}  // namespace tessary::store

namespace tessary::file {

class TStream;
class ValueReader;
class ValueWriter;

// Stream flags. Each property is a one-byte set: the save element is bit 0, the load element
// bit 1 (sfAppend has two save elements).
enum TqelStreamFlagUsingIndex : std::uint8_t { sfSaveUsingIndex = 1 };

enum TqelStreamFlagData : std::uint8_t { sfSaveData = 1, sfLoadData = 2 };

enum TqelStreamFlagCalculated : std::uint8_t { sfSaveCalculated = 1, sfLoadCalculated = 2 };

enum TqelStreamFlagLookup : std::uint8_t { sfSaveLookup = 1, sfLoadLookup = 2 };

enum TqelStreamFlagNonVisible : std::uint8_t { sfSaveNonVisible = 1, sfLoadNonVisible = 2 };

enum TqelStreamFlagBlobs : std::uint8_t { sfSaveBlobs = 1, sfLoadBlobs = 2 };

enum TqelStreamFlagDef : std::uint8_t { sfSaveDef = 1, sfLoadDef = 2 };

enum TqelStreamFlagIndexDef : std::uint8_t { sfSaveIndexDef = 1, sfLoadIndexDef = 2 };

enum TqelStreamFlagFiltered : std::uint8_t { sfSaveFiltered = 1 };

enum TqelStreamFlagIgnoreRange : std::uint8_t { sfSaveIgnoreRange = 1 };

enum TqelStreamFlagIgnoreMasterDetail : std::uint8_t { sfSaveIgnoreMasterDetail = 1 };

enum TqelStreamFlagDeltas : std::uint8_t { sfSaveDeltas = 1, sfLoadDeltas = 2 };

enum TqelStreamFlagDontFilterDeltas : std::uint8_t { sfSaveDontFilterDeltas = 1 };

enum TqelStreamFlagAppend : std::uint8_t { sfSaveAppend = 1, sfSaveInsert = 2 };

enum TqelStreamFlagFieldKind : std::uint8_t { sfSaveFieldKind = 1, sfLoadFieldKind = 2 };

enum TqelStreamFlagFromStart : std::uint8_t { sfLoadFromStart = 2 };

enum TqelStreamFlagDataTypeHeader : std::uint8_t {
    sfSaveDataTypeHeader = 1,
    sfLoadDataTypeHeader = 2
};

using TqelStreamFlagUsingIndexs = std::uint8_t;
using TqelStreamFlagsData = std::uint8_t;
using TqelStreamFlagsCalculated = std::uint8_t;
using TqelStreamFlagsLookup = std::uint8_t;
using TqelStreamFlagsNonVisible = std::uint8_t;
using TqelStreamFlagsBlobs = std::uint8_t;
using TqelStreamFlagsDef = std::uint8_t;
using TqelStreamFlagsIndexDef = std::uint8_t;
using TqelStreamFlagsFiltered = std::uint8_t;
using TqelStreamFlagsIgnoreRange = std::uint8_t;
using TqelStreamFlagsIgnoreMasterDetail = std::uint8_t;
using TqelStreamFlagsDeltas = std::uint8_t;
using TqelStreamFlagsDontFilterDeltas = std::uint8_t;
using TqelStreamFlagsAppend = std::uint8_t;
using TqelStreamFlagsFieldKind = std::uint8_t;
using TqelStreamFlagsFromStart = std::uint8_t;
using TqelStreamFlagDataTypeHeaders = std::uint8_t;

// One index definition as the file carries it.
struct TIndexDescription
{
    std::string Name;
    std::string Fields;
    std::string DisplayName;
    bool Descending = false;
    bool CaseInsensitive = false;
    bool NonMaintained = false;
    bool Unique = false;
};

class TqelCustomStreamFormat;
using TqelFormatNotifyEvent = std::function<void(TqelCustomStreamFormat &)>;

class TqelCustomStreamFormat
{
public:
    TqelCustomStreamFormat();
    virtual ~TqelCustomStreamFormat();
    TqelCustomStreamFormat(const TqelCustomStreamFormat &) = delete;
    TqelCustomStreamFormat &operator=(const TqelCustomStreamFormat &) = delete;

    // ---- The steps, in slot order ---------------------------------------------------------
    virtual std::string VersionText() const { return "1.00"; }

    // SaveFieldMap: per table field its position when written, else -1.
    virtual void SelectSaveFields();
    // Holds back the table's notifications, takes its storage lock and switches off the filter
    // (sfSaveFiltered), then empties or positions the stream. On failure everything it changed
    // is put back before the error leaves.
    virtual void BeginSave();

    virtual void WriteDefinitions() {}

    virtual void WriteRecords() {}

    virtual void RunSave();
    // Puts back what BeginSave changed. Every step runs even when an earlier one fails; the
    // first failure is then thrown, unless the save is already failing.
    virtual void EndSave();
    // The display names of the table's fields.
    virtual std::vector<std::string> ListFieldNames() const;
    // LoadFieldMap: per table field its position when loaded, else -1.
    virtual void SelectLoadFields();

    virtual void MapLoadField(int /*index*/) {}

    virtual void BeginLoad();

    virtual void ReadDefinitions() {}

    virtual void ReadRecords() {}

    // Throws EMemTableError "Couldnt determine field count for load." when the table has no
    // field to take values into.
    virtual void RunLoad();
    // Ends the load mode, rebuilds the row order and makes the first record current; puts back
    // the lock and the notifications. Runs after every load, also a failed one.
    virtual void EndLoad();

    // ---- Stream flags (the card file's values are the defaults) ----------------------------
    TqelStreamFlagsData sfData = sfSaveData | sfLoadData;
    TqelStreamFlagsCalculated sfCalculated = 0;
    TqelStreamFlagsLookup sfLookup = 0;
    TqelStreamFlagsNonVisible sfNonVisible = sfSaveNonVisible | sfLoadNonVisible;
    TqelStreamFlagsBlobs sfBlobs = sfSaveBlobs | sfLoadBlobs;
    TqelStreamFlagsDef sfDef = sfSaveDef | sfLoadDef;
    TqelStreamFlagsIndexDef sfIndexDef = sfSaveIndexDef | sfLoadIndexDef;
    TqelStreamFlagsFiltered sfFiltered = sfSaveFiltered;
    TqelStreamFlagsIgnoreRange sfIgnoreRange = sfSaveIgnoreRange;
    TqelStreamFlagsIgnoreMasterDetail sfIgnoreMasterDetail = sfSaveIgnoreMasterDetail;
    TqelStreamFlagsDeltas sfDeltas = 0;
    TqelStreamFlagsDontFilterDeltas sfDontFilterDeltas = 0;
    TqelStreamFlagsAppend sfAppend = 0;
    TqelStreamFlagsFieldKind sfFieldKind = sfSaveFieldKind;
    TqelStreamFlagsFromStart sfFromStart = sfLoadFromStart;
    // Copies exactly the fifteen flag bytes above.
    void AssignFlags(const TqelCustomStreamFormat &source);

    TqelFormatNotifyEvent OnBeforeSave, OnAfterSave, OnBeforeLoad, OnAfterLoad;

    std::vector<std::int32_t> SaveFieldMap;
    std::vector<std::int32_t> LoadFieldMap;

    // The index definitions written with sfSaveIndexDef and replaced by a load with sfLoadDef
    // and sfLoadIndexDef. They stand in for the table's own, which the card table does not keep,
    // so that a file's index definitions survive a load and a save.
    std::vector<TIndexDescription> IndexDefs;

protected:
    store::TqelCustomMemTable &Table() const { return *m_table; }

    TStream &WorkStream() const { return *m_workStream; }

    // True while a failure is on its way to the caller: the End steps then throw nothing.
    bool Unwinding() const { return m_unwinding; }

    // Puts back the filter and releases the lock and the notifications taken by BeginSave.
    void RestoreAfterSave();
    // BeginSave failed after taking the table: put everything back without a further error.
    void AbandonSave();

    void SetUnwinding() { m_unwinding = true; }

private:
    friend void WriteTableStream(store::TqelCustomMemTable &, TStream *, TqelCustomStreamFormat *);
    friend void ReadTableStream(store::TqelCustomMemTable &, TStream *, TqelCustomStreamFormat *);

    void Attach(store::TqelCustomMemTable *table, TStream *stream);
    void Detach();
    void TakeTable();
    void ReleaseTable();

    store::TqelCustomMemTable *m_table = nullptr;
    TStream *m_callerStream = nullptr;
    TStream *m_workStream = nullptr;
    bool m_unwinding = false;

    // Remembered by BeginSave and put back by EndSave.
    bool m_wasFiltered = false;
    bool m_filterSwitchedOff = false;
    bool m_wasRanged = false;
    bool m_wasMasterDetail = false;
    bool m_controlsDisabled = false;
    std::unique_lock<std::recursive_mutex> m_lock;
};

class TqelCustomBinaryStreamFormat : public TqelCustomStreamFormat
{
public:
    static constexpr std::int32_t kMinBufferSize = 16384;

    TqelCustomBinaryStreamFormat();
    ~TqelCustomBinaryStreamFormat() override;

    std::string VersionText() const override { return "3.00"; }

    // Base step, then the signature and the version 251.
    void BeginSave() override;
    void WriteDefinitions() override;
    void WriteRecords() override;
    void EndSave() override;
    void MapLoadField(int index) override;
    // Base step, then the signature ("Invalid stream format") and the version.
    void BeginLoad() override;
    // Throws EMemTableError "Unknown field type (%s)" for a type name not in TypeNameTable or
    // one the table cannot hold; replaces the table's fields with sfLoadDef.
    void ReadDefinitions() override;
    void ReadRecords() override;
    void EndLoad() override;

    TqelStreamFlagUsingIndexs sfUsingIndex = sfSaveUsingIndex;
    TqelStreamFlagDataTypeHeaders sfDataTypeHeader = sfSaveDataTypeHeader | sfLoadDataTypeHeader;

    // Bytes of the writer's buffer; never below 16384. No byte of the file depends on it. (A load
    // reads the rest of the stream in one piece.)
    std::int32_t BufferSize() const { return m_bufferSize; }

    void SetBufferSize(std::int32_t value);

    // The version of the file last read (100 for a file without a version number).
    std::int32_t StreamVersion() const { return m_streamVersion; }

    // True when the last load took index definitions from the file.
    bool IndexDefsTaken() const { return m_indexDefsTaken; }

private:
    void WriteFieldDefinition(const store::TField &field);
    void WriteValue(const store::TField &field);
    std::vector<store::TqelRecord *> RecordSource();
    void ReadFieldDefinitions();
    void ReadIndexDefinitions();
    void ReadTypeHeader();
    void ReadRecordValues(store::TqelRecordSink &sink);
    void ReadValueInto(store::TField &field, store::TqelRecordSink &sink);
    void SkipValue(store::TFieldType type);
    bool HasNullFlags() const;

    std::unique_ptr<ValueWriter> m_writer;
    std::unique_ptr<ValueReader> m_reader;
    std::int32_t m_bufferSize = kMinBufferSize;
    std::int32_t m_streamVersion = 0;
    bool m_indexDefsTaken = false;
    int m_recordCounter = 0;
    std::int64_t m_streamSize = 0;
    std::vector<std::uint8_t> m_typeHeader;
    bool m_loadingMode = false;
    bool m_borrowed = false;  // a loaded text points into the reader's bytes
    // The type and size of each field of the stream, when all are decoded straight into the
    // records; else empty.
    std::vector<std::pair<store::TFieldType, std::size_t>> m_directFields;
};

class TqelBinaryStreamFormat : public TqelCustomBinaryStreamFormat
{
public:
    // Always VersionText(); assigning is ignored.
    std::string Version() const { return VersionText(); }

    void SetVersion(const std::string & /*value*/) {}
};

}  // namespace tessary::file
