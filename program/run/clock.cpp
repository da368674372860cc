// The system clock and the stamps made from a moment.
#include "run/clock.h"

#include "fields.h"

#include <cstdio>
#include <ctime>

namespace orvan {

// localtime_r fills a caller-owned tm. Its year counts from 1900 and its month from 0, which is
// why both are adjusted.
LocalTime SystemLocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

int32_t DayNumber(const LocalTime& time) { return store::day_number({time.year, time.month, time.day}); }

std::string PackageStamp(const LocalTime& time) {
    char stamp[32];
    // For example, 6 December 2008 at 14:03:59 becomes "20081206_140359".
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    return stamp;
}

// Seconds, minutes and hours carry in turn. Only a carry past 23:59:59 changes the date, taken as
// civil_date of the next day number, so month and year ends follow that conversion.
LocalTime NextSecond(const LocalTime& time) {
    LocalTime next = time;
    if (++next.second < 60) return next;
    next.second = 0;
    if (++next.minute < 60) return next;
    next.minute = 0;
    if (++next.hour < 24) return next;
    next.hour = 0;
    store::CivilDate date = store::civil_date(DayNumber(time) + 1);
    next.year = date.year;
    next.month = date.month;
    next.day = date.day;
    return next;
}

} // namespace orvan
