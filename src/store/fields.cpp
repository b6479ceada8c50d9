/*
 * Implements the field objects, which hold no record values: every read and write goes through the
 * owning TDataSet, and the subclasses only change how text, integers and floats convert for their
 * type. CreateField picks the subclass from the definition's type. The file also holds the text
 * parsers used by the setters. It also holds the civil-date arithmetic that FormatDateTime and
 * ParseDateTime use to map day counts from 30 December 1899 to and from yyyy-mm-dd text.
 */
#include "store/fields.h"

#include "store/dataset.h"
#include "store/datetime.h"
#include "store/errors.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tessary::store {

namespace {

bool ParseInt(std::string_view text, std::int32_t &value)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // from_chars accepts a leading minus but not a plus, so the plus is stripped here; " +42 "
    // gives 42, while empty text, a lone "+" or a value outside 32 bits returns false.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseDouble(std::string_view text, double &value)
{
    std::string s(text);
    char *end = nullptr;
    // strtod skips leading whitespace, but the rest of the text must be consumed; infinities and
    // overflowing values such as 1e400 are rejected.
    value = std::strtod(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size() && std::isfinite(value);
}

}  // namespace

// Only Required and ReadOnly come from the definition; the display attributes keep their defaults
// until the owner sets them.
TField::TField(TDataSet &dataSet, const TFieldDef &def, int index)
    : Required(def.Required)
    , ReadOnly(def.ReadOnly)
    , m_dataSet(dataSet)
    , m_name(def.Name)
    , m_dataType(def.DataType)
    , m_size(def.Size)
    , m_index(index)
{}

int TField::EffectiveDisplayWidth() const
{
    if (DisplayWidth > 0) {
        return DisplayWidth;
    }
    switch (m_dataType) {
        case ftString:
            return m_size;
        case ftDateTime:
            return 18;
        default:
            return 10;
    }
}

void TField::ConversionError(const char *to) const
{
    throw EDatabaseError("Cannot access field '" + DisplayName() + "' as type " + to);
}

bool TField::IsNull() const
{
    return m_dataSet.FieldIsNull(*this);
}

std::string_view TField::TextView() const
{
    return m_dataSet.FieldText(*this);
}

std::string TField::AsString() const
{
    return std::string(m_dataSet.FieldText(*this));
}

std::int32_t TField::AsInteger() const
{
    // Only ftAutoInc stores an integer; other types throw an EDatabaseError naming the display
    // name, and TStringField overrides this to parse its text.
    switch (m_dataType) {
        case ftAutoInc:
            return m_dataSet.FieldInteger(*this);
        default:
            ConversionError("Integer");
    }
}

double TField::AsFloat() const
{
    switch (m_dataType) {
        case ftAutoInc:
            return m_dataSet.FieldInteger(*this);
        case ftDateTime:
            // A null date-time reads as 0.0 rather than throwing; otherwise the stored
            // milliseconds go through MSecsToDateTime, which throws when the day is below 1.
            return IsNull() ? 0.0 : MSecsToDateTime(m_dataSet.FieldMSecs(*this));
        default:
            ConversionError("Float");
    }
}

void TField::SetAsString(std::string_view value)
{
    m_dataSet.WriteFieldText(*this, value);
}

void TField::SetAsInteger(std::int32_t value)
{
    switch (m_dataType) {
        case ftAutoInc:
            m_dataSet.WriteFieldInteger(*this, value);
            break;
        // A date-time takes the integer as a whole number of days, so 1 stores midnight of 31
        // December 1899.
        case ftDateTime:
            SetAsFloat(value);
            break;
        default:
            m_dataSet.WriteFieldText(*this, std::to_string(value));
            break;
    }
}

void TField::SetAsFloat(double value)
{
    switch (m_dataType) {
        case ftAutoInc:
            // Rejects magnitudes beyond the 32-bit maximum, then rounds to nearest; 2.5 stores 3,
            // since lround rounds halves away from zero.
            if (!std::isfinite(value) || std::fabs(value) > 2147483647.0) {
                ConversionError("Integer");
            }
            m_dataSet.WriteFieldInteger(*this, static_cast<std::int32_t>(std::lround(value)));
            break;
        case ftDateTime:
            m_dataSet.WriteFieldMSecs(*this, DateTimeToMSecs(value));
            break;
        case ftString:
        case ftMemo: {
            char buf[64];
            // Uses fifteen significant digits in the shortest form: 0.1 writes "0.1" and 1e20
            // writes "1e+20".
            std::snprintf(buf, sizeof buf, "%.15g", value);
            m_dataSet.WriteFieldText(*this, buf);
            break;
        }
        default:
            ConversionError("Float");
    }
}

void TField::Clear()
{
    m_dataSet.ClearField(*this);
}

std::string TAutoIncField::AsString() const
{
    return IsNull() ? std::string() : std::to_string(AsInteger());
}

void TAutoIncField::SetAsString(std::string_view value)
{
    if (value.empty()) {
        Clear();
        return;
    }
    std::int32_t v = 0;
    if (!ParseInt(value, v)) {
        throw EConvertError("'" + std::string(value) + "' is not a valid integer value");
    }
    SetAsInteger(v);
}

std::int32_t TStringField::AsInteger() const
{
    std::int32_t v = 0;
    const std::string text = AsString();
    // After trimming spaces, the whole text must be an integer, so "12abc" or empty text throws
    // EConvertError.
    if (!ParseInt(text, v)) {
        throw EConvertError("'" + text + "' is not a valid integer value");
    }
    return v;
}

double TStringField::AsFloat() const
{
    double v = 0;
    const std::string text = AsString();
    if (!ParseDouble(text, v)) {
        throw EConvertError("'" + text + "' is not a valid floating point value");
    }
    return v;
}

std::string TDateTimeField::AsString() const
{
    return IsNull() ? std::string() : FormatDateTime(AsFloat());
}

void TDateTimeField::SetAsString(std::string_view value)
{
    if (value.empty()) {
        Clear();
        return;
    }
    double v = 0;
    if (!ParseDateTime(value, v)) {
        throw EConvertError("'" + std::string(value) + "' is not a valid date and time");
    }
    SetAsFloat(v);
}

std::unique_ptr<TField> CreateField(TDataSet &dataSet, const TFieldDef &def, int index)
{
    switch (def.DataType) {
        case ftAutoInc:
            return std::make_unique<TAutoIncField>(dataSet, def, index);
        case ftString:
            return std::make_unique<TStringField>(dataSet, def, index);
        case ftMemo:
            return std::make_unique<TMemoField>(dataSet, def, index);
        case ftDateTime:
            return std::make_unique<TDateTimeField>(dataSet, def, index);
        default:
            return std::make_unique<TField>(dataSet, def, index);
    }
}

// Civil-date arithmetic on day numbers where day 1 is 1 January 0001 (proleptic Gregorian).
namespace {

// Counts the year from March so that the leap day falls last, with eras of 400 years (146097
// days), and returns days since 1970-01-01. For 1970-01-01: y 1969, era 4, doe 135080, and 584388
// + 135080 - 719468 = 0.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;  // days since 1970-01-01
}

// The inverse of DaysFromCivil for z days since 1970-01-01; the adjusted division floors negative
// counts so that doe stays non-negative.
void CivilFromDays(std::int64_t z, std::int64_t &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// 1899-12-30 lies 25569 days before 1970-01-01, so adding this turns a day count from 30 December
// 1899 into the count DaysFromCivil uses.
constexpr std::int64_t kUnixDaysOf1899 = -25569;  // 1899-12-30 relative to 1970-01-01

}  // namespace

std::string FormatDateTime(double dateTime)
{
    const TTimeStamp stamp = DateTimeToTimeStamp(dateTime);
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    // Date - kDateDelta is the day count from 30 December 1899, so 0.0 gives 1899-12-30
    // 00:00:00.000. For negative values the time is the magnitude of the fraction, so -1.25
    // formats as 1899-12-29 06:00:00.000.
    CivilFromDays(stamp.Date - kDateDelta + kUnixDaysOf1899, y, m, d);
    const std::int64_t t = stamp.Time;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld.%03lld",
                  static_cast<long long>(y), m, d, static_cast<long long>(t / 3600000),
                  static_cast<long long>(t / 60000 % 60), static_cast<long long>(t / 1000 % 60),
                  static_cast<long long>(t % 1000));
    return buf;
}

bool ParseDateTime(std::string_view text, double &dateTime)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    const std::string str(text);
    char tail = 0;
    const int n =
        std::sscanf(str.c_str(), "%d-%d-%d %d:%d:%d.%d%c", &y, &mo, &d, &h, &mi, &s, &ms, &tail);
    // sscanf returns how many fields matched. Fewer than 3 means there is no full date, 4 means an
    // hour without minutes, and 8 means a character after the milliseconds; fields not matched
    // stay 0.
    if (n < 3 || n == 4 || n == 8 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 ||
        mi < 0 || mi > 59 || s < 0 || s > 59 || ms < 0 || ms > 999 || y < 1 || y > 9999) {
        return false;
    }
    const std::int64_t days =
        DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) - kUnixDaysOf1899;
    std::int64_t y2 = 0;
    unsigned m2 = 0, d2 = 0;
    CivilFromDays(days + kUnixDaysOf1899, y2, m2, d2);
    // A day past the end of the month rolls into the next month on the way back, e.g. 2021-02-30
    // comes back as 2021-03-02, so the days differ.
    if (d2 != static_cast<unsigned>(d)) {
        return false;  // 31 February and the like
    }
    const double fraction = (h * 3600000.0 + mi * 60000.0 + s * 1000.0 + ms) / kMSecsPerDay;
    // Negative days carry the time as a subtracted fraction, matching DateTimeToTimeStamp:
    // 1899-12-29 06:00 gives -1 - 0.25 = -1.25.
    dateTime =
        days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    return true;
}

}  // namespace tessary::store
