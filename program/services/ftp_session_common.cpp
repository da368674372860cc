// The parts of the FTP session that do not depend on the client library: failed calls and their causes
// in words, the wildcard match, the screening and bounds of listings, uploads under a temporary name and
// the progress of a transfer.
#include "services/ftp_session_common.h"

#include "common/log.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sodium.h>

namespace orvan {

namespace {

// The calling thread's last failed call, for FtpLastError() and FtpLastFailure() without a handle.
thread_local ftp_detail::FailureRecord t_last;

} // namespace

namespace ftp_detail {

bool RecordFailure(FailureRecord* session, const FtpFailure& failure) {
    t_last = {failure.code, failure};
    if (session) *session = t_last;
    return false;
}

bool IsPlainFileName(std::string_view name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '|') return false;
    return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

bool ListingFilter::add(std::string_view name) {
    const uint64_t size = name.size() + 2; // with its CR LF
    if (too_long_ || size > kFtpMaxListingBytes - bytes_ || count_ + 1 > kFtpMaxListingNames) {
        too_long_ = true;
        return false;
    }
    bytes_ += size;
    ++count_;
    if (name.empty() || !MatchesWildcard(pattern_, name)) return true;
    if (IsPlainFileName(name)) {
        names_.emplace_back(name);
    } else {
        // Shown with "?" for its control characters (which could steer a terminal) and for "|" (a line
        // break in a box's text).
        refused_ += "|";
        for (char c : name)
            refused_ += static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '|' ? '?' : c;
    }
    return true;
}

std::vector<std::string> ListingFilter::finish(UserInterface& ui) {
    if (!refused_.empty())
        ShowNotice(ui, "O servidor listou nomes de arquivo inválidos, que foram ignorados:" + refused_);
    refused_.clear();
    return std::move(names_);
}

namespace {

// One DER element: where its content begins and ends within the whole.
struct DerElement {
    uint8_t tag = 0;
    size_t begin = 0; // of the element, its tag
    size_t content = 0;
    size_t end = 0;
};

// The element at `at` of `der`, within `limit`; false when it does not fit.
bool ReadDer(std::string_view der, size_t at, size_t limit, DerElement& element) {
    if (at + 2 > limit) return false;
    element.tag = static_cast<uint8_t>(der[at]);
    element.begin = at;
    size_t length = static_cast<uint8_t>(der[at + 1]);
    size_t next = at + 2;
    if (length & 0x80) {
        const size_t bytes = length & 0x7f;
        if (bytes == 0 || bytes > 4 || next + bytes > limit) return false;
        length = 0;
        for (size_t i = 0; i < bytes; ++i) length = length << 8 | static_cast<uint8_t>(der[next++]);
    }
    if (length > limit - next) return false;
    element.content = next;
    element.end = next + length;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string PublicKeyFingerprint(std::string_view pem) {
    constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----", kEnd = "-----END CERTIFICATE-----";
    const size_t begin = pem.find(kBegin);
    const size_t end = begin == std::string_view::npos ? begin : pem.find(kEnd, begin);
    if (end == std::string_view::npos || sodium_init() < 0) return {};
    const std::string_view body = pem.substr(begin + kBegin.size(), end - begin - kBegin.size());
    std::string der(body.size(), '\0');
    size_t der_size = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(der.data()), der.size(), body.data(), body.size(),
                          " \t\r\n", &der_size, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return {};
    der.resize(der_size);
    // Certificate ::= SEQUENCE { tbsCertificate SEQUENCE { [0] version OPTIONAL, serialNumber, signature,
    // issuer, validity, subject, subjectPublicKeyInfo, ... }, ... }
    DerElement certificate, tbs, field;
    if (!ReadDer(der, 0, der.size(), certificate) || certificate.tag != 0x30) return {};
    if (!ReadDer(der, certificate.content, certificate.end, tbs) || tbs.tag != 0x30) return {};
    size_t at = tbs.content;
    if (!ReadDer(der, at, tbs.end, field)) return {};
    if (field.tag == 0xa0) at = field.end; // the version
    for (int skipped = 0; skipped < 5; ++skipped) {
        if (!ReadDer(der, at, tbs.end, field)) return {};
        at = field.end;
    }
    if (!ReadDer(der, at, tbs.end, field) || field.tag != 0x30) return {};
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(der.data() + field.begin),
                       field.end - field.begin);
    static const char kHex[] = "0123456789abcdef";
    std::string fingerprint;
    for (unsigned char byte : hash) {
        fingerprint += kHex[byte >> 4];
        fingerprint += kHex[byte & 15];
    }
    return fingerprint;
}

std::string PublicKeyPin(std::string_view fingerprint) {
    if (fingerprint.size() != 2 * crypto_hash_sha256_BYTES) return {};
    unsigned char hash[crypto_hash_sha256_BYTES];
    for (size_t i = 0; i < sizeof hash; ++i) {
        const int high = HexDigit(fingerprint[2 * i]), low = HexDigit(fingerprint[2 * i + 1]);
        if (high < 0 || low < 0) return {};
        hash[i] = static_cast<unsigned char>(high << 4 | low);
    }
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, hash, sizeof hash, sodium_base64_VARIANT_ORIGINAL);
    return "sha256//" + std::string(base64);
}

std::chrono::milliseconds RetryPause(int attempt) {
    return std::chrono::milliseconds(1000) * (1 << std::min(attempt, 4));
}

namespace {

// A number with one decimal, a comma before it ("12,4").
std::string OneDecimal(double value) {
    const long long tenths = std::llround(std::max(value, 0.0) * 10);
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
}

} // namespace

void LogTransferRate(UserInterface& ui, std::string_view name, uint64_t bytes, double seconds) {
    if (bytes < (uint64_t(1) << 20)) return;
    std::string digits = std::to_string(bytes);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ".");
    const double rate = seconds > 0 ? static_cast<double>(bytes) / 1024 / seconds : 0;
    WriteLog(ui, "Transferência de " + std::string(name) + ": " + digits + " bytes em " +
                     OneDecimal(seconds) + " s (" + OneDecimal(rate) + " KB/s).");
}

std::string PartialPath(const std::string& local) { return local + ".part"; }

namespace {

std::string PartialNotePath(const std::string& local) { return PartialPath(local) + ".origem"; }

} // namespace

RemoteFile ReadPartialNote(const std::string& local) {
    std::ifstream in(PartialNotePath(local), std::ios::binary);
    RemoteFile file;
    long long size = -1, time = -1;
    if (in >> size >> time && size >= 0) file = {size, time};
    return file;
}

bool WritePartialNote(const std::string& local, const RemoteFile& file) {
    std::ofstream out(PartialNotePath(local), std::ios::binary | std::ios::trunc);
    out << file.size << ' ' << file.time << '\n';
    out.close();
    return bool(out);
}

void DropPartial(const std::string& local) {
    std::error_code ec;
    std::filesystem::remove(PartialPath(local), ec);
    std::filesystem::remove(PartialNotePath(local), ec);
}

uint64_t ResumableBytes(const std::string& local, const RemoteFile& now) {
    if (now.size < 0) return 0;
    const RemoteFile noted = ReadPartialNote(local);
    std::error_code ec;
    const uintmax_t have = std::filesystem::file_size(PartialPath(local), ec);
    if (ec || noted.size < 0 || !(noted == now) || have > static_cast<uintmax_t>(now.size)) return 0;
    return have;
}

bool ProgressPump::due() {
    auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(50)) return false;
    last_ = now;
    return true;
}

void ProgressPump::moved(uint64_t done, uint64_t total) {
    if (!due()) return;
    ui_.show_progress(done, total, ProgressUnit::Bytes);
    ui_.process_events();
}

void ProgressPump::idle() {
    if (due()) ui_.process_events();
}

} // namespace ftp_detail

using namespace ftp_detail;

std::vector<std::string> FtpListFiles(FtpConnection* connection, std::string_view pattern) {
    std::vector<std::string> names;
    FtpListFiles(connection, pattern, names);
    return names;
}

bool FtpPutFile(FtpConnection* connection, const std::string& local, std::string_view remote) {
    if (!connection || remote.empty()) return RecordFailure(RecordOf(connection), {kFtpBadArgument});
    const std::string temporary = std::string(remote) + ".tmp";
    return FtpUploadFile(connection, local, temporary) && FtpRenameFile(connection, temporary, remote, true);
}

uint32_t FtpLastError() { return t_last.last_error; }

uint32_t FtpLastError(const FtpSession* session) {
    const FailureRecord* record = session ? RecordOf(session) : &t_last;
    return record->last_error;
}

uint32_t FtpLastError(const FtpConnection* connection) {
    const FailureRecord* record = connection ? RecordOf(connection) : &t_last;
    return record->last_error;
}

FtpFailure FtpLastFailure(const FtpSession* session) {
    return session ? RecordOf(session)->failure : t_last.failure;
}

FtpFailure FtpLastFailure(const FtpConnection* connection) {
    return connection ? RecordOf(connection)->failure : t_last.failure;
}

std::string FingerprintText(std::string_view fingerprint) {
    std::string text;
    for (size_t i = 0; i < fingerprint.size(); ++i) {
        if (i > 0 && i % 2 == 0) text += ':';
        const char c = fingerprint[i];
        text += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return text;
}

bool RefusedForWantOfTls(const FtpFailure& failure) {
    // The server's reply to the login (USER or PASS) in clear, in the words of the servers in use:
    // vsftpd "530 Non-anonymous sessions must use encryption.", ProFTPD "550 SSL/TLS required on the
    // control channel", Pure-FTPd "530 Sorry, cleartext sessions and weak ciphers are not accepted on this
    // server.".
    const std::string& reply = failure.reply;
    if (reply.size() < 3 || (reply[0] != '5' && reply[0] != '4')) return false;
    std::string lower;
    for (char c : reply) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char* word : {"encryption", "ssl", "tls", "cleartext", "secure"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

std::string FtpFailureReason(const FtpFailure& failure) {
    if (failure.code == 0) return {};
    // Refused for want of TLS, not for the user or the password.
    std::string reason = RefusedForWantOfTls(failure) ? "o servidor exige conexão segura (TLS) para o login"
                                                      : ClientCause(failure);
    // The server's own words on a refusal (a reply of 400 and above), printable ASCII only: they come from
    // the network.
    if (failure.reply.size() >= 3 && (failure.reply[0] == '4' || failure.reply[0] == '5')) {
        std::string reply;
        for (char c : failure.reply) reply += c >= 0x20 && c < 0x7f && c != '|' ? c : '?';
        reason += " (" + reply + ")";
    }
    return reason;
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0;
    size_t star = std::string_view::npos; // position of the last "*" seen in the pattern
    size_t resume = 0;                    // where in the name that "*" stops matching for now
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1; // let the "*" take one more character
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

} // namespace orvan
