// The main window's opening: its tables, the settings it shows, the first log line, and the option lines
// logged before a run.
#include "startup/main_window_setup.h"
#include "common/file_errors.h"
#include "common/log.h"
#include "common/text.h"
#include "cp1252.h"
#include "services/database.h"
#include "settings/settings_files.h"
#include "settings/settings_record.h"
#include "table.h"
#include "tables.h"

#include <filesystem>
#include <memory>
#include <utility>

namespace orvan {

// Only names the settings and representatives tables; PrepareMainWindow opens them with
// OpenChecked, and they close when the last shared_ptr to this struct is released.
struct MainWindowTables {
    store::Table settings{tables::kVestocfg};
    store::Table representatives{tables::kRepresentante};
};

// Each setup makes its own Database, and copies of the setup share that one object through the
// shared_ptr.
MainWindowSetup::MainWindowSetup() : database(std::make_shared<Database>()) {}

MainWindowSetup::MainWindowSetup(bool administrator_, std::string caption_)
    : administrator(administrator_), caption(std::move(caption_)), database(std::make_shared<Database>()) {}

// When ReadSettings finds no record, the setup and options are left as they were. Otherwise the
// role, caption and user line are rebuilt, the user line being the representative number, point
// and user name, so representative 7, point "B", user "Ana" gives "07B-Ana", cut to 40 characters.
bool ReadMainWindowSetup(RunOptions& options, MainWindowSetup& setup) {
    tables::Settings record;
    if (ReadSettings(record) != 0) return false;
    // Only the exact value 1 marks an administrator.
    setup.administrator = record.ADMINISTRADOR == 1;
    setup.caption = "Orvan 2008." + cp1252_to_utf8(record.VERSAO.view()) + "C - Comunicação";
    std::string user = TwoDigits(record.ID_REPRESENTANTE) + cp1252_to_utf8(record.PONTO_INSTALACAO.raw()) +
                       "-" + cp1252_to_utf8(record.NOME_USUARIO.view());
    options.NOME_USUARIO = CutText(user, 40);
    return true;
}

// The tables are made anew before the record is read. A missing record opens the configuration
// window once, and if there is still none the tables are released.
bool PrepareMainWindow(UserInterface& ui, RunOptions& options, MainWindowSetup& setup) {
    setup.tables = std::make_shared<MainWindowTables>();
    if (!OpenChecked(ui, setup.tables->settings) || !OpenChecked(ui, setup.tables->representatives))
        return false;
    if (!ReadMainWindowSetup(options, setup)) {
        ui.config_window();
        if (!ReadMainWindowSetup(options, setup)) {
            CloseMainWindow(setup);
            return false;
        }
    }
    return true;
}

// Only an administrator reads the connection values from kTandroCfg, each defaulting to empty;
// every role reads the company number and logs the opening line.
void MainWindowShown(UserInterface& ui, RunOptions& options, const MainWindowSetup& setup) {
    if (setup.administrator) {
        DatabaseSettings database{ReadSetting(kTandroCfg, "Configuração", "DataBase", ""),
                                  ReadSetting(kTandroCfg, "Configuração", "Servidor", ""),
                                  ReadSetting(kTandroCfg, "Configuração", "Usuário", ""),
                                  ReadSetting(kTandroCfg, "Configuração", "Senha", ""),
                                  ReadSetting(kTandroCfg, "Configuração", "Driver", "")};
        OpenDatabase(ui, *setup.database, database);
    }
    options.company = ReadCompanyNumber();
    WriteLog(ui, "Iniciado - " + setup.caption);
}

// The order matters: MainWindowShown uses the caption and role that PrepareMainWindow fills in.
bool OpenMainWindow(UserInterface& ui, RunOptions& options, MainWindowSetup& setup) {
    if (!PrepareMainWindow(ui, options, setup)) return false;
    MainWindowShown(ui, options, setup);
    return true;
}

void CloseMainWindow(MainWindowSetup& setup) { setup.tables.reset(); }

// Text i labels field i of RunOptionFields; reordering one list and not the other logs values
// under the wrong text.
const char* const kRunOptionTexts[8] = {
    "Só Receber / Não Transmitir",        "Atualizar todos os Produtos",
    "Atualizar todos os Clientes",        "Atualizar todos os Pedidos Consulta",
    "Atualizar todas as Formas de Pagto", "Atualizar todos os Municipios",
    "Atualizar todas as Empresas",        "Atualizar Logo",
};

std::array<uint8_t*, 8> RunOptionFields(RunOptions& o) {
    return {&o.SO_RECEBER,     &o.TODOS_PRODUTOS, &o.TODOS_CLIENTES, &o.TODOS_PEDIDOS,
            &o.TODAS_FORMAPAG, &o.TODOS_MUNICIP,  &o.TODAS_EMPRESAS, &o.AT_LOGO};
}

void LogRunOptions(UserInterface& ui, const RunOptions& o) {
    // RunOptionFields takes a non-const reference, so the pointers go into a local copy;
    // std::to_string logs each value as a number such as "1".
    RunOptions values = o;
    const std::array<uint8_t*, 8> fields = RunOptionFields(values);
    for (size_t i = 0; i < fields.size(); ++i)
        WriteLog(ui, std::string(kRunOptionTexts[i]) + "=" + std::to_string(*fields[i]));
    WriteLog(ui, "Atualizar somente o Representante=" + std::to_string(o.ID_REPRESENTANTE));
}

} // namespace orvan
