// Field definitions and field objects. A field object reads and writes one field of the table's
// active record: the current record in browse, the edit buffer in edit and insert, the record
// under test while the filter runs, and the designated record while a save or load runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::store {

class TDataSet;

// Ordinals are part of the data file; do not renumber.
enum TFieldType : int {
    ftUnknown = 0,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftLastFieldType = ftFMTBcd
};

enum TFieldKind : int { fkData = 0, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

// One field definition. Required and ReadOnly are the definition's attributes.
struct TFieldDef
{
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
    bool ReadOnly = false;
};

// Everything the stream format carries for a field; used to replace the table definition.
struct TFieldDescription
{
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    std::string DisplayLabel;
    std::string EditMask;
    int DisplayWidth = 0;
    bool Required = false;
    bool ReadOnly = false;
    TFieldKind FieldKind = fkData;
    std::string DefaultExpression;
    bool Visible = true;
};

class TField
{
public:
    TField(TDataSet &dataSet, const TFieldDef &def, int index);
    virtual ~TField() = default;
    TField(const TField &) = delete;
    TField &operator=(const TField &) = delete;

    const std::string &FieldName() const { return m_name; }

    TFieldType DataType() const { return m_dataType; }

    int Size() const { return m_size; }

    int Index() const { return m_index; }  // position in the table's field list, from 0

    bool Required = false;
    bool ReadOnly = false;
    bool Visible = true;
    TFieldKind FieldKind = fkData;
    std::string DisplayLabel;
    std::string EditMask;
    std::string DefaultExpression;
    int DisplayWidth = 0;  // 0: the type's default width

    // DisplayLabel when set, else the field name.
    const std::string &DisplayName() const { return DisplayLabel.empty() ? m_name : DisplayLabel; }

    // The width the field shows in: DisplayWidth when above 0, else the type's default.
    int EffectiveDisplayWidth() const;

    bool IsBlob() const { return m_dataType == ftMemo || m_dataType == ftBlob; }

    TDataSet &DataSet() const { return m_dataSet; }

    // Reads of the active record. A table that is closed reads as null.
    bool IsNull() const;
    virtual std::string AsString() const;
    // Text of a string or memo field without copying; valid until the record changes.
    std::string_view TextView() const;
    virtual std::int32_t AsInteger() const;
    virtual double AsFloat() const;

    double AsDateTime() const { return AsFloat(); }

    // Writes to the active record; the table must be in edit or insert.
    virtual void SetAsString(std::string_view value);
    virtual void SetAsInteger(std::int32_t value);
    virtual void SetAsFloat(double value);

    void SetAsDateTime(double value) { SetAsFloat(value); }

    void Clear();

protected:
    [[noreturn]] void ConversionError(const char *to) const;

    TDataSet &m_dataSet;
    std::string m_name;
    TFieldType m_dataType;
    int m_size;
    int m_index;
};

class TAutoIncField : public TField
{
public:
    using TField::TField;
    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
};

class TStringField : public TField
{
public:
    using TField::TField;
    std::int32_t AsInteger() const override;
    double AsFloat() const override;
};

class TMemoField : public TField
{
public:
    using TField::TField;
};

class TDateTimeField : public TField
{
public:
    using TField::TField;
    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
};

// Creates the field object class that belongs to a field type (the four types the table holds).
std::unique_ptr<TField> CreateField(TDataSet &dataSet, const TFieldDef &def, int index);

// The date-time text form used by AsString and for parsing locate keys: "yyyy-mm-dd hh:nn:ss.zzz".
std::string FormatDateTime(double dateTime);
// Parses "yyyy-mm-dd[ hh:nn[:ss[.zzz]]]"; returns false when the text is not a date.
bool ParseDateTime(std::string_view text, double &dateTime);

}  // namespace tessary::store
