// The ODBC driver's surroundings on Linux: unixODBC's odbcinst.ini is one list for every program (a
// driver's library is named there, relative names resolved in each architecture's own folder), so there is
// no list of another bitness to look at.
#include "services/odbc_platform.h"

namespace orvan::odbc {

std::vector<std::string> OtherBitnessDrivers() { return {}; }

std::string DriverInstallHint() {
    return "o driver ODBC do PostgreSQL (psqlODBC): no Debian e no Ubuntu, o pacote odbc-postgresql";
}

} // namespace orvan::odbc
