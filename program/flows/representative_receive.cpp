// Representative receive (ReceiveAdminPackages): not built yet; the entry point does nothing.
#include "flows.h"

namespace orvan {

void ReceiveAdminPackages(RunContext&) {}

} // namespace orvan
