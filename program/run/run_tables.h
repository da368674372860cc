// The local tables a run works on, opened by the progress window before the run and closed after it. The
// flows reach them through the run context: run.table(tables::kClientes).
#pragma once

#include "common/user_interface.h"
#include "table.h"

#include <memory>
#include <vector>

namespace orvan {

class RunTables {
  public:
    RunTables();
    ~RunTables(); // closes them
    RunTables(const RunTables&) = delete;
    RunTables& operator=(const RunTables&) = delete;

    // Opens every local table of the flows with OpenChecked: the missing ones are created and any of an
    // older structure converted before the run begins. False when the program ends because one cannot be
    // opened.
    bool open(UserInterface& ui);

    // The open table of a definition of tables.h; a table the run does not hold is a programming error.
    store::Table& get(const store::TableDef& def);

  private:
    std::vector<std::unique_ptr<store::Table>> tables_;
    std::vector<const store::TableDef*> defs_; // the definition of each table, in the same order
};

} // namespace orvan
