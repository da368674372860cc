// The four exchange flows that RunCommunication calls with the run context, by role: the head office
// receives its representatives' packages and then sends theirs; a representative receives its package
// and then sends its orders. A flow that fails shows its own message and sets FALHA.
#pragma once

#include "run/run_context.h"

namespace orvan {

void ReceiveUserPackages(RunContext& run);  // head office: the representatives' ".usr" packages
void SendAdminPackages(RunContext& run);    // head office: one ".adm" package per representative
void ReceiveAdminPackages(RunContext& run); // representative: the packages addressed to it
void SendUserPackage(RunContext& run);      // representative: its new clients and orders

} // namespace orvan
