// The FTP client of a run: one internet session and one FTP connection, over libcurl.
//
// The session owns one libcurl easy handle for the whole run, so the control connection opened by
// ConnectFtp stays open from transfer to transfer. Transfers are binary, in active mode, streamed between
// the file and the network (memory stays flat whatever the file's size), and never leave a half-written
// file under its final name: a download goes to "<local>.part" and replaces the local file only when
// complete; an upload goes to "<remote>.tmp" on the server and is renamed once complete.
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
// CURLE_OPERATION_TIMEDOUT. A transfer that is slow but keeps moving has no limit on its length.
//
// Every call that fails sets the error number that FtpLastError returns: the libcurl result code
// (CURLcode) of the failed operation. The session keeps the number of its own last failed call; like the
// platform's last error, the number of the calling thread's last failed call is also kept, for a call
// that had no session to keep it (a null handle, a session that could not be opened). Calls that succeed
// leave both alone.
#pragma once

#include "common/user_interface.h"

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
    // mode, and a transfer that moves less than one byte a second over this whole time.
    std::chrono::seconds stall{120};
    // In active mode, waiting for the server to connect back for a transfer; past it the session turns
    // passive. Short, since a server that can reach us does so at once.
    std::chrono::seconds accept{10};
};

// Opens the internet session under an agent name. The user interface is where the session reports what
// it refuses on its own (names of a listing that are not plain file names). Null on failure.
FtpSession* OpenFtpSession(UserInterface& ui, std::string_view agent, FtpTimeouts timeouts = {});

// Connects to the server and logs in. `server` is a host name or address, optionally followed by ":port"
// (port 21 otherwise), trailing blanks ignored. The user and password are zero-terminated texts in which a
// blank is a character like any other: they go to the server byte for byte, trailing blanks included, in
// no particular encoding; an empty user is sent as it is. A user or password holding a line break is
// refused before anything is sent.
// Null on failure (FtpLastError tells why). A session holds at most one connection.
FtpConnection* ConnectFtp(FtpSession* session, std::string_view server, std::string_view user,
                          std::string_view password);

// Makes `folder` (below the login folder) the current folder of the connection.
bool FtpChangeFolder(FtpConnection* connection, std::string_view folder);

// Closes the connection (logging out) or the session, releasing the handle; null is refused.
bool CloseFtpConnection(FtpConnection* connection);
bool CloseFtpSession(FtpSession* session);

// Files of the current folder. An empty remote name names no file: get, put and delete refuse it.

// The names of the current folder that match `pattern` ("*" any run of characters, "?" one character,
// case-sensitive), in the server's order, read whole. A name that holds "/", "\", ".." or a control
// character never becomes a local path or part of a command: it is left out and shown to the user in one
// notice (its control characters and any "|" shown as "?"). Empty when nothing matches or when the
// listing fails (FtpLastError then tells why).
std::vector<std::string> FtpListFiles(FtpConnection* connection, std::string_view pattern);

// Downloads `remote` into `local`, replacing a local file of that name only once the whole file arrived.
// A file of more than `max_bytes` (0: no limit) is refused: the transfer stops as soon as the server
// announces a larger size or the bytes pass the limit, nothing of it stays on disk, and FtpLastError tells
// CURLE_FILESIZE_EXCEEDED.
bool FtpGetFile(FtpConnection* connection, std::string_view remote, const std::string& local,
                uint64_t max_bytes = 0);

// Uploads `local` as `remote`: the bytes go to "<remote>.tmp", which is then renamed to `remote`. A file
// already named `remote` is replaced; when the server refuses to rename over it, it is deleted and the
// rename tried again.
bool FtpPutFile(FtpConnection* connection, const std::string& local, std::string_view remote);

// Deletes `remote` on the server.
bool FtpDeleteFile(FtpConnection* connection, std::string_view remote);

// The error number (a libcurl result code) of the last failed call of the session, or of the connection's
// session; 0 when none failed yet. For a null handle, the calling thread's, as FtpLastError().
uint32_t FtpLastError(const FtpSession* session);
uint32_t FtpLastError(const FtpConnection* connection);

// The error number of the calling thread's last failed call, whatever its session; 0 when none failed yet.
uint32_t FtpLastError();

// What is known of a failed call: the libcurl result code, the server's last reply line to the request
// that failed (empty when it sent none, or the call failed before any request) and, for a connection that
// could not be made, the system's error number (0 otherwise).
struct FtpFailure {
    uint32_t code = 0;
    std::string reply;
    int os_error = 0;
};

// The last failed call of the session, or of the connection's session; for a null handle, the calling
// thread's. A code of 0 when none failed yet.
FtpFailure FtpLastFailure(const FtpSession* session);
FtpFailure FtpLastFailure(const FtpConnection* connection);

// The cause of a failure in words for the person reading the log ("usuário ou senha recusados pelo
// servidor (530 Login incorrect.)"): wrong user or password, connection refused, unknown host, time out,
// refused by the server, ... followed by the server's reply when it refused. Empty for code 0.
std::string FtpFailureReason(const FtpFailure& failure);

// FtpLastError after a download refused for passing its size limit (CURLE_FILESIZE_EXCEEDED).
inline constexpr uint32_t kFtpFileTooLarge = 63;
// FtpLastError after a download that the server refused for that one entry, while the connection is
// sound: no such file (CURLE_REMOTE_FILE_NOT_FOUND), or one it will not send (a folder, no permission:
// CURLE_FTP_COULDNT_RETR_FILE).
inline constexpr uint32_t kFtpNoSuchFile = 78;
inline constexpr uint32_t kFtpCannotRetrieve = 19;

// Whether `name` matches the wildcard `pattern` ("*" and "?"), case-sensitive.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

} // namespace orvan
