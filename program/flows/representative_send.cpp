// Representative send (SendUserPackage): not built yet; the entry point does nothing.
#include "flows.h"

namespace orvan {

void SendUserPackage(RunContext&) {}

} // namespace orvan
