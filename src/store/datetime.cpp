/*
 * Converts between day-count doubles and TTimeStamp day and millisecond pairs, and through them to
 * and from a single millisecond total. MSecsToDateTime goes back through TimeStampToDateTime, so a
 * total whose day falls below 1 throws EConvertError.
 */
#include "store/datetime.h"

#include "store/errors.h"

#include <cmath>

namespace tessary::store {

TTimeStamp DateTimeToTimeStamp(double dateTime)
{
    const double product = dateTime * static_cast<double>(kMSecsPerDay);
    // Beyond about 290 million years the millisecond count leaves 64 bits.
    if (!std::isfinite(product) || std::fabs(product) > 9.0e18) {
        throw EConvertError("Invalid argument to date encode");
    }
    // Rounds to the nearest millisecond: 1.5 gives 129600000, so Date 693595 and Time 43200000.
    const auto m = static_cast<std::int64_t>(std::llround(product));
    TTimeStamp stamp;
    if (m >= 0) {
        stamp.Date = m / kMSecsPerDay + kDateDelta;
        stamp.Time = m % kMSecsPerDay;
    } else {
        // Negative values count days back from kDateDelta, and Time holds the magnitude of the
        // fraction: -1.25 gives Date 693593 and Time 21600000.
        stamp.Date = kDateDelta - (-m / kMSecsPerDay);
        stamp.Time = -m % kMSecsPerDay;
    }
    return stamp;
}

double TimeStampToDateTime(const TTimeStamp &stamp)
{
    if (stamp.Date < 1 || stamp.Time < 0) {
        throw EConvertError("'" + std::to_string(stamp.Date) + "." + std::to_string(stamp.Time) +
                            "' is not a valid timestamp");
    }
    const std::int64_t days = stamp.Date - kDateDelta;
    std::int64_t ms = days * kMSecsPerDay;
    ms += days < 0 ? -stamp.Time : stamp.Time;
    return static_cast<double>(ms) / static_cast<double>(kMSecsPerDay);
}

double DateTimeToMSecs(double dateTime)
{
    const TTimeStamp stamp = DateTimeToTimeStamp(dateTime);
    return static_cast<double>(stamp.Date * kMSecsPerDay + stamp.Time);
}

double MSecsToDateTime(double msecs)
{
    if (!std::isfinite(msecs) || std::fabs(msecs) > 9.0e18) {
        throw EConvertError("Invalid argument to date encode");
    }
    const auto total = static_cast<std::int64_t>(msecs);
    TTimeStamp stamp;
    stamp.Date = total / kMSecsPerDay;
    stamp.Time = total % kMSecsPerDay;
    // Division truncates toward zero, so negative totals are floored to keep Time in 0..86399999;
    // -1 becomes Date -1 and Time 86399999.
    if (total < 0) {
        stamp.Date = total / kMSecsPerDay - (total % kMSecsPerDay != 0 ? 1 : 0);
        stamp.Time = total - stamp.Date * kMSecsPerDay;
    }
    return TimeStampToDateTime(stamp);
}

}  // namespace tessary::store
