// Day numbers and packed decimals of the record field types.
#include "fields.h"

#include <cmath>
#include <ctime>

namespace orvan::store {
namespace {

// Days from 1 January 1970 of a proleptic Gregorian date (the well-known civil-from-days arithmetic on
// 400-year eras).
int64_t days_from_civil(int64_t y, int m, int d) {
    // Counting years from March puts the leap day last. For 1970-01-01: y 1969, era 4, yoe 369,
    // doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

// Computed during dynamic initialization at start-up; day_number and civil_date depend on it
// having run. Day 4 is then 1 January 1801.
const int64_t kDayZero = days_from_civil(1800, 12, 28);

} // namespace

int32_t day_number(const CivilDate& date) {
    return static_cast<int32_t>(days_from_civil(date.year, date.month, date.day) - kDayZero);
}

CivilDate civil_date(int32_t day_number) { return civil_from_days(day_number + kDayZero); }

int32_t today_day_number() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r gives the local calendar date; tm_year counts from 1900 and tm_mon from 0.
    localtime_r(&now, &local);
    return day_number({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday});
}

namespace decimal {

int64_t load(const uint8_t* p, int nbytes) {
    int64_t v = 0;
    // Nibble i is the high half of byte i/2 when i is even and the low half when odd; nibble 0 is
    // the sign. Bytes {0xF1, 0x23} read 1, 2, 3 and give -123; a nibble above 9 counts as 9.
    for (int i = 0; i < 2 * nbytes; ++i) {
        if (i == 0) continue; // the sign nibble
        int nibble = (i % 2 == 0) ? p[i / 2] >> 4 : p[i / 2] & 0x0F;
        v = v * 10 + (nibble > 9 ? 9 : nibble);
    }
    return (p[0] >> 4) != 0 ? -v : v;
}

bool store(uint8_t* p, int nbytes, int64_t units) {
    const int digits = 2 * nbytes - 1;
    uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
    uint64_t limit = 1;
    // limit becomes 10^digits unless it passes the magnitude first; with 2 bytes (3 digits) 999
    // fits, while 1000 reaches the limit and fails before any byte is written.
    for (int i = 0; i < digits && limit <= magnitude; ++i) limit *= 10;
    if (magnitude >= limit) return false;
    // Digits go in from the last nibble back, keeping the other half of each byte.
    for (int i = 2 * nbytes - 1; i >= 1; --i) {
        int digit = static_cast<int>(magnitude % 10);
        magnitude /= 10;
        if (i % 2 == 0) p[i / 2] = static_cast<uint8_t>((p[i / 2] & 0x0F) | (digit << 4));
        else p[i / 2] = static_cast<uint8_t>((p[i / 2] & 0xF0) | digit);
    }
    p[0] = static_cast<uint8_t>((p[0] & 0x0F) | (units < 0 ? 0xF0 : 0x00));
    return true;
}

int64_t round_units(double value, int places) {
    double scale = 1;
    for (int i = 0; i < places; ++i) scale *= 10;
    return std::llround(value * scale);
}

std::string format(int64_t units, int places) {
    uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
    std::string digits = std::to_string(magnitude);
    if (places > 0) {
        if (digits.size() <= static_cast<std::size_t>(places))
            digits.insert(0, static_cast<std::size_t>(places) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<std::size_t>(places), 1, '.');
    }
    return units < 0 ? "-" + digits : digits;
}

} // namespace decimal
} // namespace orvan::store
