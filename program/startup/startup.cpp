// Start-up: the working folders, and the registrations of the local tables.
#include "startup/startup.h"
#include "common/log.h"
#include "common/owner_only.h"
#include "tables.h"

#include <filesystem>
#include <vector>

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
    // What the installation keeps is for its owner alone: dados/ the settings record (the FTP and user
    // passwords) and at a head office the representatives' passwords, bkp/ the packages, tmp/ a run's
    // packages in transit and a representative's settings file, chaves/ the key pair and the trusted keys.
    // Tightened at every start, so that folders made by an older installation or loosened by a restore
    // from a backup are closed again.
    std::vector<std::filesystem::path> secrets = {"dados", "tmp", "bkp", "chaves",
                                                  std::filesystem::path(tables::kVestocfg.path)};
    std::error_code ec;
    for (std::filesystem::directory_iterator it("chaves", ec), end; !ec && it != end; it.increment(ec))
        secrets.push_back(it->path());
    for (const std::filesystem::path& secret : secrets)
        if (!RestrictToOwner(secret))
            WriteLog(ui,
                     "Não foi possível restringir ao dono as permissões de " + secret.generic_string() + ".");
    return true;
}

bool StartProgram(UserInterface& ui) {
    if (!CreateWorkingFolders(ui)) return false;
    // The registry holds one registration per table: registering again replaces each with the same.
    tables::RegisterLocalTables();
    return true;
}

} // namespace orvan
