/*
 * Converts between a card table and its JSON form for the command-line tool. The writing half
 * builds the JSON text by hand, field by field and record by record, and calls the JSON library
 * only to quote ill-formed text; DumpJson sends it out in pieces as the cursor walks the table.
 * The reading half parses the whole document with nlohmann::json, checks each field, index and
 * record, and throws EJsonError naming the item and key at fault. It then replaces the table's
 * definition, adds the records in loading mode and checks card names. Index definitions travel in
 * the stream format object, not in the table.
 */
#include "cli/cards_json.h"

#include "file/stream_format.h"
#include "file/stream_layout.h"
#include "file/table_services.h"
#include "file/text_codec.h"
#include "store/memtable.h"
#include "store/record_sink.h"
#include "store/text.h"

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <unordered_map>

namespace tessary::cli {

using nlohmann::json;
using namespace store;
using file::EncodingOf;
using file::ValueEncoding;

namespace {

// Day counts the table can hold (1 January of year 1 to the end of year 9999).
constexpr double kFirstDay = -693593.0;
// An exclusive bound: SetValue accepts a day count below it, so 2958465.5, a moment on the last
// day, passes and 2958466 is refused.
constexpr double kDayAfterLast = 2958466.0;

std::string Quote(std::string_view text)
{
    // With no indent the result is one line, ensure_ascii off keeps UTF-8 as it is, and the
    // replace handler puts U+FFFD where ill-formed bytes stand instead of throwing.
    return json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Appends `text` as Quote gives it, without building a JSON value for well-formed text (every
// text a table holds): quote, backslash and control characters escaped, the rest as it stands.
void AppendQuoted(std::string &out, std::string_view text)
{
    // ASCII text is always well-formed UTF-8, so only text that fails both tests is handed to the
    // library for replacement.
    if (!file::IsAscii(text) && !file::IsWellFormedUtf8(text)) {
        out += Quote(text);  // the library's replacement of ill-formed sequences
        return;
    }
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0;  // start of the bytes not copied yet
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x20 up, UTF-8 lead and continuation bytes included, go out unescaped; JSON
        // demands escapes only for the quote, the backslash and controls below 0x20.
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        // Runs of bytes that need no escape are copied in one append when an escape or the end is
        // reached.
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    // The tail after the last escape, or the whole text when nothing needed escaping.
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
}

// The shortest text that reads back as the same double.
std::string Number(double value)
{
    char buffer[64];
    // With no format or precision given, to_chars writes the shortest text that reads back the
    // same, so 0.1 prints as 0.1 and 45000.75 as 45000.75; 64 bytes hold any double in that form.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string Bool(bool value)
{
    return value ? "true" : "false";
}

// Keys come in the order the help text lists. The type and kind names are looked up by enum
// position in TypeNameTable and KindNameTable, and FieldFromJson searches the same KindNameTable,
// so a dumped kind reads back as the same kind.
std::string FieldJson(const TField &field)
{
    return "{\"name\": " + Quote(field.FieldName()) +
           ", \"type\": " + Quote(file::TypeNameTable[static_cast<std::size_t>(field.DataType())]) +
           ", \"size\": " + std::to_string(field.Size()) +
           ", \"display_name\": " + Quote(field.DisplayName()) +
           ", \"edit_mask\": " + Quote(field.EditMask) +
           ", \"display_width\": " + std::to_string(field.EffectiveDisplayWidth()) +
           ", \"required\": " + Bool(field.Required) + ", \"read_only\": " + Bool(field.ReadOnly) +
           ", \"kind\": " + Quote(file::KindNameTable[static_cast<std::size_t>(field.FieldKind)]) +
           ", \"default\": " + Quote(field.DefaultExpression) + "}";
}

std::string IndexJson(const file::TIndexDescription &index)
{
    // The index's fields stay one string, as the definition holds them, not a JSON array.
    return "{\"name\": " + Quote(index.Name) + ", \"fields\": " + Quote(index.Fields) +
           ", \"display_name\": " + Quote(index.DisplayName) +
           ", \"descending\": " + Bool(index.Descending) +
           ", \"case_insensitive\": " + Bool(index.CaseInsensitive) +
           ", \"non_maintained\": " + Bool(index.NonMaintained) +
           ", \"unique\": " + Bool(index.Unique) + "}";
}

void AppendValueJson(std::string &out, const TField &field)
{
    // A null prints as null whatever the field's type, before the encoding is looked at.
    if (field.IsNull()) {
        out += "null";
        return;
    }
    // Each stored type falls into one of four encodings; SetValue switches on the same function,
    // so a dumped value has the form SetValue accepts.
    switch (EncodingOf(field.DataType())) {
        case ValueEncoding::Integer:
            out += std::to_string(field.AsInteger());
            return;
        case ValueEncoding::Boolean:
            // Booleans are stored as integers; any non-zero value prints as true.
            out += Bool(field.AsInteger() != 0);
            return;
        case ValueEncoding::Float:
            out += Number(field.AsFloat());
            return;
        case ValueEncoding::Text:
            AppendQuoted(out, field.TextView());
            return;
    }
}

void AppendValuesJson(std::string &out, const TqelCustomMemTable &table)
{
    out += '[';
    bool first = true;
    for (const auto &field : table.Fields()) {
        if (!first) {
            out += ", ";
        }
        first = false;
        AppendValueJson(out, *field);
    }
    out += ']';
}

template <typename Item, typename ToJson>
std::string List(const Item &items, ToJson toJson)
{
    std::string out = "[";
    for (const auto &item : items) {
        // Adds ", " before every item but the first: once an item follows the opening bracket, the
        // string is longer than one character.
        out += (out.size() > 1 ? ", " : "") + toJson(item);
    }
    return out + "]";
}

// ---- Reading ------------------------------------------------------------------------------------

[[noreturn]] void Fail(const std::string &message)
{
    // Every reading error ends here as an EJsonError, a runtime_error, which RunCards reports like
    // any other failure.
    throw EJsonError(message);
}

const json &Member(const json &object, const char *key, const std::string &where)
{
    auto it = object.find(key);
    if (it == object.end()) {
        Fail(where + ": \"" + key + "\" is missing");
    }
    return *it;
}

std::string TextMember(const json &object,
                       const char *key,
                       const std::string &where,
                       const std::string &otherwise,
                       bool required = false)
{
    // An absent key gives `otherwise` unless `required`; a key that is present must hold a string,
    // so null is refused just like a number.
    auto it = object.find(key);
    if (it == object.end()) {
        if (required) {
            Fail(where + ": \"" + key + "\" is missing");
        }
        return otherwise;
    }
    if (!it->is_string()) {
        Fail(where + ": \"" + key + "\" must be a string");
    }
    return it->get<std::string>();
}

bool BoolMember(const json &object, const char *key, const std::string &where)
{
    auto it = object.find(key);
    // Absent means false; a present value must be a JSON boolean, so 0 or "true" is refused.
    if (it == object.end()) {
        return false;
    }
    if (!it->is_boolean()) {
        Fail(where + ": \"" + key + "\" must be true or false");
    }
    return it->get<bool>();
}

std::int64_t IntegerMember(const json &object,
                           const char *key,
                           const std::string &where,
                           std::int64_t low,
                           std::int64_t high)
{
    auto it = object.find(key);
    // Absent gives 0, which lies inside every range the callers in this file pass.
    if (it == object.end()) {
        return 0;
    }
    // The unsigned test covers numbers above the int64 range, which the parser keeps unsigned:
    // 18446744073709551615 read as int64 can come out as -1, inside a range starting at kIntMin,
    // but compared as unsigned it is above `high` and refused.
    if (!it->is_number_integer() || it->get<std::int64_t>() < low ||
        it->get<std::int64_t>() > high ||
        (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(high))) {
        Fail(where + ": \"" + key + "\" must be an integer from " + std::to_string(low) + " to " +
             std::to_string(high));
    }
    return it->get<std::int64_t>();
}

const json &ArrayMember(const json &object, const char *key, const std::string &where)
{
    // Unlike the other members, an array is required: a missing key fails through Member.
    const json &value = Member(object, key, where);
    if (!value.is_array()) {
        Fail(where + ": \"" + key + "\" must be an array");
    }
    return value;
}

// 32-bit bounds held as int64 so they compare with the parser's int64 values without conversion.
constexpr std::int64_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();

TFieldDescription FieldFromJson(const json &f, std::size_t i)
{
    // Items are numbered from 1 in messages, so the third field is "Field 3".
    const std::string where = "Field " + std::to_string(i + 1);
    if (!f.is_object()) {
        Fail(where + " must be an object");
    }
    TFieldDescription d;
    d.Name = TextMember(f, "name", where, "", true);
    std::string type = TextMember(f, "type", where, "", true);
    // A name the lookup knows is still refused when the table cannot hold that type; both cases
    // give the same message.
    auto known = file::FieldTypeByName(type);
    if (!known || !file::IsSupportedFieldType(*known)) {
        Fail("Unknown field type (" + type + ")");
    }
    d.DataType = *known;
    // An absent size gives 0, and CheckText treats a size of 0 as no length limit.
    d.Size = static_cast<int>(IntegerMember(f, "size", where, 0, kIntMax));
    // Read after the name, so an absent display name takes the name.
    d.DisplayLabel = TextMember(f, "display_name", where, d.Name);
    d.EditMask = TextMember(f, "edit_mask", where, "");
    d.DisplayWidth = static_cast<int>(IntegerMember(f, "display_width", where, kIntMin, kIntMax));
    d.Required = BoolMember(f, "required", where);
    d.ReadOnly = BoolMember(f, "read_only", where);
    std::string kind = TextMember(f, "kind", where, "Data");
    // The kind is the name's position in KindNameTable, the same table FieldJson prints from; that
    // position is cast straight to TFieldKind.
    auto kindAt = std::find(file::KindNameTable.begin(), file::KindNameTable.end(), kind);
    if (kindAt == file::KindNameTable.end()) {
        Fail("Unknown field kind (" + kind + ")");
    }
    d.FieldKind = static_cast<TFieldKind>(kindAt - file::KindNameTable.begin());
    d.DefaultExpression = TextMember(f, "default", where, "");
    return d;
}

file::TIndexDescription IndexFromJson(const json &x, std::size_t i)
{
    const std::string where = "Index " + std::to_string(i + 1);
    if (!x.is_object()) {
        Fail(where + " must be an object");
    }
    file::TIndexDescription d;
    d.Name = TextMember(x, "name", where, "", true);
    d.Fields = TextMember(x, "fields", where, "");
    d.DisplayName = TextMember(x, "display_name", where, d.Name);
    d.Descending = BoolMember(x, "descending", where);
    d.CaseInsensitive = BoolMember(x, "case_insensitive", where);
    d.NonMaintained = BoolMember(x, "non_maintained", where);
    d.Unique = BoolMember(x, "unique", where);
    return d;
}

// Text that the file would not give back whole: the reader ends a text at a NUL, and a text
// field holds at most its size in characters.
void CheckText(const TField &field, const std::string &text, const std::string &at)
{
    // A NUL anywhere is refused, even at the end, because the reader would stop there and drop the
    // rest.
    if (text.find('\0') != std::string::npos) {
        Fail(at + "a text cannot hold a NUL character");
    }
    const bool sized = field.DataType() == ftString || field.DataType() == ftFixedChar ||
                       field.DataType() == ftWideString;
    // Only the three sized text types are checked, and a size of 0 sets no limit. Length is
    // counted with Utf8Length, in characters rather than bytes.
    if (sized && field.Size() > 0 && Utf8Length(text) > static_cast<std::size_t>(field.Size())) {
        Fail(at + "at most " + std::to_string(field.Size()) + " characters are allowed");
    }
}

void SetValue(TField &field, const json &value, const std::string &where)
{
    // Null clears any field, required or not; only the date-time check below looks at Required.
    if (value.is_null()) {
        field.Clear();
        return;
    }
    const std::string at = where + ", field " + field.FieldName() + ": ";
    switch (EncodingOf(field.DataType())) {
        case ValueEncoding::Integer:
            // A JSON float such as 1.0 is refused here even when it is whole; large numbers the
            // parser holds unsigned are tested as unsigned, for the reason given in IntegerMember.
            if (!value.is_number_integer() ||
                (value.is_number_unsigned() && value.get<std::uint64_t>() > kIntMax) ||
                value.get<std::int64_t>() < kIntMin || value.get<std::int64_t>() > kIntMax) {
                Fail(at + "a 32-bit integer or null is expected");
            }
            field.SetAsInteger(static_cast<std::int32_t>(value.get<std::int64_t>()));
            return;
        case ValueEncoding::Boolean:
            if (!value.is_boolean()) {
                Fail(at + "true, false or null is expected");
            }
            // Stored through the integer setter as 1 or 0.
            field.SetAsInteger(value.get<bool>() ? 1 : 0);
            return;
        case ValueEncoding::Float: {
            if (!value.is_number()) {
                Fail(at + "a number or null is expected");
            }
            // A float field takes any JSON number, integers included; only date and time fields
            // get the range checks below.
            double number = value.get<double>();
            bool dated = field.DataType() == ftDate || field.DataType() == ftTime ||
                         field.DataType() == ftDateTime;
            if (dated && !(number >= kFirstDay && number < kDayAfterLast)) {
                Fail(at + "a day count from -693593 to 2958465 is expected");
            }
            // The file keeps a date-time of 0 as no value, which a required field refuses.
            if (dated && number == 0 && field.Required) {
                Fail(at + "a date-time of 0 reads back as no value, and the field is required");
            }
            field.SetAsFloat(number);
            return;
        }
        case ValueEncoding::Text:
            if (!value.is_string()) {
                Fail(at + "a string or null is expected");
            }
            // Checked on the parsed string in place, before SetAsString is given its own copy.
            CheckText(field, value.get_ref<const std::string &>(), at);
            field.SetAsString(value.get<std::string>());
            return;
    }
}

// In a table with the card fields, a name that two cards share could never be told apart, and
// the window refuses it: the first card that repeats one is refused.
void CheckUniqueNames(const json &records, const TqelCustomMemTable &table)
{
    // If two fields are named NAME, the last one is used; DATE_CREATED beside it marks the table
    // as having the card fields.
    int nameField = -1;
    for (std::size_t i = 0; i < table.Fields().size(); ++i) {
        if (table.Fields()[i]->FieldName() == "NAME") {
            nameField = static_cast<int>(i);
        }
    }
    if (nameField < 0 || table.FindField("DATE_CREATED") == nullptr) {
        return;
    }
    // Maps each name to the 1-based number of the first record that had it.
    std::unordered_map<std::string, std::size_t> seen;
    for (std::size_t r = 0; r < records.size(); ++r) {
        // Read from the JSON, not the table. AddRecords has already checked that every record is
        // an object whose values match the field count, so this runs after it and the indexing
        // stays in range.
        const json &name = records[r]["values"][static_cast<std::size_t>(nameField)];
        // Names that are not strings, such as null, are skipped, so several cards may have no
        // name.
        if (!name.is_string()) {
            continue;
        }
        const auto [first, added] = seen.emplace(name.get<std::string>(), r + 1);
        // Names compare byte for byte, so "Ann" and "ann" both pass. With "Ann" in records 2 and
        // 5, record 5 is refused and the message names record 2.
        if (!added) {
            Fail("Record " + std::to_string(r + 1) + ", field NAME: \"" + first->first +
                 "\" is already the name of record " + std::to_string(first->second));
        }
    }
}

void AddRecords(const json &records, TqelCustomMemTable &table)
{
    // Loading mode is switched off on every way out: by the catch on failure and below on success.
    file::TqelTableServices(table).SetLoadingMode(true);
    try {
        TqelRecordSink sink(table);
        for (std::size_t r = 0; r < records.size(); ++r) {
            const json &record = records[r];
            const std::string where = "Record " + std::to_string(r + 1);
            if (!record.is_object()) {
                Fail(where + " must be an object");
            }
            // A missing status gives 0; the range keeps it within one byte.
            auto status = static_cast<std::uint8_t>(IntegerMember(record, "status", where, 0, 255));
            const json &values = ArrayMember(record, "values", where);
            // Each record must give one value for every field, in field order.
            if (values.size() != table.Fields().size()) {
                Fail(where + " has " + std::to_string(values.size()) + " values for " +
                     std::to_string(table.Fields().size()) + " fields");
            }
            sink.Begin(status);  // the field objects write into the new record
            for (std::size_t i = 0; i < values.size(); ++i) {
                SetValue(table.Field(static_cast<int>(i)), values[i], where);
            }
            sink.End();
        }
    } catch (...) {
        file::TqelTableServices(table).SetLoadingMode(false);
        throw;
    }
    file::TqelTableServices(table).SetLoadingMode(false);
    // AfterLoading runs only when every record went in, and only after loading mode is off.
    file::TqelTableServices(table).AfterLoading();
    // The name check comes last, on the filled table. Its failure still throws, so Write stops
    // before it takes the lock or writes the file.
    CheckUniqueNames(records, table);
}

}  // namespace

std::string ValuesJson(const TqelCustomMemTable &table)
{
    std::string out;
    AppendValuesJson(out, table);
    return out;
}

void DumpJson(TqelCustomMemTable &table,
              const file::TqelCustomBinaryStreamFormat &format,
              std::ostream &out)
{
    // Pieces of about this size go out at a time: few writes, little memory.
    constexpr std::size_t kPiece = 256 * 1024;
    // The header with the fields and indexes opens the first piece, and the records follow in the
    // same string.
    std::string piece = "{\"version\": " + std::to_string(format.StreamVersion()) +
                        ", \"fields\": " +
                        List(table.Fields(),
                             [](const auto &f) {
                                 return FieldJson(*f);
                             }) +
                        ", \"indexes\": " + List(format.IndexDefs, IndexJson) + ", \"records\": [";
    piece.reserve(kPiece + kPiece / 4);
    bool first = true;
    for (table.First(); !table.Eof(); table.Next()) {
        // The comma goes before every record but the first, so an empty table gives "records": [].
        piece += first ? "{\"status\": " : ", {\"status\": ";
        first = false;
        // The status prints as a plain number, the values the help text lists as 0 to 3.
        piece += std::to_string(table.CurrentUpdateStatus());
        piece += ", \"values\": ";
        AppendValuesJson(piece, table);
        piece += '}';
        if (piece.size() >= kPiece) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            piece.clear();
        }
    }
    // The closing brackets go out with the last piece; no newline follows, since Dump adds it.
    piece += "]}";
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
}

void TableFromJson(const std::string &text,
                   TqelCustomMemTable &table,
                   file::TqelCustomBinaryStreamFormat &format)
{
    json document;
    try {
        document = json::parse(text);
    } catch (const json::exception &e) {
        // A syntax error, or a number too large for a double (the library's out-of-range error).
        std::string what = e.what();
        // Drop the library's bracketed error code; keep where and why.
        std::size_t close = what.find("] ");
        // nlohmann's messages start with a bracketed id followed by a space; everything after the
        // first "] " is kept, and a message without one is kept whole.
        Fail("Malformed JSON: " + (close == std::string::npos ? what : what.substr(close + 2)));
    }
    if (!document.is_object()) {
        Fail("The JSON document must be an object");
    }
    // Every field, and every index below, is checked before the table is touched, so a bad
    // definition leaves the table and the format as they were.
    const json &fields = ArrayMember(document, "fields", "The document");
    std::vector<TFieldDescription> descriptions;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        descriptions.push_back(FieldFromJson(fields[i], i));
    }
    std::vector<file::TIndexDescription> indexes;
    if (document.contains("indexes")) {
        const json &list = ArrayMember(document, "indexes", "The document");
        for (std::size_t i = 0; i < list.size(); ++i) {
            indexes.push_back(IndexFromJson(list[i], i));
        }
    }
    // The records key must be present before the definition is replaced; errors inside a record
    // show only after it.
    const json &records = ArrayMember(document, "records", "The document");
    // From here on, a failure leaves the table with the new definition and some of the records;
    // the format's index definitions change only after every record is in.
    file::TqelTableServices(table).ReplaceTableDefinition(descriptions);
    AddRecords(records, table);
    format.IndexDefs = std::move(indexes);
}

}  // namespace tessary::cli
