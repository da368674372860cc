// The hooks through which the archive libraries' own boxes and event processing reach the user.
#pragma once

#include "common/user_interface.h"

namespace orvan {

// Installs the hooks of both libraries: their boxes go to `ui`, their event processing to
// ui.process_events. The interface must outlive the calls into the libraries.
void InstallArchiveHooks(UserInterface& ui);

// For the length of a scope (a run), the libraries' boxes and event processing go to `ui` instead of the
// interface installed before, which comes back at its end. Where no hooks were installed, nothing changes.
class ArchiveHooksScope {
  public:
    explicit ArchiveHooksScope(UserInterface& ui);
    ~ArchiveHooksScope();
    ArchiveHooksScope(const ArchiveHooksScope&) = delete;
    ArchiveHooksScope& operator=(const ArchiveHooksScope&) = delete;

  private:
    UserInterface* previous_; // the interface installed before, null when none
};

} // namespace orvan
