// The FTP client of a run: one internet session and one FTP connection. ftp_session_curl.cpp implements it
// over libcurl on Linux, ftp_session_wininet.cpp over WinINet on Windows; ftp_session_common.cpp holds what
// both share (the wildcard match, the screening and bounds of listings, the failure bookkeeping and the
// causes' wording).
//
// The session keeps its control connection open from transfer to transfer. Transfers are binary, in active
// mode, streamed between the file and the network (memory stays flat whatever the file's size), and never
// leave a half-written file under its final name: a download goes to "<local>.part" and replaces the local
// file only when complete; an upload goes to a temporary name on the server and is renamed once complete.
//
// Active mode needs the server to connect back to us, which a router or firewall in front of the
// installation often prevents. When the server refuses the PORT command, reports that it could not open
// the data connection (425), or does not connect within FtpTimeouts::accept, the transfer is made once more
// in passive mode (we open the data connection), orvancom.log records the switch, and the session stays
// passive from then on.
//
// A server that stops answering without closing the connection never holds the run forever: connecting
// and logging in, each reply to a command, the server opening a data connection and the data itself are
// all given a bounded time without progress (FtpTimeouts), after which the operation fails with
// kFtpTimedOut. A transfer must keep a minimum average rate (FtpTimeouts::min_rate over the stall time), so
// a server that trickles a few bytes a second cannot hold the run either; a transfer that keeps that rate
// has no limit on its length. A name listing is bounded in bytes and names (kFtpMaxListingBytes,
// kFtpMaxListingNames), so a server that sends names without end never fills memory.
//
// The connection may be secured with explicit TLS (RFC 4217): AUTH TLS on the control connection, then
// PBSZ 0 and PROT P so that every data connection is encrypted too. The server's certificate is verified
// against the system's certificate authorities, or only against those of a PEM file the installation names
// (a company's own authority, or the server's self-signed certificate itself), and must name the server's
// host or address. Over TLS the data connections are passive from the start: the server cannot read a PORT
// command to open a way back through a router, and the libcurl of Debian 12 (7.88) cannot secure a data
// connection that the server opens.
//
// WinINet has no FTP over TLS: on Windows, `Require` fails before anything is sent (kFtpTlsRefused) and
// `Try` goes plain, noting so in orvancom.log. WinINet's own limits are in ftp_session_wininet.cpp: which of
// the bounds above it keeps, and where Wine differs.
//
// Every call that fails sets the error number that FtpLastError returns: the client's number for the failed
// operation (a libcurl result code; on Windows a WinINet error, 12000 and above, or a Win32 error). The
// session keeps the number of its own last failed call; like the platform's last error, the number of the
// calling thread's last failed call is also kept, for a call that had no session to keep it (a null
// handle, a session that could not be opened). Calls that succeed leave both alone.
#pragma once

#include "common/user_interface.h"
// The error numbers of the platform's client (the one choice of platform in the session's interface).
#if defined(_WIN32)
#include "services/ftp_session_wininet.h"
#else
#include "services/ftp_session_curl.h"
#endif

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// The session's handles, defined by the client; null means closed.
struct FtpSession;
struct FtpConnection;

// Session and connection: opening, the data folder, closing.

// How long the session waits on a server that makes no progress before the operation fails. Values under
// one second count as one second.
struct FtpTimeouts {
    // Reaching the server and logging in, from the first packet to the last reply of the login.
    std::chrono::seconds connect{30};
    // With nothing happening: waiting for the reply to a command, opening a data connection in passive
    // mode; and a transfer that moves less than `min_rate` bytes a second over this whole time.
    std::chrono::seconds stall{120};
    // In active mode, waiting for the server to connect back for a transfer; past it the session turns
    // passive. Short, since a server that can reach us does so at once.
    std::chrono::seconds accept{10};
    // The slowest average rate a transfer may keep for the stall time, in bytes a second. 512 bytes a
    // second (4 kbit/s) is a tenth of what the slowest mobile data line in use (GPRS, some 40 kbit/s)
    // carries, so such a line gets through with room for a bad signal, and a line that loses its signal
    // for less than the stall time goes on; a server that trickles bytes ends within the stall time and a
    // few seconds more (the rate is measured over the last few seconds).
    uint32_t min_rate = 512;
};

// Explicit TLS on the connection.
enum class FtpTlsMode {
    Off,     // plain FTP: the password and the files cross the network as they are
    Try,     // TLS when the server offers it (AUTH TLS accepted), plain FTP when it does not
    Require, // TLS or no connection: a server without it is refused (kFtpTlsRefused)
};

struct FtpTls {
    FtpTlsMode mode = FtpTlsMode::Off;
    // A PEM file of the certificate authorities that the server's certificate must be signed by, instead
    // of the system's; empty: the system's.
    std::string ca_file;
    // Under Try without a CA file, a server whose certificate no authority verifies (a self-signed one, as
    // the servers make at installation) is trusted on first use: this is the fingerprint of its public key
    // (FtpTrustedFingerprint) that an earlier connection trusted, empty when none was. A connection then
    // takes only that key, or a certificate an authority verifies; another key is refused before the login
    // (kFtpCertificateChanged). Require always verifies against the authorities.
    std::string pinned{};
};

// Opens the internet session under an agent name. The user interface is where the session reports what
// it refuses on its own (names of a listing that are not plain file names). Null on failure.
FtpSession* OpenFtpSession(UserInterface& ui, std::string_view agent, FtpTimeouts timeouts = {});

// Connects to the server and logs in. `server` is a host name or address, optionally followed by ":port"
// (port 21 otherwise), trailing blanks ignored. The user and password are zero-terminated texts in which a
// blank is a character like any other: they go to the server byte for byte, trailing blanks included, in
// no particular encoding; an empty user is sent as it is. A user or password holding a line break is
// refused before anything is sent. `tls` says whether the connection is secured; when TLS fails (the server
// offers none under Require, its certificate is not trusted or names another host, the CA file cannot be
// read) nothing of the login is sent in clear.
// Null on failure (FtpLastError tells why). A session holds at most one connection.
FtpConnection* ConnectFtp(FtpSession* session, std::string_view server, std::string_view user,
                          std::string_view password, const FtpTls& tls = {});

// Whether the connection is secured with TLS (under Try: whether the server accepted it).
bool FtpConnectionSecured(const FtpConnection* connection);

// Under Try without a CA file, the fingerprint of the server's key that the connection trusted on first use
// or by FtpTls::pinned: the SHA-256 of the certificate's public key (its DER SubjectPublicKeyInfo) in 64
// lower-case hex digits. Empty when an authority verified the certificate, or without TLS.
std::string FtpTrustedFingerprint(const FtpConnection* connection);

// The data connections' mode: passive (the session opens them) or active (the server connects back). A
// session starts active unless told otherwise (the mode that worked before with this server); it turns
// passive by itself when active mode fails, and over TLS; a session told passive turns active when the
// server refuses passive mode. FtpPassive tells the mode the session is in now.
void FtpSetPassive(FtpSession* session, bool passive);
bool FtpPassive(const FtpSession* session);

// Caps each transfer at `bytes_per_second` each way (0: no cap), so that a representative on a metered or
// shared line keeps some of it for the rest. A cap under FtpTimeouts::min_rate would fail every transfer
// as stalled: caps under 1024 bytes a second count as 1024.
void FtpSetMaxRate(FtpSession* session, uint64_t bytes_per_second);

// Whether this platform's FTP client can secure a connection with TLS at all (WinINet cannot).
bool FtpClientHasTls();

// Makes `folder` (below the login folder) the current folder of the connection.
bool FtpChangeFolder(FtpConnection* connection, std::string_view folder);

// Closes the connection (logging out) or the session, releasing the handle; null is refused.
bool CloseFtpConnection(FtpConnection* connection);
bool CloseFtpSession(FtpSession* session);

// Files of the current folder. An empty remote name names no file: get, put and delete refuse it.

// The most a name listing may hold: past either bound the listing stops and fails with kFtpListingTooLong.
// The folder of an exchange holds a few files per installation (hundreds in a large network), each name
// well under 100 bytes: 100,000 names or 8 MB refuse nothing real and bound what a hostile server costs.
inline constexpr uint64_t kFtpMaxListingBytes = uint64_t(8) << 20;
inline constexpr uint64_t kFtpMaxListingNames = 100000;

// The names of the current folder that match `pattern` ("*" any run of characters, "?" one character,
// case-sensitive), in the server's order, read whole. A name that holds "/", "\", "..", "|" or a control
// character never becomes a local path, part of a command or a line of a box ("|" breaks the line in a
// box's text): it is left out and shown to the user in one notice (its control characters and any "|"
// shown as "?"). False when the listing fails (FtpLastError tells why; kFtpListingTooLong when it passed
// its bounds); `names` is then empty.
bool FtpListFiles(FtpConnection* connection, std::string_view pattern, std::vector<std::string>& names);
// The same, empty when nothing matches or when the listing fails.
std::vector<std::string> FtpListFiles(FtpConnection* connection, std::string_view pattern);

// Downloads `remote` into `local`, replacing a local file of that name only once the whole file arrived.
// A file of more than `max_bytes` (0: no limit) is refused: the transfer stops as soon as the server
// announces a larger size or the bytes pass the limit, nothing of it stays on disk, and FtpLastError tells
// kFtpFileTooLarge.
bool FtpGetFile(FtpConnection* connection, std::string_view remote, const std::string& local,
                uint64_t max_bytes = 0);

// Uploads `local` as `temporary`, a name no other installation uses. When the transfer fails while the
// server still answers, what it kept of the file is deleted; after a lost connection it stays.
bool FtpUploadFile(FtpConnection* connection, const std::string& local, std::string_view temporary);

// Renames `from` to `to`. With `replace`, a file already named `to` is replaced: when the server refuses
// to rename over it, it is deleted and the rename tried again. Without, the rename is left to the server,
// which may replace the file or refuse: a caller that must keep a file of that name checks first.
bool FtpRenameFile(FtpConnection* connection, std::string_view from, std::string_view to, bool replace);

// Uploads `local` as `remote`, replacing a file of that name: the bytes go to "<remote>.tmp", which is
// then renamed to `remote` (FtpUploadFile, FtpRenameFile).
bool FtpPutFile(FtpConnection* connection, const std::string& local, std::string_view remote);

// Deletes `remote` on the server.
bool FtpDeleteFile(FtpConnection* connection, std::string_view remote);

// The error number of the last failed call of the session, or of the connection's
// session; 0 when none failed yet. For a null handle, the calling thread's, as FtpLastError().
uint32_t FtpLastError(const FtpSession* session);
uint32_t FtpLastError(const FtpConnection* connection);

// The error number of the calling thread's last failed call, whatever its session; 0 when none failed yet.
uint32_t FtpLastError();

// What is known of a failed call: the client's error number, the server's last reply line to the request
// that failed (empty when it sent none, or the call failed before any request) and, for a connection that
// could not be made, the system's error number (0 otherwise).
struct FtpFailure {
    uint32_t code = 0;
    std::string reply{};
    int os_error = 0;
    // For kFtpCertificateChanged: the fingerprint of the key the server presented (as FtpTrustedFingerprint).
    std::string fingerprint{};
};

// The last failed call of the session, or of the connection's session; for a null handle, the calling
// thread's. A code of 0 when none failed yet.
FtpFailure FtpLastFailure(const FtpSession* session);
FtpFailure FtpLastFailure(const FtpConnection* connection);

// The cause of a failure in words for the person reading the log ("usuário ou senha recusados pelo
// servidor (530 Login incorrect.)"): wrong user or password, connection refused, unknown host, time out,
// refused by the server, ... followed by the server's reply when it refused. Empty for code 0.
std::string FtpFailureReason(const FtpFailure& failure);

// The error numbers that callers compare FtpLastError with, each with the value of the platform's client:
//   kFtpFileTooLarge           a download refused for passing its size limit
//   kFtpNoSuchFile, kFtpCannotRetrieve
//                              a download that the server refused for that one entry, while the
//                              connection is sound (no such file; a folder, no permission)
//   kFtpTlsRefused             TLS was required and cannot be had
//   kFtpCertificateNotTrusted, kFtpCaFileUnreadable, kFtpTlsHandshakeFailed
//                              the server's certificate is not trusted or names another host; the CA file
//                              could not be read; the TLS handshake failed
//   kFtpCertificateChanged     the key of a server trusted on first use is not the one trusted then
//   kFtpTimedOut               the server made no progress for the stall time
//   kFtpCommandRefused         the server answered a command (DELE, RNFR, RNTO) with an error
//   kFtpListingTooLong         a listing stopped at kFtpMaxListingBytes or kFtpMaxListingNames
//   kFtpBadArgument            a null handle, an empty name, a line break in a name, user or password
// ftp_session_curl.h and ftp_session_wininet.h give their values (included above).

// Whether a failure lies with the line rather than with the server's will: the connection dropped, was
// reset or cut a transfer short (after the session's own retries), or the server stopped answering.
bool FtpLineFailure(uint32_t code);

// A fingerprint for a box: the hex digits in upper case, in pairs separated by ":".
std::string FingerprintText(std::string_view fingerprint);

// Whether the server refused because the connection is in clear where it takes only TLS (its reply says
// so: a login refused for that, not for its user or password).
bool RefusedForWantOfTls(const FtpFailure& failure);

// Whether `name` matches the wildcard `pattern` ("*" and "?"), case-sensitive.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

} // namespace orvan
