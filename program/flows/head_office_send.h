// The pieces of the head-office send (SendAdminPackages, flows.h): the tables written for one
// representative, the receivables and consultation orders among them, and the confirmations that set the
// records sent back to "nothing to send".
//
// The representative worked on is the current record of the run's representatives table
// (run.table(tables::kRepresentante)). Every piece shows its own boxes; those that fail the run set FALHA.
#pragma once

#include "run/run_context.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace orvan {

// The local records a representative's tables step marked as sent (SIT_ATUAL 2), each by its place in its
// table and with the mark it had before.
struct SentMarks {
    std::vector<std::pair<int64_t, uint8_t>> sellers;
    std::vector<std::pair<int64_t, uint8_t>> clients;
};

// Writes the representative's own exchange tables into tmp/: config.sap, vendedor.sap, clientes.sap with
// socios.sap, ctr.sap and pedcon.sap with pedicon.sap. `marks` gets the sellers and clients it marked.
void PrepareRepresentativeTables(RunContext& run);
void PrepareRepresentativeTables(RunContext& run, SentMarks& marks);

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
// The same for representative `representative`, whatever the current record, leaving marked the sellers
// of `next`: the next representative's tables step, taken before this confirmation, marked them again for
// its own package (a supervisor's, which carries other representatives' sellers).
void ConfirmRepresentativeData(RunContext& run, int32_t representative, const SentMarks& next);

// Takes back the marks of a tables step whose package will not go out in this run: each record it marked
// gets the mark it had before, unless it was changed since (its mark is no longer 2). Silent: a mark that
// cannot be taken back only sends its record again next time.
void TakeBackMarks(RunContext& run, const SentMarks& marks);

// After the last representative: products and payment forms marked 2 become 0, deletion-registry entries
// marked 2 are deleted.
void ConfirmSharedData(RunContext& run);

} // namespace orvan
