// The run's clock: today's date and the time of day, as the flows see them. A run reads the system clock;
// a test gives the run a fixed moment, so package names and the date rules are checked on known dates.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvan {

// A local date and time of day.
struct LocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

using Clock = std::function<LocalTime()>;

// The system's local time now.
LocalTime SystemLocalTime();

// The date's day number as LONG date fields hold it (0 is 28 December 1800).
int32_t DayNumber(const LocalTime& time);

// "yyyymmdd_hhmmss", the stamp in every package name.
std::string PackageStamp(const LocalTime& time);

// The same moment one second later (package names that must differ from one already taken).
LocalTime NextSecond(const LocalTime& time);

} // namespace orvan
