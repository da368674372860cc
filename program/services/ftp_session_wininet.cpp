// The FTP session over WinINet (Windows): session, connection, folder, listing, transfers, closing.
//
// WinINet keeps the control connection open in the connection handle from InternetConnectA to its close.
// Active or passive mode is a flag of that handle, so the switch to passive mode opens a new connection
// (INTERNET_FLAG_PASSIVE) and changes to the current folder again. Listings are FtpFindFirstFileA and
// InternetFindNextFileA over the whole folder (no pattern reaches the server: servers differ in how they
// read one), matched and screened here. A download is read with FtpOpenFileA and InternetReadFile into
// "<local>.part", so that its size limit and its rate are kept as the bytes come and the windows repaint
// meanwhile; an upload is FtpPutFileA to the temporary name, which checks the server's final reply itself.
// Nothing is taken from WinINet's cache (INTERNET_FLAG_RELOAD) or written to it.
//
// Time limits: the session's connect and stall times are WinINet's connect, send and receive time-outs,
// and a transfer keeps the minimum rate over the stall time (checked between reads). WinINet has no time
// for the server's connection back in active mode: a server that never connects back fails on the
// receive time-out, and the transfer is made once more in passive mode.
//
// What Wine's WinINet (8.0) does differently, so that the tests under Wine can say what they show:
// - it ignores the time-outs: it waits 30 seconds for each reply line, and without limit for a data
//   connection's bytes and for the server's connection back in active mode;
// - it parses LIST lines by blanks, so a listed name stops at its first blank or tab; it reads the whole
//   listing into memory before the first entry, so the listing bounds kept here bound the names taken, not
//   what Wine holds meanwhile;
// - InternetReadFile waits until the whole buffer is filled (or the transfer ends), so the minimum rate
//   is checked once per buffer;
// - FtpOpenFileA also writes every download into its URL cache, whatever the flags;
// - an empty user name logs in as "anonymous", as on Windows, and one with a password is refused.
#include "services/ftp_session_common.h"

#include "common/log.h"
#include "common/text.h"

#include <algorithm>
#include <functional>
#include <windows.h>
#include <wininet.h>

// wininet.h names its A and W functions by macros, among them four names of the session's own interface.
#undef FtpGetFile
#undef FtpPutFile
#undef FtpRenameFile
#undef FtpDeleteFile

namespace orvan {

static_assert(kFtpFileTooLarge == ERROR_FILE_TOO_LARGE);
static_assert(kFtpNoSuchFile == ERROR_INTERNET_EXTENDED_ERROR);
static_assert(kFtpTlsRefused == ERROR_NOT_SUPPORTED);
static_assert(kFtpCertificateNotTrusted == ERROR_INTERNET_INVALID_CA);
static_assert(kFtpCaFileUnreadable == ERROR_INTERNET_SEC_INVALID_CERT);
static_assert(kFtpTlsHandshakeFailed == ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
static_assert(kFtpTimedOut == ERROR_INTERNET_TIMEOUT);
static_assert(kFtpCommandRefused == ERROR_INTERNET_EXTENDED_ERROR);
static_assert(kFtpBadArgument == ERROR_INVALID_PARAMETER);

// The run's internet session. It holds at most one connection.
struct FtpSession {
    UserInterface& ui;                   // where the session reports names it refuses
    FtpTimeouts timeouts;                // how long a server may make no progress
    HINTERNET internet = nullptr;        // InternetOpenA's handle
    bool passive = false;                // active mode failed once: data connections are ours
    FtpConnection* connection = nullptr; // the open connection, null when none
    ftp_detail::FailureRecord record{};  // its last failed call (FtpLastError, FtpLastFailure)
};

// A logged-in connection. Its handle is replaced when the session turns passive.
struct FtpConnection {
    FtpSession& session;
    HINTERNET handle = nullptr; // InternetConnectA's handle; null after a failed reconnect
    std::string host{};
    INTERNET_PORT port = INTERNET_DEFAULT_FTP_PORT;
    std::string user{};
    std::string password{};
    std::string folder{}; // the current folder as FtpChangeFolder set it, empty for the login folder
};

using namespace ftp_detail;

FailureRecord* ftp_detail::RecordOf(const FtpSession* session) {
    return &const_cast<FtpSession*>(session)->record;
}

FailureRecord* ftp_detail::RecordOf(const FtpConnection* connection) {
    return RecordOf(&connection->session);
}

namespace {

FtpSession* SessionOf(FtpConnection* connection) { return connection ? &connection->session : nullptr; }

bool Fail(FtpSession* session, const FtpFailure& failure) {
    return RecordFailure(session ? &session->record : nullptr, failure);
}

bool Fail(FtpSession* session, uint32_t code) { return Fail(session, FtpFailure{code}); }

// What is known of the WinINet call that just failed: its error number and, when the server's reply is the
// cause, the reply's first line. Read before anything else can change the thread's last error.
FtpFailure LastClientFailure() {
    FtpFailure failure{static_cast<uint32_t>(GetLastError())};
    if (failure.code != ERROR_INTERNET_EXTENDED_ERROR && failure.code != ERROR_INTERNET_LOGIN_FAILURE)
        return failure;
    DWORD error = 0;
    char text[1024];
    DWORD size = sizeof text;
    if (InternetGetLastResponseInfoA(&error, text, &size) && size > 0) {
        std::string_view reply(text, std::min<DWORD>(size, sizeof text));
        // The last line of a multi-line reply is the one with its code and the space.
        while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r' || reply.back() == '\0'))
            reply.remove_suffix(1);
        if (size_t line = reply.find_last_of('\n'); line != std::string_view::npos)
            reply.remove_prefix(line + 1);
        failure.reply.assign(reply.substr(0, kMaxReplyChars));
    }
    return failure;
}

// The three-digit code of a reply, 0 when it has none.
int ReplyCode(const std::string& reply) {
    if (reply.size() < 3 ||
        !std::all_of(reply.begin(), reply.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::stoi(reply.substr(0, 3));
}

// "host" or "host:port" (port 21 otherwise), trailing blanks ignored. False for a port that is no number
// from 1 to 65535.
bool SplitServer(std::string_view server, std::string& host, INTERNET_PORT& port) {
    server = TrimRight(server);
    port = INTERNET_DEFAULT_FTP_PORT;
    size_t colon = server.rfind(':');
    if (colon == std::string_view::npos || server.find(':') != colon) {
        host.assign(server);
        return true;
    }
    std::string_view digits = server.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    unsigned long number = std::stoul(std::string(digits));
    if (number == 0 || number > 65535) return false;
    host.assign(server.substr(0, colon));
    port = static_cast<INTERNET_PORT>(number);
    return true;
}

// Opens the connection's control connection and logs in, in the session's data mode. Null with the
// failure recorded in `failure`.
HINTERNET Connect(FtpSession& session, const FtpConnection& target, FtpFailure& failure) {
    HINTERNET handle = InternetConnectA(session.internet, target.host.c_str(), target.port,
                                        target.user.c_str(), target.password.c_str(), INTERNET_SERVICE_FTP,
                                        session.passive ? INTERNET_FLAG_PASSIVE : 0, 0);
    if (!handle) failure = LastClientFailure();
    return handle;
}

// Whether a transfer failed because the data connection of active mode never came about: the server
// refused PORT (a reply of 500 to 504), reported that it could not connect back (425, which WinINet may
// report as ERROR_INTERNET_CANNOT_CONNECT), or never went on (the server waits for a connection back that
// a router dropped). Only for a transfer that moved no data.
bool ActiveModeFailed(const FtpFailure& failure) {
    if (failure.code == ERROR_INTERNET_CANNOT_CONNECT || failure.code == ERROR_INTERNET_TIMEOUT) return true;
    int reply = ReplyCode(failure.reply);
    return failure.code == ERROR_INTERNET_EXTENDED_ERROR && (reply == 425 || (reply >= 500 && reply <= 504));
}

// One attempt at a transfer: true when done; on failure it fills `failure` and says whether any data
// moved.
using Attempt = std::function<bool(HINTERNET handle, FtpFailure& failure, bool& moved)>;

// Runs a transfer (listing, download, upload). When active mode fails, the session turns passive for the
// rest of the run: a new control connection in passive mode, in the current folder, and the transfer made
// once more. Records the failure of the last attempt.
bool RunTransfer(FtpConnection& connection, const Attempt& attempt) {
    FtpSession& session = connection.session;
    FtpFailure failure;
    bool moved = false;
    if (!connection.handle) return Fail(&session, ERROR_INTERNET_DISCONNECTED);
    if (attempt(connection.handle, failure, moved)) return true;
    if (session.passive || moved || !ActiveModeFailed(failure)) return Fail(&session, failure);

    session.passive = true;
    WriteLog(session.ui, "Modo ativo recusado pelo servidor; usando modo passivo.");
    InternetCloseHandle(connection.handle);
    connection.handle = Connect(session, connection, failure);
    if (!connection.handle) return Fail(&session, failure);
    if (!connection.folder.empty() && !FtpSetCurrentDirectoryA(connection.handle, connection.folder.c_str()))
        return Fail(&session, LastClientFailure());
    moved = false;
    if (attempt(connection.handle, failure, moved)) return true;
    return Fail(&session, failure);
}

// Whether the server still answers on the control connection (PWD). A download's last reply is read by
// WinINet when the transfer's handle closes, and not reported: a server that died with the transfer
// fails here.
bool StillAnswers(HINTERNET handle, FtpFailure& failure) {
    char folder[MAX_PATH + 1];
    DWORD size = sizeof folder;
    if (FtpGetCurrentDirectoryA(handle, folder, &size)) return true;
    failure = LastClientFailure();
    return false;
}

// A transfer's rate over the stall time, kept between reads.
class RateWatch {
  public:
    explicit RateWatch(const FtpTimeouts& timeouts)
        : stall_(std::max<std::chrono::seconds>(timeouts.stall, std::chrono::seconds(1))),
          min_bytes_(uint64_t(std::max<uint32_t>(timeouts.min_rate, 1)) * uint64_t(stall_.count())) {}

    // Counts `bytes` more; false once a whole stall time passed with fewer than the minimum rate's bytes.
    bool moved(uint64_t bytes) {
        window_bytes_ += bytes;
        auto now = std::chrono::steady_clock::now();
        if (now - window_start_ < stall_) return true;
        bool enough = window_bytes_ >= min_bytes_;
        window_start_ = now;
        window_bytes_ = 0;
        return enough;
    }

  private:
    std::chrono::seconds stall_;
    uint64_t min_bytes_;
    std::chrono::steady_clock::time_point window_start_ = std::chrono::steady_clock::now();
    uint64_t window_bytes_ = 0;
};

// Reads the open remote file `remote` into the local file `out`, no more than `max_bytes` (0: no limit).
bool ReadRemoteFile(FtpSession& session, HINTERNET remote, HANDLE out, uint64_t max_bytes,
                    FtpFailure& failure, bool& moved) {
    // The size the server announced, when WinINet knows it: a larger file is refused before any byte.
    DWORD high = 0;
    DWORD low = FtpGetFileSize(remote, &high);
    uint64_t announced =
        low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR ? 0 : (uint64_t(high) << 32) | low;
    if (max_bytes > 0 && announced > max_bytes) {
        failure = {kFtpFileTooLarge};
        return false;
    }
    ProgressPump pump(session.ui);
    RateWatch rate(session.timeouts);
    uint64_t received = 0;
    char buffer[8192];
    for (;;) {
        DWORD got = 0;
        if (!InternetReadFile(remote, buffer, sizeof buffer, &got)) {
            failure = LastClientFailure();
            return false;
        }
        if (got == 0) return true;
        moved = true;
        if (max_bytes > 0 && got > max_bytes - received) {
            failure = {kFtpFileTooLarge};
            return false;
        }
        DWORD written = 0;
        if (!WriteFile(out, buffer, got, &written, nullptr) || written != got) {
            failure = {static_cast<uint32_t>(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT)};
            return false;
        }
        received += got;
        if (!rate.moved(got)) {
            failure = {kFtpTimedOut};
            return false;
        }
        pump.moved(received, announced);
    }
}

// Sends a command of our own and reads its reply (no data connection); false with `failure` filled when
// the server refuses it.
bool Command(HINTERNET handle, const std::string& command, FtpFailure& failure) {
    if (FtpCommandA(handle, FALSE, FTP_TRANSFER_TYPE_BINARY, command.c_str(), 0, nullptr)) return true;
    failure = LastClientFailure();
    return false;
}

// Whether `name` is a file on the server: the server tells its size (binary mode first, since servers
// refuse SIZE in ASCII mode). False also when the server has no SIZE.
bool RemoteFileExists(HINTERNET handle, std::string_view name) {
    FtpFailure ignored;
    return Command(handle, "TYPE I", ignored) && Command(handle, "SIZE " + std::string(name), ignored);
}

} // namespace

FtpSession* OpenFtpSession(UserInterface& ui, std::string_view agent, FtpTimeouts timeouts) {
    // Always a direct connection: no proxy of the system's settings is used.
    HINTERNET internet =
        InternetOpenA(std::string(agent).c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (!internet) {
        Fail(nullptr, LastClientFailure());
        return nullptr;
    }
    auto milliseconds = [](std::chrono::seconds value) {
        return static_cast<DWORD>(std::max<std::chrono::seconds::rep>(value.count(), 1) * 1000);
    };
    DWORD connect = milliseconds(timeouts.connect);
    DWORD stall = milliseconds(timeouts.stall);
    // Set on the session, the time-outs hold for its connections and their transfers.
    InternetSetOptionA(internet, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
    for (DWORD option : {INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT})
        InternetSetOptionA(internet, option, &stall, sizeof stall);
    return new FtpSession{ui, timeouts, internet};
}

FtpConnection* ConnectFtp(FtpSession* session, std::string_view server, std::string_view user,
                          std::string_view password, const FtpTls& tls) {
    if (!session || session->connection || HasLineBreak(user) || HasLineBreak(password) ||
        user.find('\0') != std::string_view::npos || password.find('\0') != std::string_view::npos) {
        Fail(session, kFtpBadArgument);
        return nullptr;
    }
    // WinINet has no FTP over TLS: a connection that must be secured is not made at all.
    if (tls.mode == FtpTlsMode::Require) {
        Fail(session, kFtpTlsRefused);
        return nullptr;
    }
    auto* connection = new FtpConnection{*session};
    if (!SplitServer(server, connection->host, connection->port)) {
        delete connection;
        Fail(session, kFtpBadArgument);
        return nullptr;
    }
    connection->user.assign(user);
    connection->password.assign(password);
    FtpFailure failure;
    connection->handle = Connect(*session, *connection, failure);
    if (!connection->handle) {
        delete connection;
        Fail(session, failure);
        return nullptr;
    }
    if (tls.mode == FtpTlsMode::Try)
        WriteLog(session->ui, "O cliente FTP do Windows não oferece TLS; a conexão segue sem criptografia.");
    session->connection = connection;
    return connection;
}

bool FtpConnectionSecured(const FtpConnection*) { return false; }

std::string FtpTrustedFingerprint(const FtpConnection*) { return {}; }

bool FtpLineFailure(uint32_t code) {
    return code == ERROR_INTERNET_TIMEOUT || code == ERROR_INTERNET_CONNECTION_ABORTED ||
           code == ERROR_INTERNET_CONNECTION_RESET || code == ERROR_INTERNET_DISCONNECTED ||
           code == ERROR_FTP_DROPPED;
}

// The mode is taken when the connection opens: a session told passive opens its connection so. WinINet
// cannot tell a refused passive mode from other failures, so such a session stays passive.
void FtpSetPassive(FtpSession* session, bool passive) {
    if (session) session->passive = passive;
}

bool FtpPassive(const FtpSession* session) { return session && session->passive; }

// WinINet has no rate cap of its own: transfers go at the line's pace.
void FtpSetMaxRate(FtpSession*, uint64_t) {}

bool FtpClientHasTls() { return false; }

bool FtpChangeFolder(FtpConnection* connection, std::string_view folder) {
    if (!connection || folder.empty() || HasLineBreak(folder))
        return Fail(SessionOf(connection), kFtpBadArgument);
    if (!connection->handle) return Fail(SessionOf(connection), ERROR_INTERNET_DISCONNECTED);
    const std::string name(folder);
    if (!FtpSetCurrentDirectoryA(connection->handle, name.c_str()))
        return Fail(SessionOf(connection), LastClientFailure());
    // A reconnect goes back to the login folder: the folder is set again from there.
    connection->folder =
        connection->folder.empty() || name.starts_with('/') ? name : connection->folder + "/" + name;
    return true;
}

bool CloseFtpConnection(FtpConnection* connection) {
    if (!connection) return Fail(nullptr, kFtpBadArgument);
    bool closed = !connection->handle || InternetCloseHandle(connection->handle);
    FtpFailure failure = closed ? FtpFailure{} : LastClientFailure();
    connection->session.connection = nullptr;
    FtpSession* session = &connection->session;
    delete connection;
    return closed || Fail(session, failure);
}

bool CloseFtpSession(FtpSession* session) {
    if (!session) return Fail(nullptr, kFtpBadArgument);
    if (session->connection) CloseFtpConnection(session->connection);
    bool closed = InternetCloseHandle(session->internet);
    FtpFailure failure = closed ? FtpFailure{} : LastClientFailure();
    delete session;
    return closed || Fail(nullptr, failure);
}

bool FtpListFiles(FtpConnection* connection, std::string_view pattern, std::vector<std::string>& names) {
    names.clear();
    if (!connection) return Fail(nullptr, kFtpBadArgument);
    ListingFilter filter(pattern);
    bool listed = RunTransfer(*connection, [&](HINTERNET handle, FtpFailure& failure, bool& moved) {
        filter = ListingFilter(pattern);
        WIN32_FIND_DATAA entry{};
        HINTERNET find = FtpFindFirstFileA(handle, nullptr, &entry,
                                           INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
        if (!find) {
            // An empty folder: Windows says there are no more files; Wine's WinINet sets no error at all.
            const DWORD error = GetLastError();
            if (error == ERROR_NO_MORE_FILES || error == ERROR_SUCCESS) return true;
            failure = LastClientFailure();
            return false;
        }
        moved = true;
        bool within = filter.add(entry.cFileName);
        while (within && InternetFindNextFileA(find, &entry)) within = filter.add(entry.cFileName);
        bool complete = within && GetLastError() == ERROR_NO_MORE_FILES;
        failure = within ? LastClientFailure() : FtpFailure{kFtpListingTooLong};
        InternetCloseHandle(find);
        return complete;
    });
    if (!listed) return false;
    names = filter.finish(connection->session.ui);
    return true;
}

bool FtpGetFile(FtpConnection* connection, std::string_view remote, const std::string& local,
                uint64_t max_bytes) {
    if (!connection || remote.empty() || HasLineBreak(remote))
        return Fail(SessionOf(connection), kFtpBadArgument);
    const std::string partial = local + ".part";
    const std::string name(remote);
    bool local_failure = false; // the local file, not the server, failed
    bool got = RunTransfer(*connection, [&](HINTERNET handle, FtpFailure& failure, bool& moved) {
        HANDLE out = CreateFileA(partial.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE) {
            failure = {static_cast<uint32_t>(GetLastError())};
            local_failure = true;
            return false;
        }
        HINTERNET file =
            FtpOpenFileA(handle, name.c_str(), GENERIC_READ,
                         FTP_TRANSFER_TYPE_BINARY | INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
        bool done = false;
        if (!file) {
            failure = LastClientFailure();
        } else {
            done = ReadRemoteFile(connection->session, file, out, max_bytes, failure, moved);
            InternetCloseHandle(file);
        }
        if (!CloseHandle(out) && done) {
            failure = {static_cast<uint32_t>(GetLastError())};
            done = false;
        }
        return done && StillAnswers(handle, failure);
    });
    if (got && !MoveFileExA(partial.c_str(), local.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        Fail(SessionOf(connection), static_cast<uint32_t>(GetLastError()));
        got = false;
    }
    if (!got && !local_failure) DeleteFileA(partial.c_str());
    return got;
}

bool FtpUploadFile(FtpConnection* connection, const std::string& local, std::string_view temporary) {
    if (!connection || temporary.empty() || HasLineBreak(temporary))
        return Fail(SessionOf(connection), kFtpBadArgument);
    // A local file that cannot be read sends nothing.
    DWORD attributes = GetFileAttributesA(local.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Fail(SessionOf(connection),
                    attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_ACCESS_DENIED);
    const std::string name(temporary);
    bool sent = RunTransfer(*connection, [&](HINTERNET handle, FtpFailure& failure, bool&) {
        if (FtpPutFileA(handle, local.c_str(), name.c_str(),
                        FTP_TRANSFER_TYPE_BINARY | INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0))
            return true;
        failure = LastClientFailure();
        return false;
    });
    if (!sent && connection->handle) {
        // What the server kept of the file goes, when it still answers; after a lost connection the
        // remainder stays, under a name that no listing of the system matches.
        FtpFailure failure = connection->session.record.failure; // the upload's, not the clean-up's
        FtpDeleteFileA(connection->handle, name.c_str());
        Fail(SessionOf(connection), failure);
    }
    return sent;
}

bool FtpRenameFile(FtpConnection* connection, std::string_view from, std::string_view to, bool replace) {
    if (!connection || from.empty() || to.empty() || HasLineBreak(from) || HasLineBreak(to))
        return Fail(SessionOf(connection), kFtpBadArgument);
    if (!connection->handle) return Fail(SessionOf(connection), ERROR_INTERNET_DISCONNECTED);
    const std::string source(from), target(to);
    if (FtpRenameFileA(connection->handle, source.c_str(), target.c_str())) return true;
    FtpFailure failure = LastClientFailure();
    // Some servers refuse to rename over an existing file: delete it, then rename again; only when the
    // source is there, so that a failed rename never costs the file it would have replaced.
    if (replace && failure.code == ERROR_INTERNET_EXTENDED_ERROR &&
        RemoteFileExists(connection->handle, source)) {
        if (!FtpDeleteFileA(connection->handle, target.c_str()))
            return Fail(SessionOf(connection), LastClientFailure());
        if (FtpRenameFileA(connection->handle, source.c_str(), target.c_str())) return true;
        failure = LastClientFailure();
    }
    return Fail(SessionOf(connection), failure);
}

bool FtpDeleteFile(FtpConnection* connection, std::string_view remote) {
    if (!connection || remote.empty() || HasLineBreak(remote))
        return Fail(SessionOf(connection), kFtpBadArgument);
    if (!connection->handle) return Fail(SessionOf(connection), ERROR_INTERNET_DISCONNECTED);
    if (FtpDeleteFileA(connection->handle, std::string(remote).c_str())) return true;
    return Fail(SessionOf(connection), LastClientFailure());
}

// The cause in words of a WinINet or Win32 error number; for a refusal of the server, by its reply.
std::string ftp_detail::ClientCause(const FtpFailure& failure) {
    switch (failure.code) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED: return "servidor desconhecido: o nome não foi encontrado";
    case ERROR_INTERNET_CANNOT_CONNECT:
        if (ReplyCode(failure.reply) == 425) return "a conexão de dados com o servidor não pôde ser aberta";
        return "não foi possível conectar ao servidor: nenhum servidor atende nesse endereço e porta, ou não "
               "há caminho de rede até ele";
    case ERROR_INTERNET_TIMEOUT: return "tempo esgotado: o servidor parou de responder";
    case ERROR_INTERNET_LOGIN_FAILURE: return "usuário ou senha recusados pelo servidor";
    case ERROR_INTERNET_EXTENDED_ERROR:
        switch (ReplyCode(failure.reply)) {
        case 530: return "usuário ou senha recusados pelo servidor";
        case 421: return "o servidor recusou a conexão";
        case 425: return "a conexão de dados com o servidor não pôde ser aberta";
        case 450:
        case 550: return "o servidor recusou o acesso (a pasta ou o arquivo não existe, ou falta permissão)";
        case 452:
        case 552: return "o servidor não tem espaço para o arquivo";
        default: return "o servidor recusou o comando";
        }
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_INTERNET_DISCONNECTED:
    case ERROR_FTP_DROPPED:
    // Wine reports a control connection that the server closed this way.
    case ERROR_FTP_TRANSFER_IN_PROGRESS: return "a conexão com o servidor caiu";
    case ERROR_FILE_TOO_LARGE: return "o arquivo passa do tamanho permitido";
    case ERROR_NOT_SUPPORTED:
        return "o cliente FTP do Windows (WinINet) não tem conexão segura (TLS), que a configuração exige";
    case ERROR_INVALID_PARAMETER: return "nome, usuário ou senha inválidos para o servidor";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "o arquivo ou a pasta local não existe";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return "o arquivo local não pôde ser aberto (acesso negado ou em uso)";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "o disco local está cheio";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "memória insuficiente";
    default: return "erro do cliente FTP (WinINet): " + std::to_string(failure.code);
    }
}

} // namespace orvan
