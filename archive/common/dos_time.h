// MS-DOS date and time: two 16-bit words in local time, with two-second resolution.
//   time = hour << 11 | minute << 5 | second / 2
//   date = (year - 1980) << 9 | month << 5 | day
#pragma once

#include <cstdint>
#include <ctime>

namespace vnl {

struct DosDateTime {
    uint16_t time = 0;
    uint16_t date = 0;
};

// The DOS form of a moment, in local time. Years before 1980 give 1 January 1980; years after 2107 give
// the last day DOS can hold.
DosDateTime to_dos_date_time(std::time_t moment);

// The moment a DOS date and time stand for, read as local time.
std::time_t from_dos_date_time(DosDateTime dos);

} // namespace vnl
