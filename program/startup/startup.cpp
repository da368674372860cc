// Start-up: the working folders, and the registrations of the local tables.
#include "startup/startup.h"
#include "common/log.h"
#include "tables.h"

#include <filesystem>

namespace orvan {

bool CreateWorkingFolders(UserInterface& ui) {
    for (const char* name : {"dados", "tmp", "bkp"}) {
        std::error_code ec;
        if (std::filesystem::is_directory(name, ec)) continue;
        if (!std::filesystem::create_directory(name, ec) || ec) {
            ShowError(ui, std::string("Erro ao criar pasta \"") + name + "\".");
            ui.end_program();
            return false;
        }
    }
    return true;
}

bool StartProgram(UserInterface& ui) {
    if (!CreateWorkingFolders(ui)) return false;
    // The registry holds one registration per table: registering again replaces each with the same.
    tables::RegisterLocalTables();
    return true;
}

} // namespace orvan
