// Start-up and the main window's opening.
#include "startup.h"
#include "log.h"
#include "settings_files.h"
#include "text.h"

#include <filesystem>

namespace orvan {

// Existing folders are skipped; the first that cannot be created shows the box, ends the program
// and returns false, and the later ones are not tried.
bool CreateWorkingFolders(UserInterface& ui) {
    for (const char* name : {"dados", "tmp", "bkp"}) {
        std::error_code ec;
        if (std::filesystem::is_directory(name, ec)) continue;
        // Counts as a failure when create_directory returns false or sets `ec`.
        if (!std::filesystem::create_directory(name, ec) || ec) {
            ShowError(ui, std::string("Erro ao criar pasta \"") + name + "\".");
            ui.end_program();
            return false;
        }
    }
    return true;
}

void LogRunOptions(UserInterface& ui, const RunOptions& o) {
    // One log line per option, "label=value", in this fixed order.
    const std::pair<const char*, int> lines[] = {
        {"Só Receber / Não Transmitir=", o.SO_RECEBER},
        {"Atualizar todos os Produtos=", o.TODOS_PRODUTOS},
        {"Atualizar todos os Clientes=", o.TODOS_CLIENTES},
        {"Atualizar todos os Pedidos Consulta=", o.TODOS_PEDIDOS},
        {"Atualizar todas as Formas de Pagto=", o.TODAS_FORMAPAG},
        {"Atualizar todos os Municipios=", o.TODOS_MUNICIP},
        {"Atualizar todas as Empresas=", o.TODAS_EMPRESAS},
        {"Atualizar Logo=", o.AT_LOGO},
        {"Atualizar somente o Representante=", o.ID_REPRESENTANTE},
    };
    // Each value is written as a number, so flags appear as their stored integers.
    for (const auto& [text, value] : lines) WriteLog(ui, text + std::to_string(value));
}

} // namespace orvan
