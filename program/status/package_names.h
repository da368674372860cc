// The names of the packages on the server and in bkp/, read back: who a package is for or from, and when it
// was made. A package name is the representative's two digits, the installation point's letter when the
// representative has several installations, "_", the stamp yyyymmdd_hhmmss of the moment the sending
// installation made it, and ".adm" (from the head office) or ".usr" (from a representative):
// 07_20081015_143005.adm, 07B_20081015_143005.adm, 01A_20261213_104951.usr, 01_20261213_104951.usr.
#pragma once

#include "run/clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvan {

struct PackageName {
    int representative = 0; // 0 to 99
    std::string point;      // "A" to "Z", or "" for a single installation
    LocalTime stamp;        // when the sending installation made it (its own clock)
    std::string extension;  // ".adm" or ".usr"
};

// The parts of a package name; nothing for any other name (NN_config.adm, a name with a path, a stamp that
// names no moment).
std::optional<PackageName> ParsePackageName(std::string_view name);

// The moment as ISO 8601 local time, "2026-12-13T10:49:51", and back (nothing for any other text).
std::string IsoTime(const LocalTime& time);
std::optional<LocalTime> ParseIsoTime(std::string_view text);

} // namespace orvan
