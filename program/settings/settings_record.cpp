// Reading and writing the settings record, and the configuration window's loading and storing.
#include "settings/settings_record.h"
#include "cp1252.h"
#include "common/file_errors.h"
#include "table.h"
#include "tables.h"
#include "common/log.h"
#include "common/text.h"

#include <string>

namespace orvan {

namespace {

// Reads the first record in physical order into the table's buffer: 0, or the store's error code.
int ReadFirst(store::Table& table) {
    if (int error = table.set_physical(); error != 0) return error;
    return table.next();
}

void FormFromRecord(const tables::Settings& r, ConfigForm& form) {
    form.representative = r.ID_REPRESENTANTE;
    form.administrator = r.ADMINISTRADOR == 1;
    form.point = cp1252_to_utf8(r.PONTO_INSTALACAO.view());
    form.ftp_server = cp1252_to_utf8(r.FTP_SERVER.view());
    form.ftp_user = cp1252_to_utf8(r.FTP_USER.view());
    form.ftp_password = cp1252_to_utf8(r.FTP_SENHA.view());
    form.user_password = cp1252_to_utf8(r.SENHA_USUARIO.view());
}

void RecordFromForm(const ConfigForm& form, tables::Settings& r) {
    r.ID_REPRESENTANTE = static_cast<uint8_t>(form.representative);
    r.ADMINISTRADOR = form.administrator ? 1 : 0;
    r.PONTO_INSTALACAO = utf8_to_cp1252(form.point);
    r.FTP_SERVER = utf8_to_cp1252(form.ftp_server);
    r.FTP_USER = utf8_to_cp1252(form.ftp_user);
    r.FTP_SENHA = utf8_to_cp1252(form.ftp_password);
    r.SENHA_USUARIO = utf8_to_cp1252(form.user_password);
}

} // namespace

int ReadSettings(tables::Settings& record) {
    store::Table table(tables::kVestocfg);
    if (int error = table.open(store::AccessMode::ReadWriteShared); error != 0 && error != store::kAlreadyOpen)
        return error;
    int error = ReadFirst(table);
    if (error == 0) record = table.rec<tables::Settings>();
    table.close();
    return error;
}

bool ReadRepresentativeConfig(UserInterface& ui, const std::string& path, tables::Representative& record) {
    store::Table table(tables::kCfgcom);
    table.set_name(path);
    bool opened = OpenChecked(ui, table);
    if (!opened || ReadFirst(table) != 0) table.clear();
    record = table.rec<tables::Representative>();
    table.close();
    store::Table::remove_file(path);
    return opened;
}

bool LoadConfigForm(ConfigForm& form) {
    form = ConfigForm{};
    tables::Settings record;
    if (ReadSettings(record) != 0) return false;
    FormFromRecord(record, form);
    return true;
}

bool StoreConfigForm(UserInterface& ui, ConfigForm& form, std::optional<std::string_view> data_folder) {
    if (form.administrator) form.representative = 0;
    store::Table table(tables::kVestocfg);
    OpenChecked(ui, table);
    bool existing = ReadFirst(table) == 0;
    if (!existing) {
        table.clear();
        table.rec<tables::Settings>().CD_PRECO = 2;
    }
    RecordFromForm(form, table.rec<tables::Settings>());
    if (data_folder) table.rec<tables::Settings>().PASTA_DADOS = utf8_to_cp1252(*data_folder);
    int error = existing ? table.update() : table.add();
    table.close();
    if (error != 0) {
        ShowError(ui, "Erro (" + std::to_string(error) + ") ao gravar arquivo de configurações.");
        return false;
    }
    return true;
}

} // namespace orvan
