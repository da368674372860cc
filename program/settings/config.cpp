// The configuration window's rules (the checks of "&Ok", the values a run could not use, the installation
// point's range) and the loading and storing of its fields in the settings record.
#include "settings/config.h"
#include "common/file_errors.h"
#include "common/log.h"
#include "common/owner_only.h"
#include "common/text.h"
#include "cp1252.h"
#include "settings/ftp_tls_settings.h"
#include "settings/settings_record.h"
#include "table.h"
#include "tables.h"

namespace orvan {

bool RepresentativeNumberValid(int number) { return number >= 1 && number <= 99; }

bool UserPasswordGiven(std::string_view password) { return !TrimRight(password).empty(); }

ConfigControl FirstFailingCheck(const ConfigForm& form) {
    if (!RepresentativeNumberValid(form.representative) && !form.administrator)
        return ConfigControl::RepresentativeNumber;
    if (form.ftp_server.empty()) return ConfigControl::FtpServer;
    if (form.ftp_password.empty()) return ConfigControl::FtpPassword;
    if (!UserPasswordGiven(form.user_password)) return ConfigControl::UserPassword;
    return ConfigControl::None;
}

namespace {

// A host name or IPv4 address: letters (accented ones too), digits, ".", "-" and "_". An IPv6 address
// stands in brackets: hexadecimal digits, ":" and ".".
bool HostValid(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        std::string_view inside = host.substr(1, host.size() - 2);
        return !inside.empty() &&
               inside.find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos;
    }
    if (host.empty()) return false;
    for (char c : host) {
        unsigned char u = static_cast<unsigned char>(c);
        bool ascii_ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        c == '.' || c == '-' || c == '_';
        if (!ascii_ok && u < 0x80) return false;
    }
    return true;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A port number from 1 to 65535 (its digits checked before).
bool PortInRange(std::string_view port) {
    if (port.size() > 5) return false;
    int value = std::stoi(std::string(port));
    return value >= 1 && value <= 65535;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

} // namespace

std::vector<ConfigRefusal> RefusedValues(const ConfigForm& form) {
    std::vector<ConfigRefusal> refused;
    // Trailing blanks are dropped when the server is used, as in the stored record's padding.
    std::string_view server = TrimRight(form.ftp_server);
    if (!server.empty()) {
        // The port follows the last ":" outside an IPv6 address's brackets.
        size_t colon = server.rfind(':');
        if (colon != std::string_view::npos && server.find(']', colon) != std::string_view::npos)
            colon = std::string_view::npos;
        if (!server.starts_with('[') && colon != std::string_view::npos && server.find(':') != colon)
            colon = std::string_view::npos; // several ":" outside brackets: no host then
        std::string_view host = colon == std::string_view::npos ? server : server.substr(0, colon);
        std::string_view port = colon == std::string_view::npos ? "21" : server.substr(colon + 1);
        if (!HostValid(host) || !AllDigits(port))
            refused.push_back({ConfigControl::FtpServer,
                               "Servidor FTP: informe só o nome ou o endereço do servidor, e :PORTA se for "
                               "outra que 21 (sem usuário, \"@\", \"/\" ou espaços)."});
        else if (!PortInRange(port))
            refused.push_back(
                {ConfigControl::FtpServer, "Servidor FTP: a porta tem que estar entre 1 e 65535."});
    }
    if (HasLineBreak(form.ftp_user))
        refused.push_back({ConfigControl::FtpUser, "Usuario do servidor FTP: não pode ter quebra de linha."});
    if (HasLineBreak(form.ftp_password))
        refused.push_back(
            {ConfigControl::FtpPassword, "Senha para acesso FTP: não pode ter quebra de linha."});
    const std::string& ca = form.tls.ca_file;
    if (!ca.empty() && (HasLineBreak(ca) || !ReadableCertificateFile(ca)))
        refused.push_back(
            {ConfigControl::CaFile, "Certificados da autoridade (CA): não há certificado PEM que "
                                    "se possa ler em " +
                                        ca + "."});
    return refused;
}

namespace {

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

bool LoadConfigForm(ConfigForm& form) {
    form = ConfigForm{};
    tables::Settings record;
    if (ReadSettings(record) != 0) {
        form.tls = ReadFtpTlsSettings(form.tls);
        return false;
    }
    FormFromRecord(record, form);
    form.tls = ReadFtpTlsSettings(FtpTls{FtpTlsMode::Off, {}});
    return true;
}

bool StoreConfigForm(UserInterface& ui, ConfigForm& form, std::optional<std::string_view> data_folder) {
    if (form.administrator) form.representative = 0;
    store::Table table(tables::kVestocfg);
    OpenChecked(ui, table);
    // The record holds the passwords: nobody but the owner reads it, nor the SQLite logs made beside it,
    // which take the file's permissions.
    RestrictToOwner(tables::kVestocfg.path);
    bool existing = ReadFirstRecord(table) == 0;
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
    // Once the record is stored: a record that could not be written leaves the TLS settings as they were.
    if (!WriteFtpTlsSettings(form.tls)) {
        ShowError(ui, std::string("Erro ao gravar arquivo ") + kConnectionSettingsFile + ".");
        return false;
    }
    return true;
}

bool InstallationPointValid(std::string_view point) {
    return point.size() == 1 && point[0] >= 'A' && point[0] <= 'J';
}

} // namespace orvan
