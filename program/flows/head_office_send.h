// The pieces of the head-office send (SendAdminPackages, flows.h): the tables written for one
// representative, the receivables and consultation orders among them, and the confirmations that set the
// records sent back to "nothing to send".
//
// The representative worked on is the current record of the run's representatives table
// (run.table(tables::kRepresentante)). Every piece shows its own boxes; those that fail the run set FALHA.
#pragma once

#include "run/run_context.h"

namespace orvan {

// Writes the representative's own exchange tables into tmp/: config.sap, vendedor.sap, clientes.sap with
// socios.sap, ctr.sap and pedcon.sap with pedicon.sap.
void PrepareRepresentativeTables(RunContext& run);

// tmp/ctr.sap: the receivables of the representative's sellers from the head-office database, open or
// settled within the last 60 days, with their carrier and portfolio names.
void WriteReceivablesFile(RunContext& run);

// tmp/pedcon.sap and tmp/pedicon.sap: the consultation orders of the representative's sellers with their
// items, leaving out orders invoiced more than 60 days ago and cancelled ones older than 360 days.
void WriteOrderConsultations(RunContext& run);

// Whether `seller` is one of the representative's sellers, as its package carries them: its own, or for a
// supervisor those linked to it. False for a representative the head office does not know.
bool SellsFor(RunContext& run, int32_t representative, int32_t seller);

// After the representative's package is on the server: its sellers and their clients marked 2 become 0.
void ConfirmRepresentativeData(RunContext& run);

// After the last representative: products and payment forms marked 2 become 0, deletion-registry entries
// marked 2 are deleted.
void ConfirmSharedData(RunContext& run);

} // namespace orvan
