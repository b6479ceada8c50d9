// Every number of the card data file: value tags, stream versions, the signature and the type and
// kind name tables. The writer and the reader take them from here and nowhere else.
//
// Byte grammar (all numbers little-endian; a value is one tag byte and its payload):
//
//   file        := "TPF0" version fields indexes [typeheader] records
//   version     := integer                      (absent before version 200: read as 100 when
//                                                the next tag is TagList)
//   fields      := TagList fielddef* TagEndOfList
//   fielddef    := name:text type:text size:int display:text mask:text width:int
//                  required:bool readonly:bool [kind:text]  (version >= 250)
//                  [default:text]                            (version >= 251)
//   indexes     := TagList indexdef* TagEndOfList             (version >= 200)
//   indexdef    := name:text fields:text display:text descending:bool caseinsensitive:bool
//                  nonmaintained:bool unique:bool
//   typeheader  := TagList n:int ordinal:int{n} TagEndOfList
//   records     := TagList record* TagEndOfList
//   record      := TagList version+ TagEndOfList                 (version >= 230)
//                | value{fields}                                 (older)
//   version     := status:int value{fields}, newest first
//   value       := null:bool [payload unless null]               (null flags from version 249)
//
//   integer  := TagInt8 i8 | TagInt16 i16 | TagInt32 i32
//   float    := TagExtended m:u64 se:u16 (80-bit extended) | TagInt64 i64 | integer
//   text     := TagString n:u8 bytes | TagLongString n:i32 bytes   (Windows-1252)
//             | TagUtf8String n:i32 bytes | TagWideString n:i32 utf16{n}
//   bool     := TagTrue | any other byte (false)
#pragma once

#include "store/fields.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessary::file {

enum class ValueTag : std::uint8_t {
    TagEndOfList = 0x00,
    TagList = 0x01,
    TagInt8 = 0x02,
    TagInt16 = 0x03,
    TagInt32 = 0x04,
    TagExtended = 0x05,
    TagString = 0x06,
    TagFalse = 0x08,
    TagTrue = 0x09,
    TagLongString = 0x0C,
    TagWideString = 0x12,
    TagInt64 = 0x13,
    TagUtf8String = 0x14,
};

inline constexpr std::array<std::uint8_t, 4> kSignature = {'T', 'P', 'F', '0'};

// The version this program writes, and the thresholds at which the layout changed.
inline constexpr std::int32_t kWrittenStreamVersion = 251;
inline constexpr std::int32_t kVersionWithoutNumber = 100;  // no version integer in the file
inline constexpr std::int32_t kVersionIndexDefs = 200;      // index definition list present
inline constexpr std::int32_t kVersionRecordLists = 230;    // records wrapped, with a status
inline constexpr std::int32_t kVersionNullFlags = 249;      // null flag before every value
inline constexpr std::int32_t kVersionKindNames = 250;      // field definitions carry a kind
inline constexpr std::int32_t kVersionDefaults = 251;       // ... and a default expression

inline constexpr int kFieldTypeCount = store::ftLastFieldType + 1;

// Stored names of the field types, indexed by ordinal; compared exactly, case included.
inline constexpr std::array<std::string_view, kFieldTypeCount> TypeNameTable = {
    "Unknown",      "String",      "SmallInt", "Integer",     "Word",      "Boolean",
    "Float",        "Currency",    "BCD",      "Date",        "Time",      "DateTime",
    "Bytes",        "VarBytes",    "AutoInc",  "Blob",        "Memo",      "Graphic",
    "FmtMemo",      "ParadoxOle",  "dBaseOle", "TypedBinary", "Cursor",    "FixedChar",
    "WideString",   "LargeInt",    "ADT",      "Array",       "Reference", "DataSet",
    "HugeBlob",     "HugeClob",    "Variant",  "Interface",   "Dispatch",  "Guid",
    "SQLTimeStamp", "FMTBcdField",
};

inline constexpr std::array<std::string_view, 5> KindNameTable = {
    "Data", "Calculated", "Lookup", "InternalCalc", "Aggregate",
};

// The type whose stored name is exactly `name`, if any.
std::optional<store::TFieldType> FieldTypeByName(std::string_view name);
// The kind whose stored name is `name`; fkData for a name that is not in the table.
store::TFieldKind FieldKindByName(std::string_view name);
// The types a table may hold (SupportedFieldTypes) and those governed by the blob flags
// (BlobFieldTypes).
bool IsSupportedFieldType(store::TFieldType type);
bool IsBlobFieldType(store::TFieldType type);

// How a value of each type is encoded.
enum class ValueEncoding { Integer, Boolean, Float, Text };
ValueEncoding EncodingOf(store::TFieldType type);

}  // namespace tessary::file
