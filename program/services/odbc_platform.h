// What the driver manager of this system cannot say by itself about the head office's ODBC driver: the
// drivers installed for programs of the other bitness, and the words that name what to install.
#pragma once

#include <string>
#include <vector>

namespace orvan::odbc {

// The names of the drivers installed for programs of the other bitness. On 64-bit Windows a 32-bit
// program's driver manager lists only the 32-bit drivers (and a 64-bit program's only the 64-bit ones);
// the others are found in the registry's other view. Empty where one list serves every program (Linux,
// 32-bit Windows).
std::vector<std::string> OtherBitnessDrivers();

// What the user installs to get the PostgreSQL driver this program can load, for the message that says
// none is installed ("o pacote odbc-postgresql ...").
std::string DriverInstallHint();

} // namespace orvan::odbc
