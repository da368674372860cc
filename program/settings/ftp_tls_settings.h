// How this installation secures its connection to the FTP server: explicit TLS off, tried or required, and
// the certificate authorities to trust. Kept in dados/conexao.cfg, a small INI file beside the settings
// record, so that the record's layout (which the sales applications share) stays as it is and an
// installation from before TLS, which has no such file, keeps connecting as it always did:
//
//   [FTP]
//   TLS=try            off | try | require
//   CA=/srv/ca.pem     PEM file of the authorities that sign the server's certificate (empty: the system's)
//   TaxaMaxima=64      a cap on each transfer's rate, kilobytes a second (0 or missing: none)
//
// The runs add what they learn of each server, the key being the server as the settings name it:
//
//   [Dados]
//   ftp.example.com=passivo       the data connections' mode that worked (ativo | passivo)
//   [Certificados]
//   ftp.example.com=3f9c...       under "try" without a CA file: the SHA-256 of the public key of a
//                                 certificate no authority verifies, trusted on first use (64 hex digits)
//
// Each writing changes its own keys and keeps every other line; the file is readable by its owner only.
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

// The cap on each transfer's rate, in kilobytes (1024 bytes) a second: [FTP] TaxaMaxima; 0 (or none, or a
// value that is no number) for no cap.
uint64_t ReadMaxRate(const std::string& file = kConnectionSettingsFile);
bool WriteMaxRate(uint64_t kilobytes_per_second, const std::string& file = kConnectionSettingsFile);

// The data connections' mode remembered for `server`: true passive, false active, nothing when none is.
std::optional<bool> ReadRememberedPassive(std::string_view server,
                                          const std::string& file = kConnectionSettingsFile);
// Remembers the mode that worked for `server`. False when the file could not be written.
bool RememberPassive(std::string_view server, bool passive,
                     const std::string& file = kConnectionSettingsFile);

// The fingerprint of the key trusted on first use for `server` (empty: none).
std::string ReadTrustedFingerprint(std::string_view server,
                                   const std::string& file = kConnectionSettingsFile);
// Keeps the fingerprint trusted for `server`. False when the file could not be written.
bool RememberTrustedFingerprint(std::string_view server, std::string_view fingerprint,
                                const std::string& file = kConnectionSettingsFile);

// Whether `file` can be read as a PEM file holding at least one certificate (the beginning of one within
// its first megabyte).
bool ReadableCertificateFile(const std::string& file);

} // namespace orvan
