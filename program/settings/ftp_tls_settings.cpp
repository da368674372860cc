// The installation's TLS settings in dados/conexao.cfg.
#include "settings/ftp_tls_settings.h"
#include "common/replace_file.h"
#include "settings/settings_files.h"

#include "common/owner_only.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace orvan {

namespace {

// The three modes and their lower-case names in the file, the one table that both TlsModeName and
// ParseTlsMode read.
constexpr std::pair<FtpTlsMode, std::string_view> kModeNames[] = {
    {FtpTlsMode::Off, "off"}, {FtpTlsMode::Try, "try"}, {FtpTlsMode::Require, "require"}};

} // namespace

std::string_view TlsModeName(FtpTlsMode mode) {
    for (const auto& [each, name] : kModeNames)
        if (each == mode) return name;
    // Reached only by a mode value outside the table, which is then written as "require".
    return "require";
}

std::optional<FtpTlsMode> ParseTlsMode(std::string_view name) {
    // Lower-cases byte by byte, so "TRY" or "Try" match "try"; any other word, the empty one
    // included, gives nullopt.
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [mode, each] : kModeNames)
        if (each == lower) return mode;
    return std::nullopt;
}

FtpTls ReadFtpTlsSettings(const FtpTls& fallback, const std::string& file) {
    std::error_code ec;
    // A missing file, or one whose existence cannot be checked, gives the fallback unchanged;
    // LoadConfigForm relies on this to tell a new configuration from an old one.
    if (!std::filesystem::exists(file, ec)) return fallback;
    FtpTls tls = fallback;
    std::string mode = ReadSetting(file, "FTP", "TLS", "");
    // An empty or absent TLS key keeps the fallback's mode, but an unknown word such as "maybe"
    // becomes Require instead.
    if (!mode.empty()) tls.mode = ParseTlsMode(mode).value_or(FtpTlsMode::Require);
    // Read with an empty default, so an absent CA key clears any CA path the fallback carried.
    tls.ca_file = ReadSetting(file, "FTP", "CA", "");
    return tls;
}

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// Trims spaces and tabs at both ends, and also the carriage return at the end.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Compares byte by byte, ignoring ASCII case; strings of different lengths never match.
bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Sets `values` in `[section]` of the file: a key already there takes its new value in its place, the
// others go at the end of the section (a section the file lacks goes at its end); every other line stays
// as it is. Written beside the file, then renamed over it: a failure leaves the old file whole.
bool UpdateSettings(const std::string& file, std::string_view section, Values values) {
    // An unreadable or missing file gives no lines, and the CR of CRLF lines is dropped so that
    // keys compare without it.
    std::vector<std::string> lines;
    {
        std::ifstream in(file, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
    }
    // A new file starts with a comment line ahead of the section it gets.
    if (lines.empty())
        lines.push_back("; The connection of orvancom to the FTP server, as its configuration stored it.");
    bool inside = false;
    // If the section header appears twice, the later one resets this, so new keys go into the
    // later copy.
    size_t end_of_section = std::string::npos; // the line after the section's last key
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = TrimBlanks(lines[i]);
        if (line.starts_with('[')) {
            size_t close = line.find(']');
            // A line that starts with "[" but has no "]" counts as outside any section.
            inside =
                close != std::string_view::npos && SameWord(TrimBlanks(line.substr(1, close - 1)), section);
            if (inside) end_of_section = i + 1;
            continue;
        }
        if (!inside) continue;
        // Blank lines and ";" comments do not extend the section, so added keys go before the
        // blank lines that precede the next section.
        if (!line.empty() && line[0] != ';') end_of_section = i + 1;
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = TrimBlanks(line.substr(0, equals));
        // Each given key replaces at most one line, and is then erased; a repeated key later in
        // the section stays as it is. For example, "tls = on" becomes "TLS=try", written with the
        // caller's spelling of the key.
        for (auto it = values.begin(); it != values.end(); ++it)
            if (SameWord(it->first, key)) {
                lines[i] = it->first + "=" + it->second;
                values.erase(it);
                break;
            }
    }
    std::vector<std::string> added;
    for (const auto& [key, value] : values) added.push_back(key + "=" + value);
    // With no matching section, its header is appended and the keys follow it at the end of the
    // file.
    if (end_of_section == std::string::npos) {
        lines.push_back("[" + std::string(section) + "]");
        end_of_section = lines.size();
    }
    lines.insert(lines.begin() + static_cast<long>(end_of_section), added.begin(), added.end());

    std::string text;
    // Every line ends in CRLF, whatever endings the file had before.
    for (const std::string& line : lines) text += line + "\r\n";
    // The fingerprints it keeps decide which server a password goes to: nobody else may change them.
    return ReplaceFile(file, text, FileAccess::OwnerOnly);
}

constexpr const char* kModeSection = "Dados";
constexpr const char* kFingerprintSection = "Certificados";

// A server as a key of the file: what the settings name, without the blanks around it and with no "=",
// "[" or line break, which would break the line.
std::string ServerKey(std::string_view server) {
    // For example, " ftp.x=y " becomes "ftp.x_y".
    std::string key(TrimBlanks(server));
    for (char& c : key)
        if (c == '=' || c == '[' || c == ']' || c == ';' || static_cast<unsigned char>(c) < 0x20) c = '_';
    return key;
}

} // namespace

bool WriteFtpTlsSettings(const FtpTls& tls, const std::string& file) {
    // Both keys go through one rewrite, so the file never holds a new mode with an old CA path.
    return UpdateSettings(file, "FTP", {{"TLS", std::string(TlsModeName(tls.mode))}, {"CA", tls.ca_file}});
}

uint64_t ReadMaxRate(const std::string& file) {
    const std::string value = ReadSetting(file, "FTP", "TaxaMaxima", "0");
    uint64_t rate = 0;
    for (char c : value) {
        // Any non-digit yields 0, as does an empty value. The check before multiplying keeps the
        // value far below the uint64_t limit. For example, "1500" gives 1500 and "15k" gives 0.
        if (c < '0' || c > '9' || rate > 1000000000) return 0;
        rate = rate * 10 + static_cast<uint64_t>(c - '0');
    }
    return rate;
}

bool WriteMaxRate(uint64_t kilobytes_per_second, const std::string& file) {
    return UpdateSettings(file, "FTP", {{"TaxaMaxima", std::to_string(kilobytes_per_second)}});
}

std::optional<bool> ReadRememberedPassive(std::string_view server, const std::string& file) {
    const std::string mode = ReadSetting(file, kModeSection, ServerKey(server), "");
    // Any other stored word, or none, gives nullopt, so the mode counts as not yet known for that
    // server.
    if (SameWord(mode, "passivo")) return true;
    if (SameWord(mode, "ativo")) return false;
    return std::nullopt;
}

bool RememberPassive(std::string_view server, bool passive, const std::string& file) {
    return UpdateSettings(file, kModeSection, {{ServerKey(server), passive ? "passivo" : "ativo"}});
}

std::string ReadTrustedFingerprint(std::string_view server, const std::string& file) {
    return ReadSetting(file, kFingerprintSection, ServerKey(server), "");
}

bool RememberTrustedFingerprint(std::string_view server, std::string_view fingerprint,
                                const std::string& file) {
    return UpdateSettings(file, kFingerprintSection, {{ServerKey(server), std::string(fingerprint)}});
}

bool ReadableCertificateFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    // Reads at most the first MiB. A certificate marker placed after it is not seen, and the
    // certificate itself is never parsed.
    std::string head(size_t(1) << 20, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    return head.find("-----BEGIN CERTIFICATE-----") != std::string::npos;
}

} // namespace orvan
