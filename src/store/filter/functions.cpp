/*
 * Backs the filter language's function calls: a fixed table, indexed by TFunction, holds each
 * function's name, argument limits and result type. FindFunction maps a name to a TFunction and
 * FunctionResultType reads the result type from the table. CallFunction first rejects aggregates,
 * then wrong argument counts, then returns NULL for any NULL argument, and only after that
 * converts arguments, so a wrong count is an error even when an argument is NULL. LocaleUpper is
 * separate from UPPER: it uses a case map shared by the process and falls back to the ASCII-only
 * rule.
 */
#include "store/filter/functions.h"

#include "store/errors.h"
#include "store/filter/utf8.h"

#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <unicode/ucasemap.h>

namespace tessary::store::filter {

namespace {

// One row of kFunctions; MinArgs and MaxArgs bound the argument count that CallFunction accepts,
// and Result is what FunctionResultType reports.
struct TFunctionInfo
{
    std::string_view Name;
    TFunction Function;
    std::size_t MinArgs;
    std::size_t MaxArgs;
    TStaticType Result;
};

// Info indexes this array by the enum's value, so the rows must stay in TFunction's order.
// IsAggregate compares against Sum, so the aggregates must stay last.
constexpr std::array<TFunctionInfo, 20> kFunctions = {{
    {"UPPER", TFunction::Upper, 1, 1, TStaticType::Text},
    {"LOWER", TFunction::Lower, 1, 1, TStaticType::Text},
    {"SUBSTRING", TFunction::Substring, 2, 3, TStaticType::Text},
    {"TRIM", TFunction::Trim, 1, 2, TStaticType::Text},
    {"TRIMLEFT", TFunction::TrimLeft, 1, 2, TStaticType::Text},
    {"TRIMRIGHT", TFunction::TrimRight, 1, 2, TStaticType::Text},
    {"YEAR", TFunction::Year, 1, 1, TStaticType::Number},
    {"MONTH", TFunction::Month, 1, 1, TStaticType::Number},
    {"DAY", TFunction::Day, 1, 1, TStaticType::Number},
    {"HOUR", TFunction::Hour, 1, 1, TStaticType::Number},
    {"MINUTE", TFunction::Minute, 1, 1, TStaticType::Number},
    {"SECOND", TFunction::Second, 1, 1, TStaticType::Number},
    {"GETDATE", TFunction::GetDate, 0, 0, TStaticType::DateTime},
    {"DATE", TFunction::Date, 1, 1, TStaticType::DateTime},
    {"TIME", TFunction::Time, 1, 1, TStaticType::DateTime},
    {"SUM", TFunction::Sum, 1, 1, TStaticType::Number},
    {"MIN", TFunction::Min, 1, 1, TStaticType::Number},
    {"MAX", TFunction::Max, 1, 1, TStaticType::Number},
    {"AVG", TFunction::Avg, 1, 1, TStaticType::Number},
    {"COUNT", TFunction::Count, 0, 1, TStaticType::Number},
}};

const TFunctionInfo &Info(TFunction function)
{
    return kFunctions[static_cast<std::size_t>(function)];
}

// It never returns, which lets the argument converters call it and then use their value with no
// extra return path.
[[noreturn]] void InvalidParameter(const TExprNode &node)
{
    throw EMemTableFilterError("Invalid or missing parameter for function " + node.Name);
}

// Days since 30 December 1899 from year 1 to year 9999; beyond that no calendar date is made.
constexpr double kMinDateTime = -693593.0;
constexpr double kMaxDateTime = 2958466.0;

// Accepts a date-time, a number or a text that TextToDateTime converts. The negated range test
// also rejects NaN, because every comparison with NaN is false.
double DateTimeArgument(const TExprNode &node, const TValue &value)
{
    double dateTime = 0;
    if (value.Kind() == TValueKind::DateTime || value.Kind() == TValueKind::Number) {
        dateTime = value.AsNumber();
    } else if (value.Kind() != TValueKind::Text || !TextToDateTime(value.Chars(), dateTime)) {
        InvalidParameter(node);
    }
    if (!(dateTime >= kMinDateTime && dateTime < kMaxDateTime)) {
        InvalidParameter(node);
    }
    return dateTime;
}

// Like DateTimeArgument, but with no range check. NaN is still rejected, so CountFrom never
// receives it.
double NumberArgument(const TExprNode &node, const TValue &value)
{
    double number = 0;
    if (value.Kind() == TValueKind::Number || value.Kind() == TValueKind::DateTime) {
        number = value.AsNumber();
    } else if (value.Kind() != TValueKind::Text || !TextToNumber(value.Chars(), number)) {
        InvalidParameter(node);
    }
    if (std::isnan(number)) {
        InvalidParameter(node);
    }
    return number;
}

// A whole count of characters from a number, cut to what a text can hold.
std::size_t CountFrom(double number)
{
    // Zero and negative counts give 0, so SUBSTRING with a count of -3 yields the empty text.
    if (number <= 0) {
        return 0;
    }
    constexpr double kMax = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
    // Fractions are cut toward zero, so 2.9 gives 2; infinity is first clamped to the 32-bit
    // maximum, so the cast stays in range.
    return static_cast<std::size_t>(std::trunc(std::min(number, kMax)));
}

TValue Substring(const TExprNode &node, const std::vector<TValue> &args)
{
    const std::string text = ValueToText(args[0]);
    // A start below 1 is raised to 1, so SUBSTRING(s, -5) starts at the first character and
    // CountFrom(from) - 1 never wraps.
    const double from = std::max(NumberArgument(node, args[1]), 1.0);
    const std::size_t count =
        args.size() > 2 ? CountFrom(NumberArgument(node, args[2])) : text.size();
    // From is a 1-based character position, so the kept part begins after from - 1 characters. For
    // SUBSTRING('abcdef', 2, 3) begin is 1, rest is 'bcdef' and the result is 'bcd'.
    const std::size_t begin = PrefixBytes(text, CountFrom(from) - 1);
    const std::string_view rest = std::string_view(text).substr(begin);
    return TValue::Text(std::string(rest.substr(0, PrefixBytes(rest, count))));
}

// Removes blanks and control characters, or every copy of the first character of args[1], from
// the chosen ends, character by character.
TValue Trim(const std::vector<TValue> &args, bool left, bool right)
{
    const std::string text = ValueToText(args[0]);
    std::string removed;  // empty: blanks and control characters
    if (args.size() > 1) {
        const std::string c = ValueToText(args[1]);
        // An empty second argument removes nothing, so the text comes back whole.
        if (c.empty()) {
            return TValue::Text(text);
        }
        removed = c.substr(0, CharLength(c, 0));
    }
    std::size_t begin = text.size();  // the first kept character
    std::size_t end = 0;              // just past the last kept character
    // One pass records the first and the last kept character. For TRIM('  ab ') begin is 2 and end
    // is 4, giving 'ab'; TRIMLEFT keeps from 2 to the end, giving 'ab '.
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = CharLength(text, pos);
        const std::string_view c = std::string_view(text).substr(pos, length);
        const bool drop = removed.empty() ? static_cast<unsigned char>(c[0]) <= ' ' : c == removed;
        if (!drop) {
            begin = std::min(begin, pos);
            end = pos + length;
        }
        pos += length;
    }
    // Begin stays at text.size() and end at 0 when every character is dropped, including for an
    // empty text.
    if (begin >= end) {
        return TValue::Text(std::string());  // nothing but removed characters
    }
    const std::size_t from = left ? begin : 0;
    const std::size_t to = right ? end : text.size();
    return TValue::Text(text.substr(from, to - from));
}

// Only the ASCII letters change; bytes of multibyte characters lie outside both ranges and pass
// through unchanged.
TValue CaseChange(const TValue &arg, bool upper)
{
    std::string text = ValueToText(arg);
    const char from = upper ? 'a' : 'A';
    const char to = upper ? 'z' : 'Z';
    for (char &c : text) {
        if (c >= from && c <= to) {
            c = static_cast<char>(upper ? c - 32 : c + 32);
        }
    }
    return TValue::Text(std::move(text));
}

struct TCivil
{
    std::int64_t Year;
    unsigned Month, Day;
    std::int64_t Millis;  // since midnight
};

// Days since 30 December 1899 to a proleptic Gregorian date and a time of day, rounded to the
// millisecond; a negative value counts back by its whole days and forward by its fraction.
TCivil Decode(double dateTime)
{
    // Rounding to the millisecond comes first, so a value a hair below midnight counts as the next
    // day. Integer division then truncates toward zero: -1.25 gives day -1 and Millis 21600000,
    // which is 06:00.
    const auto ms = static_cast<std::int64_t>(std::llround(dateTime * 86400000.0));
    const std::int64_t dayOffset = ms / 86400000;  // toward zero
    TCivil c{0, 0, 0, (ms < 0 ? -ms : ms) % 86400000};
    // Subtracting 25569 turns days since 30 December 1899 into days since 1 January 1970, as Now
    // shows in reverse.
    const std::int64_t z = dayOffset - 25569 + 719468;  // days since 1 March of year 0
    // An era is 400 Gregorian years of 146097 days. Subtracting 146096 first makes the division
    // round down for negative day counts.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    c.Day = doy - (153 * mp + 2) / 5 + 1;
    c.Month = mp < 10 ? mp + 3 : mp - 9;
    // In this count the year starts in March, so January and February belong to the next calendar
    // year.
    c.Year = static_cast<std::int64_t>(yoe) + era * 400 + (c.Month <= 2 ? 1 : 0);
    return c;
}

double Now()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    // The local wall-clock time is converted back with timegm as if it were UTC. That gives the
    // local date and time as days, with no time zone offset left in the value.
    localtime_r(&seconds, &local);
    const std::time_t asUtc = timegm(&local);
    const double days = static_cast<double>(asUtc) / 86400.0 + 25569.0;
    return days + static_cast<double>(millis) / 86400000.0;
}

TValue DatePart(const TExprNode &node, const TValue &arg)
{
    const double d = DateTimeArgument(node, arg);
    const TCivil c = Decode(d);
    switch (node.Function) {
        case TFunction::Year:
            return TValue::Number(static_cast<double>(c.Year));
        case TFunction::Month:
            return TValue::Number(c.Month);
        case TFunction::Day:
            return TValue::Number(c.Day);
        case TFunction::Hour:
            // Millis is never negative (Decode takes its absolute value), so a negative date-time
            // still gives hours from 0 to 23.
            return TValue::Number(static_cast<double>(c.Millis / 3600000));
        case TFunction::Minute:
            return TValue::Number(static_cast<double>(c.Millis / 60000 % 60));
        case TFunction::Second:
            return TValue::Number(static_cast<double>(c.Millis / 1000 % 60));
        case TFunction::Date:
            // Truncation goes toward zero, so DATE(-1.25) is -1, matching Decode's whole-day
            // count.
            return TValue::DateTime(std::trunc(d));
        default:
            // For -1.25 the difference is -0.25 and fabs makes it 0.25, the same 06:00 that HOUR
            // reads.
            return TValue::DateTime(std::fabs(d - std::trunc(d)));  // TIME
    }
}

}  // namespace

std::optional<TFunction> FindFunction(std::string_view name)
{
    // A linear search over the 20 rows. The length check skips most rows before any character is
    // compared.
    for (const TFunctionInfo &info : kFunctions) {
        if (name.size() != info.Name.size()) {
            continue;
        }
        bool same = true;
        // Only the name is upper-cased; the table's names are already upper case, so 'substring'
        // and 'SubString' both match.
        for (std::size_t i = 0; i < name.size() && same; ++i) {
            same = AsciiUpperChar(static_cast<unsigned char>(name[i])) ==
                   static_cast<unsigned char>(info.Name[i]);
        }
        if (same) {
            return info.Function;
        }
    }
    return std::nullopt;
}

bool IsAggregate(TFunction function)
{
    return function >= TFunction::Sum;
}

TStaticType FunctionResultType(TFunction function)
{
    return Info(function).Result;
}

TValue CallFunction(const TExprNode &node, std::vector<TValue> &args)
{
    const TFunctionInfo &info = Info(node.Function);
    // Aggregates are found by FindFunction but rejected here, at evaluation time.
    if (IsAggregate(node.Function)) {
        throw EMemTableFilterError("Invalid function name " + node.Name);
    }
    if (args.size() < info.MinArgs || args.size() > info.MaxArgs) {
        InvalidParameter(node);
    }
    // A NULL argument ends the call before any conversion, so SUBSTRING(NULL, 'x') yields NULL
    // rather than a parameter error.
    for (const TValue &arg : args) {
        if (arg.IsNull()) {
            return TValue();
        }
    }
    switch (node.Function) {
        case TFunction::Upper:
            return CaseChange(args[0], true);
        case TFunction::Lower:
            return CaseChange(args[0], false);
        case TFunction::Substring:
            return Substring(node, args);
        case TFunction::Trim:
            return Trim(args, true, true);
        case TFunction::TrimLeft:
            return Trim(args, true, false);
        case TFunction::TrimRight:
            return Trim(args, false, true);
        case TFunction::GetDate:
            return TValue::DateTime(Now());
        // What reaches here is YEAR through SECOND, DATE and TIME, which all take one argument
        // that was counted above.
        default:
            return DatePart(node, args[0]);
    }
}

std::string LocaleUpper(std::string_view text)
{
    struct TCloser
    {
        void operator()(UCaseMap *map) const { ucasemap_close(map); }
    };

    // A function-local static is opened once, on the first call, and the language makes that
    // start-up safe across threads. A failed open leaves it null, and every later call then uses
    // the ASCII rule.
    static const std::unique_ptr<UCaseMap, TCloser> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCaseMap *m = ucasemap_open("", 0, &status);
        return std::unique_ptr<UCaseMap, TCloser>(U_SUCCESS(status) ? m : nullptr);
    }();
    // The size limit keeps the buffer size, and any growth from case mapping, inside the int32
    // lengths that ICU takes.
    if (!map ||
        text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 4)) {
        return ValueToText(CaseChange(TValue::TextView(text), true));
    }
    std::string out(text.size() + 16, '\0');
    // The first try uses a slightly larger buffer. On overflow ICU reports the length it needs,
    // and the second try uses exactly that. Any other failure, or a second overflow, falls back to
    // the ASCII rule.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            ucasemap_utf8ToUpper(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                 text.data(), static_cast<int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(length), '\0');
            continue;
        }
        if (U_FAILURE(status)) {
            break;
        }
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return ValueToText(CaseChange(TValue::TextView(text), true));
}

}  // namespace tessary::store::filter
