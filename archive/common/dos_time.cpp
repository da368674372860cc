// Conversion between time_t and the MS-DOS date and time words.
#include "dos_time.h"

#include "platform.h"

namespace vnl {

DosDateTime to_dos_date_time(std::time_t moment) {
    std::tm local{};
    if (!os::local_time(moment, local)) return {0, (0 << 9) | (1 << 5) | 1};
    int year = local.tm_year + 1900;
    if (year < 1980) return {0, (1 << 5) | 1};
    if (year > 2107) return {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
    DosDateTime dos;
    dos.time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    dos.date = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    return dos;
}

std::time_t from_dos_date_time(DosDateTime dos) {
    std::tm local{};
    local.tm_year = ((dos.date >> 9) & 0x7F) + 1980 - 1900;
    local.tm_mon = ((dos.date >> 5) & 0x0F) - 1;
    local.tm_mday = dos.date & 0x1F;
    local.tm_hour = (dos.time >> 11) & 0x1F;
    local.tm_min = (dos.time >> 5) & 0x3F;
    local.tm_sec = (dos.time & 0x1F) * 2;
    local.tm_isdst = -1; // let the C library decide whether summer time applied on that day
    return std::mktime(&local);
}

} // namespace vnl
