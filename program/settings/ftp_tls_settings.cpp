// The installation's TLS settings in dados/conexao.cfg.
#include "settings/ftp_tls_settings.h"
#include "settings/settings_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace orvan {

namespace {

constexpr std::pair<FtpTlsMode, std::string_view> kModeNames[] = {
    {FtpTlsMode::Off, "off"}, {FtpTlsMode::Try, "try"}, {FtpTlsMode::Require, "require"}};

} // namespace

std::string_view TlsModeName(FtpTlsMode mode) {
    for (const auto& [each, name] : kModeNames)
        if (each == mode) return name;
    return "require";
}

std::optional<FtpTlsMode> ParseTlsMode(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [mode, each] : kModeNames)
        if (each == lower) return mode;
    return std::nullopt;
}

FtpTls ReadFtpTlsSettings(const FtpTls& fallback, const std::string& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return fallback;
    FtpTls tls = fallback;
    std::string mode = ReadSetting(file, "FTP", "TLS", "");
    if (!mode.empty()) tls.mode = ParseTlsMode(mode).value_or(FtpTlsMode::Require);
    tls.ca_file = ReadSetting(file, "FTP", "CA", "");
    return tls;
}

bool WriteFtpTlsSettings(const FtpTls& tls, const std::string& file) {
    std::string temporary = file + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "; The connection of orvancom to the FTP server, as its configuration stored it.\r\n"
            << "[FTP]\r\n"
            << "TLS=" << TlsModeName(tls.mode) << "\r\n"
            << "CA=" << tls.ca_file << "\r\n";
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (!ec) return true;
    std::filesystem::remove(temporary, ec);
    return false;
}

bool ReadableCertificateFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string head(size_t(1) << 20, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    return head.find("-----BEGIN CERTIFICATE-----") != std::string::npos;
}

} // namespace orvan
