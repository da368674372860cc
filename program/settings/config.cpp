// The configuration window's rules and the loading and storing of its fields.
#include "settings/config.h"
#include "common/text.h"

namespace orvan {

ConfigControl FirstFailingCheck(const ConfigForm& form) {
    if (form.representative == 0 && !form.administrator) return ConfigControl::RepresentativeNumber;
    if (form.ftp_server.empty()) return ConfigControl::FtpServer;
    if (form.ftp_password.empty()) return ConfigControl::FtpPassword;
    if (TrimRight(form.user_password).empty()) return ConfigControl::UserPassword;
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

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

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
    return refused;
}

bool InstallationPointValid(std::string_view point) {
    return point.size() == 1 && point[0] >= 'A' && point[0] <= 'J';
}

} // namespace orvan
