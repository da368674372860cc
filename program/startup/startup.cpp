// Start-up: the working folders, and the registrations of the local tables.
#include "startup/startup.h"
#include "common/log.h"
#include "common/owner_only.h"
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
    // tmp/ holds a run's packages in transit and the settings file of a representative, with its password;
    // the settings record holds the FTP and user passwords. Neither is for other users of the machine.
    for (std::string_view secret : {std::string_view("tmp"), tables::kVestocfg.path})
        if (!RestrictToOwner(secret))
            WriteLog(ui, "Não foi possível restringir ao dono as permissões de " + std::string(secret) + ".");
    return true;
}

bool StartProgram(UserInterface& ui) {
    if (!CreateWorkingFolders(ui)) return false;
    // The registry holds one registration per table: registering again replaces each with the same.
    tables::RegisterLocalTables();
    return true;
}

} // namespace orvan
