// Head-office send (SendAdminPackages): not built yet; the entry point does nothing.
#include "flows.h"

namespace orvan {

void SendAdminPackages(RunContext&) {}

} // namespace orvan
