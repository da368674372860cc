// The hooks through which the archive libraries' own boxes and event processing reach the user.
#pragma once

#include "common/user_interface.h"

namespace orvan {

// Installs the hooks of both libraries: their boxes go to `ui`, their event processing to
// ui.process_events. The interface must outlive the calls into the libraries.
void InstallArchiveHooks(UserInterface& ui);

} // namespace orvan
