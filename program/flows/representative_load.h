// Loading a package from the head office into a representative's local tables: the exchange tables that
// came out of the package, and the steps that bring each local table in line with them.
#pragma once

#include "run/run_context.h"
#include "table.h"
#include "tables.h"

namespace orvan {

// The exchange tables of an unpacked package, open while it loads; each closes when the object goes, on
// every path.
struct ReceivedTables {
    store::Table deletions{tables::kRexcom};
    store::Table products{tables::kProcom};
    store::Table payment_forms{tables::kFpcom};
    store::Table municipalities{tables::kMuncom};
    store::Table companies{tables::kEmpcom};
    store::Table sellers{tables::kVencom};
    store::Table clients{tables::kClicom};
    store::Table partners{tables::kSoccom};
    store::Table consult_orders{tables::kPedconCom};
    store::Table consult_items{tables::kPediconCom};

    // Opens every one of them as data from outside (OpenReceivedTable): false after its box at the first
    // file that is no sound table of its layout, and nothing may be loaded.
    bool open(RunContext& run);
    void close();
};

// Writes what a local table collected since it began buffered writing. A failure shows "Erro (code) ao
// gravar FILE." and sets FALHA: what the table collected is lost.
void FlushBuffered(RunContext& run, store::Table& table);

// The loads, in the order a package is loaded. Each shows its history line; a record that cannot be
// written or deleted shows its box and the next record follows.
void LoadDeletions(RunContext& run, store::Table& deletions);
void LoadProducts(RunContext& run, store::Table& products);
void LoadAccessories(RunContext& run); // tmp/acessori.sap; FALHA when it cannot be opened
void LoadPaymentForms(RunContext& run, store::Table& payment_forms);
void LoadMunicipalities(RunContext& run, store::Table& municipalities);
void LoadCompanies(RunContext& run, store::Table& companies);
void LoadSellers(RunContext& run, store::Table& sellers);
void LoadClients(RunContext& run, store::Table& clients, store::Table& partners);

// A local client that the head office now knows under `new_id` (a client created on this machine, found by
// its CNPJ/CPF): its local orders move from `old_id` to `new_id` and its local partners under `old_id` go.
void RenumberClient(RunContext& run, int32_t old_id, int32_t new_id);

// The receivables of tmp/ctr.sap replace every local one with a balance; FALHA when the file cannot be
// opened, and then nothing changes.
void ImportReceivables(RunContext& run);

// The order consultations: recent local orders not yet invoiced go, the received ones are added or
// replaced, each with exactly the received items.
void ImportOrderConsultations(RunContext& run, store::Table& orders, store::Table& items);

} // namespace orvan
