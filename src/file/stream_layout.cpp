/*
 * Maps stored type and kind names to their enum values by position in the name tables. It also
 * classifies field types: whether a table may hold them, whether they are blobs, and how their
 * values are encoded.
 */
#include "file/stream_layout.h"

namespace tessary::file {

using namespace store;

std::optional<TFieldType> FieldTypeByName(std::string_view name)
{
    // The enum ordinal is the table index, so TypeNameTable must follow enum order: a match at
    // index 3 yields the type with ordinal 3.
    for (int i = 0; i < kFieldTypeCount; ++i) {
        if (TypeNameTable[static_cast<std::size_t>(i)] == name) {
            return static_cast<TFieldType>(i);
        }
    }
    return std::nullopt;
}

TFieldKind FieldKindByName(std::string_view name)
{
    for (std::size_t i = 0; i < KindNameTable.size(); ++i) {
        if (KindNameTable[i] == name) {
            return static_cast<TFieldKind>(i);
        }
    }
    // A kind name that is not in the table is read as a data field rather than failing.
    return fkData;
}

bool IsSupportedFieldType(TFieldType type)
{
    switch (type) {
        case ftUnknown:
        case ftCursor:
        case ftReference:
        case ftDataSet:
        case ftVariant:
        case ftInterface:
        case ftIDispatch:
            return false;
        default:
            // The range test rejects values cast from outside the enum.
            return type >= ftUnknown && type <= ftLastFieldType;
    }
}

bool IsBlobFieldType(TFieldType type)
{
    switch (type) {
        case ftBlob:
        case ftMemo:
        case ftGraphic:
        case ftFmtMemo:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
        case ftOraClob:
            return true;
        default:
            return false;
    }
}

ValueEncoding EncodingOf(TFieldType type)
{
    switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
            return ValueEncoding::Integer;
        case ftBoolean:
            return ValueEncoding::Boolean;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftLargeint:
            // Dates, times, BCD and large integers all use the float encoding.
            return ValueEncoding::Float;
        default:
            return ValueEncoding::Text;
    }
}

}  // namespace tessary::file
