// The local tables of a run.
#include "run/run_tables.h"

#include "common/file_errors.h"
#include "tables.h"

#include <cstdio>
#include <cstdlib>

namespace orvan {

RunTables::RunTables() = default;
RunTables::~RunTables() = default;

// Each table is stored with its definition before it is opened, so index i of tables_ and defs_
// always pair up. The first failure stops the loop, and the tables already held stay until the
// object is destroyed.
bool RunTables::open(UserInterface& ui) {
    static const store::TableDef* const kTables[] = {
        &tables::kAcessorio, &tables::kClientes, &tables::kCtr,           &tables::kEmpresa,
        &tables::kFormapag,  &tables::kMunicip,  &tables::kPedacessorio,  &tables::kPedcon,
        &tables::kPedicon,   &tables::kProduto,  &tables::kRepresentante, &tables::kRex,
        &tables::kVestocfg,  &tables::kSocios,   &tables::kSupxven,       &tables::kVendas,
        &tables::kVendasI,   &tables::kVendedor};
    for (const store::TableDef* def : kTables) {
        tables_.push_back(std::make_unique<store::Table>(*def));
        defs_.push_back(def);
        if (!OpenChecked(ui, *tables_.back())) return false;
    }
    return true;
}

// Matches the definition's address, not its label, so only the tables.h objects listed in open are
// found. A miss prints the label and aborts.
store::Table& RunTables::get(const store::TableDef& def) {
    for (std::size_t i = 0; i < defs_.size(); ++i)
        if (defs_[i] == &def) return *tables_[i];
    std::fprintf(stderr, "orvancom: the run holds no table %.*s\n", int(def.label.size()), def.label.data());
    std::abort();
}

} // namespace orvan
