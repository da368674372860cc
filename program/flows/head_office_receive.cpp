// Head-office receive (ReceiveUserPackages): not built yet; the entry point does nothing.
#include "flows.h"

namespace orvan {

void ReceiveUserPackages(RunContext&) {}

} // namespace orvan
