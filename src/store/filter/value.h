// Values of the filter language: NULL, boolean, number, date-time (days since 30 December 1899,
// the time of day as the fraction) and text. A text either owns its characters or views a field's
// stored text, which stays valid while the record under test does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessary::store::filter {

enum class TValueKind : std::uint8_t { Null, Boolean, Number, DateTime, Text };

class TValue
{
public:
    TValue() = default;
    static TValue Boolean(bool value);
    static TValue Number(double value);
    static TValue DateTime(double value);
    static TValue Text(std::string text);
    // A text that views characters owned elsewhere; they must outlive the value.
    static TValue TextView(std::string_view text);

    TValueKind Kind() const { return m_kind; }

    bool IsNull() const { return m_kind == TValueKind::Null; }

    bool AsBoolean() const { return m_number != 0; }

    // The number, the date-time, or 1 / 0 for a boolean.
    double AsNumber() const { return m_number; }

    // The characters of a text value (empty for other kinds).
    std::string_view Chars() const { return m_owned ? std::string_view(m_text) : m_view; }

private:
    TValueKind m_kind = TValueKind::Null;
    double m_number = 0;
    bool m_owned = false;
    std::string m_text;
    std::string_view m_view;
};

// The value as text: a text as it is, a number in its shortest exact form with "." as the decimal
// point, a date-time as "yyyy-mm-dd hh:nn:ss.zzz", a boolean as "True" or "False", NULL as "".
std::string ValueToText(const TValue &value);
// A text that is a whole number, blanks around allowed; false when it is not one or not finite.
bool TextToNumber(std::string_view text, double &number);
// A text in the date form "yyyy-mm-dd[ hh:nn[:ss[.zzz]]]", blanks around allowed.
bool TextToDateTime(std::string_view text, double &dateTime);
// -1, 0 or 1. Numbers, date-times and booleans compare as numbers; anything compared with a text
// compares as text, byte by byte (code point order for UTF-8). Neither may be NULL.
int CompareValues(const TValue &a, const TValue &b);

}  // namespace tessary::store::filter
