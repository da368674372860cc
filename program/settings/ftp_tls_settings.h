// How this installation secures its connection to the FTP server: explicit TLS off, tried or required, and
// the certificate authorities to trust. Kept in dados/conexao.cfg, a small INI file beside the settings
// record, so that the record's layout (which the sales applications share) stays as it is and an
// installation from before TLS, which has no such file, keeps connecting as it always did:
//
//   [FTP]
//   TLS=try            off | try | require
//   CA=/srv/ca.pem     PEM file of the authorities that sign the server's certificate (empty: the system's)
#pragma once

#include "services/ftp_session.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvan {

inline constexpr const char* kConnectionSettingsFile = "dados/conexao.cfg";

// What the run's last box, its log and the status say when `try` found a server without TLS.
inline constexpr const char* kWithoutTlsText =
    "A conexão com o servidor foi feita sem TLS: a senha da conta do FTP passou sem criptografia.";

// "off", "try", "require": the words of the file and of orvancom-cli config --tls.
std::string_view TlsModeName(FtpTlsMode mode);
// The mode a word names (those of TlsModeName, in any case); nothing for another word.
std::optional<FtpTlsMode> ParseTlsMode(std::string_view name);

// The installation's TLS settings; `fallback` when the file is missing or names no mode. A mode the file
// names with a word of no mode reads as Require: a setting that cannot be read never sends a password in
// clear.
FtpTls ReadFtpTlsSettings(const FtpTls& fallback, const std::string& file = kConnectionSettingsFile);

// Writes the settings whole (a temporary file renamed over the old one). False when the file could not be
// written; the old one is then unchanged.
bool WriteFtpTlsSettings(const FtpTls& tls, const std::string& file = kConnectionSettingsFile);

// Whether `file` can be read as a PEM file holding at least one certificate (the beginning of one within
// its first megabyte).
bool ReadableCertificateFile(const std::string& file);

} // namespace orvan
