/*
 * Builds filter values and converts them between text, number and date-time. Number, date-time and
 * boolean share one double, and a boolean is stored as 1 or 0. A text either owns a string or
 * views characters held elsewhere, and Chars picks one by the owned flag. CompareValues orders two
 * values by number, or as text when either value is text.
 */
#include "store/filter/value.h"

#include "store/errors.h"
#include "store/fields.h"

#include <charconv>
#include <cmath>

namespace tessary::store::filter {

namespace {

std::string_view TrimBlanks(std::string_view text)
{
    // Every byte up to and including the space counts as blank, so tabs, line breaks and other
    // control bytes are trimmed too.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
        text.remove_suffix(1);
    }
    return text;
}

std::string NumberToText(double number)
{
    char buffer[64];
    // Without a format, to_chars writes the shortest text that reads back as the same double, so 5
    // gives "5" and 0.1 gives "0.1".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

}  // namespace

TValue TValue::Boolean(bool value)
{
    TValue v;
    v.m_kind = TValueKind::Boolean;
    v.m_number = value ? 1 : 0;
    return v;
}

TValue TValue::Number(double value)
{
    TValue v;
    v.m_kind = TValueKind::Number;
    v.m_number = value;
    return v;
}

TValue TValue::DateTime(double value)
{
    TValue v;
    v.m_kind = TValueKind::DateTime;
    v.m_number = value;
    return v;
}

TValue TValue::Text(std::string text)
{
    TValue v;
    v.m_kind = TValueKind::Text;
    v.m_owned = true;
    v.m_text = std::move(text);
    return v;
}

// Only the view is kept, so the characters must outlive the value.
TValue TValue::TextView(std::string_view text)
{
    TValue v;
    v.m_kind = TValueKind::Text;
    v.m_view = text;
    return v;
}

std::string ValueToText(const TValue &value)
{
    switch (value.Kind()) {
        case TValueKind::Text:
            return std::string(value.Chars());
        case TValueKind::Number:
            return NumberToText(value.AsNumber());
        case TValueKind::DateTime:
            try {
                // FormatDateTime throws EConvertError for a day it cannot format, and the value is
                // then written as a plain number.
                return FormatDateTime(value.AsNumber());
            } catch (const EConvertError &) {
                return NumberToText(value.AsNumber());  // beyond any calendar date
            }
        case TValueKind::Boolean:
            return value.AsBoolean() ? "True" : "False";
        default:
            // NULL, the only kind left, gives the empty text.
            return std::string();
    }
}

bool TextToNumber(std::string_view text, double &number)
{
    text = TrimBlanks(text);
    // from_chars takes a leading minus but not a plus, so one plus is removed here: " +12 " reads
    // as 12.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double parsed = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The whole trimmed text must be consumed, so "12abc" is refused. "inf" and "nan", which
    // from_chars accepts, fail the finiteness check.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
        !std::isfinite(parsed)) {
        return false;
    }
    number = parsed;
    return true;
}

bool TextToDateTime(std::string_view text, double &dateTime)
{
    return ParseDateTime(TrimBlanks(text), dateTime);
}

int CompareValues(const TValue &a, const TValue &b)
{
    // A non-text side is first written out with ValueToText, so 10 compared with '9' compares "10"
    // with "9" byte by byte and comes out smaller.
    if (a.Kind() == TValueKind::Text || b.Kind() == TValueKind::Text) {
        const std::string left = a.Kind() == TValueKind::Text ? std::string() : ValueToText(a);
        const std::string right = b.Kind() == TValueKind::Text ? std::string() : ValueToText(b);
        const std::string_view x = a.Kind() == TValueKind::Text ? a.Chars() : left;
        const std::string_view y = b.Kind() == TValueKind::Text ? b.Chars() : right;
        const int c = x.compare(y);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const double x = a.AsNumber();
    const double y = b.AsNumber();
    return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace tessary::store::filter
