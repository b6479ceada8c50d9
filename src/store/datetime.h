// Conversions between the program's date-time form (days since 30 December 1899, time of day as
// the fraction) and the table's stored form (whole milliseconds since the start of 1 January of
// year 1, that day being day 1).
#pragma once

#include <cstdint>

namespace tessary::store {

inline constexpr std::int64_t kMSecsPerDay = 86400000;
inline constexpr std::int64_t kDateDelta = 693594;  // days from 1 January 0001 to 30 December 1899

struct TTimeStamp
{
    std::int64_t Date = 0;  // day number, 1 = 1 January 0001
    std::int64_t Time = 0;  // milliseconds since midnight
};

// Rounds days * 86400000 to the nearest whole millisecond.
TTimeStamp DateTimeToTimeStamp(double dateTime);
// Throws EConvertError "'%d.%d' is not a valid timestamp" when Date is below 1.
double TimeStampToDateTime(const TTimeStamp &stamp);

// The stored form: Date * 86400000 + Time, as a double.
double DateTimeToMSecs(double dateTime);
// Throws EConvertError when the day part is below 1.
double MSecsToDateTime(double msecs);

}  // namespace tessary::store
