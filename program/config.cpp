// The configuration window's rules and the loading and storing of its fields.
#include "config.h"
#include "text.h"

namespace orvan {

ConfigControl FirstFailingCheck(const ConfigForm& form) {
    if (form.representative == 0 && !form.administrator) return ConfigControl::RepresentativeNumber;
    if (form.ftp_server.empty()) return ConfigControl::FtpServer;
    if (form.ftp_password.empty()) return ConfigControl::FtpPassword;
    if (TrimRight(form.user_password).empty()) return ConfigControl::UserPassword;
    return ConfigControl::None;
}

bool InstallationPointValid(std::string_view point) {
    return point.size() == 1 && point[0] >= 'A' && point[0] <= 'J';
}

} // namespace orvan
