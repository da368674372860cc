// The FTP session over libcurl (Linux): session, connection, folder, listing, transfers, closing.
//
// libcurl has no separate "connect" or "change folder" call: it logs in on the first request and changes
// to the folder of each request's URL, keeping the control connection open between requests (in the cache
// of the multi handle that runs them). So the session is an easy handle run on a multi handle, ConnectFtp
// is a request without a body on the server's root URL (connect and log in), FtpChangeFolder is one on the
// folder's URL (CWD), and every later request names a file in that folder; libcurl then reuses the logged-in
// connection and skips the CWD when it is already there. Commands of our own (DELE, RNFR, RNTO) go as
// post-quote commands of a request on the folder's URL, so they run after libcurl has changed to the folder.
#include "services/ftp_session_common.h"

#include "common/log.h"
#include "common/text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <filesystem>
#include <thread>
#include <utility>

namespace orvan {

// The run's internet session. It holds at most one connection.
struct FtpSession {
    UserInterface& ui;                   // where the session reports names it refuses
    std::string agent;                   // agent name given when opening (FTP sends none)
    FtpTimeouts timeouts;                // how long a server may make no progress
    CURLM* multi = nullptr;              // runs the requests; its cache keeps the control connection
    CURL* easy = nullptr;                // the one easy handle, for one request at a time
    bool passive = false;                // active mode failed once, or TLS is on: data connections are ours
    bool told_passive = false;           // passive from the start (FtpSetPassive): may still turn active
    uint64_t max_rate = 0;               // bytes a second each way (FtpSetMaxRate); 0: no cap
    FtpConnection* connection = nullptr; // the open connection, null when none
    ftp_detail::FailureRecord record{};  // its last failed call (FtpLastError, FtpLastFailure)
    std::string last_reply{};            // the server's last reply line of the current request
    FtpFailure request_failure{};        // what is known of the current request's failure (Perform)
    FtpTls tls{};                        // whether and how the connection is secured (ConnectFtp's)
};

// A logged-in connection on the session's easy handle.
struct FtpConnection {
    FtpSession& session;
    std::string root_url;   // "ftp://host[:port]/": the login folder
    std::string folder_url; // the current folder's URL, ending in "/"
    std::string user;       // login name (may be empty)
    std::string password;
    bool secured = false; // the server accepted AUTH TLS: control and data connections are encrypted
    std::string trusted_fingerprint{}; // the key trusted on first use or by its pin (FtpTrustedFingerprint)
};

using namespace ftp_detail;

FailureRecord* ftp_detail::RecordOf(const FtpSession* session) {
    return &const_cast<FtpSession*>(session)->record;
}

FailureRecord* ftp_detail::RecordOf(const FtpConnection* connection) {
    return RecordOf(&connection->session);
}

namespace {

// Records a failed call of `session` (null for a call that has none) and returns false. The server's reply
// and the system's error number are those of the request that failed, read by Perform; a call that failed
// before any request carries neither.
bool Fail(FtpSession* session, CURLcode code, bool after_request = true) {
    FtpFailure failure{static_cast<uint32_t>(code)};
    if (session && after_request && session->request_failure.code == failure.code)
        failure = session->request_failure;
    return RecordFailure(session ? &session->record : nullptr, failure);
}

FtpSession* SessionOf(FtpConnection* connection) { return connection ? &connection->session : nullptr; }

// One path segment of a URL: every byte but the unreserved ones percent-encoded, "/" included.
std::string EscapeSegment(CURL* easy, std::string_view segment) {
    char* escaped = curl_easy_escape(easy, segment.data(), static_cast<int>(segment.size()));
    std::string result = escaped ? escaped : "";
    curl_free(escaped);
    return result;
}

// The parts of one request that differ from request to request.
struct Request {
    std::string url;
    bool no_body = false;                // connect, change folder, or run the post-quote commands
    bool list_only = false;              // NLST of the URL's folder
    curl_slist* post_quote = nullptr;    // commands sent after the transfer (owned by the caller)
    curl_write_callback write = nullptr; // receives the downloaded bytes
    void* write_data = nullptr;
    curl_read_callback read = nullptr; // supplies the uploaded bytes
    void* read_data = nullptr;
    curl_off_t upload_size = -1;
    curl_off_t max_download = 0; // a larger download fails (0: no limit)
    curl_off_t resume_from = 0;  // a download's first byte (REST); for an upload -1: what the server holds
    bool file_time = false;      // ask the file's modification time (MDTM)
    std::vector<std::string>* replies = nullptr; // receives the server's reply lines
};

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// Where the server's reply lines of one request go: the session keeps the last one, for the cause of a
// failure; a request that asks for them gets them all.
struct ReplySink {
    std::string& last;
    std::vector<std::string>* all;
};

size_t CollectReply(char* data, size_t size, size_t count, void* sink) {
    ReplySink& replies = *static_cast<ReplySink*>(sink);
    std::string_view line(data, size * count);
    if (replies.all) replies.all->emplace_back(line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Only the server's replies ("530 Login incorrect."), not the lines libcurl adds of its own.
    if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])))
        replies.last.assign(line.substr(0, kMaxReplyChars));
    return size * count;
}

// A name listing on its way in: one name per line, ended by CR LF (or LF alone), each complete line handed
// to the filter, which keeps the listing within its bounds; a line still coming in counts against them too.
struct Listing {
    ListingFilter filter;
    std::string line{}; // the line still coming in

    // Takes the line that is complete; false once the listing passed its bounds.
    bool take_line() {
        std::string_view name(line);
        if (name.ends_with('\r')) name.remove_suffix(1);
        bool within = filter.add(name);
        line.clear();
        return within;
    }
};

// A short count makes libcurl end the transfer (CURLE_WRITE_ERROR): the bytes past a bound are not kept.
size_t AppendToListing(char* data, size_t size, size_t count, void* target) {
    Listing& listing = *static_cast<Listing*>(target);
    std::string_view bytes(data, size * count);
    for (size_t end; (end = bytes.find('\n')) != std::string_view::npos; bytes.remove_prefix(end + 1)) {
        listing.line.append(bytes.substr(0, end));
        if (!listing.take_line()) return 0;
    }
    listing.line.append(bytes);
    if (listing.line.size() > kFtpMaxListingBytes) {
        listing.filter.add(listing.line); // passes the bound, and says so
        return 0;
    }
    return size * count;
}

// A download on its way into a file, with the size it may not pass.
struct Download {
    FILE* file;
    uint64_t limit;         // 0: no limit
    uint64_t written = 0;   // the file's bytes so far, those of an earlier attempt included
    bool too_large = false; // the bytes passed the limit
};

// A short write makes libcurl end the transfer with CURLE_WRITE_ERROR; so do the bytes that pass the
// limit, which are never written.
size_t WriteToFile(char* data, size_t size, size_t count, void* target) {
    Download& download = *static_cast<Download*>(target);
    size_t bytes = size * count;
    if (download.limit > 0 && bytes > download.limit - download.written) {
        download.too_large = true;
        return 0;
    }
    size_t done = std::fwrite(data, 1, bytes, download.file);
    download.written += done;
    return done;
}

// Moves the upload's file to where a resumed upload continues.
int SeekFile(void* file, curl_off_t offset, int origin) {
    return fseeko(static_cast<FILE*>(file), static_cast<off_t>(offset), origin) == 0 ? CURL_SEEKFUNC_OK
                                                                                     : CURL_SEEKFUNC_FAIL;
}

size_t ReadFromFile(char* buffer, size_t size, size_t count, void* file) {
    FILE* in = static_cast<FILE*>(file);
    size_t got = std::fread(buffer, 1, size * count, in);
    return std::ferror(in) ? CURL_READFUNC_ABORT : got;
}

// Shows a transfer's progress and lets the windows repaint. A transfer goes one way: the side that moved
// bytes is the one to show.
int PumpEvents(void* pump, curl_off_t download_total, curl_off_t downloaded, curl_off_t upload_total,
               curl_off_t uploaded) {
    ProgressPump& p = *static_cast<ProgressPump*>(pump);
    if (uploaded > 0 || upload_total > 0)
        p.moved(static_cast<uint64_t>(uploaded), static_cast<uint64_t>(upload_total));
    else if (downloaded > 0)
        p.moved(static_cast<uint64_t>(downloaded), static_cast<uint64_t>(download_total));
    else p.idle();
    return 0;
}

// Whether a certificate that no authority verifies may be trusted on first use: under Try without a CA file
// (a CA file names whom the installation trusts; Require always verifies).
bool TrustsOnFirstUse(const FtpTls& tls) { return tls.mode == FtpTlsMode::Try && tls.ca_file.empty(); }

// A pin that no key has: the handshake goes through, the pin fails, and the login is never sent, while the
// server's certificate is known (a probe of the key a server presents).
constexpr std::string_view kProbePin = "0000000000000000000000000000000000000000000000000000000000000000";

// The fingerprint of the key of the server's certificate in the last request's handshake; empty when none
// was taken.
std::string PresentedFingerprint(CURL* easy) {
    curl_certinfo* chain = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CERTINFO, &chain) != CURLE_OK || !chain || chain->num_of_certs < 1)
        return {};
    for (curl_slist* item = chain->certinfo[0]; item; item = item->next)
        if (std::string_view field(item->data); field.starts_with("Cert:"))
            return PublicKeyFingerprint(field.substr(5));
    return {};
}

// Explicit TLS as the session asks for it. Set the same way on every request, so that libcurl keeps
// reusing the one secured control connection. A CA file replaces the system's authorities altogether (the
// folder of them too), so that only a certificate of the company's own authority is taken. The TLS
// authentication is asked for as "AUTH TLS", the command of RFC 4217.
void ApplyTls(CURL* easy, const FtpTls& tls) {
    if (tls.mode == FtpTlsMode::Off) return;
    curl_easy_setopt(easy, CURLOPT_USE_SSL,
                     tls.mode == FtpTlsMode::Require ? long(CURLUSESSL_ALL) : long(CURLUSESSL_TRY));
    curl_easy_setopt(easy, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
    // TLS 1.2 at most. Under TLS 1.3 the server sends its session tickets after the handshake, on every
    // connection: on a data connection that only uploads, libcurl never reads them and closes with them
    // unread, which resets the connection under the server ("426 Failure reading network stream"); and a
    // data connection may open before a ticket was taken in and then cannot reuse the session, which
    // vsftpd and ProFTPD require by default ("522 SSL connection failed: session reuse required").
    // TLS 1.2 hands the session over in the handshake itself.
    curl_easy_setopt(easy, CURLOPT_SSLVERSION,
                     long(CURL_SSLVERSION_DEFAULT) | long(CURL_SSLVERSION_MAX_TLSv1_2));
    // The certificate's chain is kept (CURLINFO_CERTINFO) for the key's fingerprint; libcurl takes it before
    // the pin is checked, so a key that fails its pin is known too.
    curl_easy_setopt(easy, CURLOPT_CERTINFO, 1L);
    if (const std::string pin = TrustsOnFirstUse(tls) ? PublicKeyPin(tls.pinned) : ""; !pin.empty()) {
        // A key trusted on first use: its pin is the check, in the handshake, before the login is sent.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(easy, CURLOPT_PINNEDPUBLICKEY, pin.c_str());
        return;
    }
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!tls.ca_file.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, tls.ca_file.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
}

// Runs the easy handle's request on the multi handle to its end. curl_easy_perform waits on the sockets up
// to a second at a time, and libcurl 7.88 sometimes has a reply in hand without asking to be called again
// at once: over TLS, once the server's reply to EPSV or PASV has been read out of its TLS record, the next
// step (opening the data connection) waits for that whole second, at every transfer. Waiting here never
// longer than a few milliseconds between calls costs next to nothing and takes that second away; every
// other wait (data, replies) still ends as soon as the socket is ready.
//
// Under a rate cap the loop also holds back a download that ran ahead of it: libcurl 7.88 keeps an upload
// under its cap (CURLOPT_MAX_SEND_SPEED_LARGE) but lets a download run past its own now and then, so nothing
// is read from the data connection until the bytes so far are due, and the server, its sending held back by
// TCP, follows.
CURLcode RunRequest(CURLM* multi, CURL* easy, uint64_t max_rate) {
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode code = CURLE_OK;
    const auto start = std::chrono::steady_clock::now();
    for (int running = 1; running > 0;) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_OUT_OF_MEMORY;
            break;
        }
        if (running > 0 && max_rate > 0) {
            curl_off_t downloaded = 0;
            curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
            const auto due =
                start + std::chrono::microseconds(static_cast<int64_t>(static_cast<double>(downloaded) * 1e6 /
                                                                       static_cast<double>(max_rate)));
            const auto now = std::chrono::steady_clock::now();
            if (due > now) {
                std::this_thread::sleep_for(
                    std::min<std::chrono::steady_clock::duration>(due - now, std::chrono::milliseconds(50)));
                continue;
            }
        }
        if (running > 0 && curl_multi_wait(multi, nullptr, 0, 10, nullptr) != CURLM_OK) {
            code = CURLE_OUT_OF_MEMORY;
            break;
        }
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) code = message->data.result;
    curl_multi_remove_handle(multi, easy);
    return code;
}

// A fresh control connection for what follows: libcurl closes a connection (sending QUIT) only when the
// handles that cache it go.
void RenewHandles(FtpSession& session) {
    curl_easy_cleanup(session.easy);
    curl_multi_cleanup(session.multi);
    session.multi = curl_multi_init();
    session.easy = curl_easy_init();
}

// A time-out in whole seconds for libcurl, at least one (libcurl reads zero as "no limit" or "default").
long TimeoutSeconds(std::chrono::seconds value) { return std::max(1L, static_cast<long>(value.count())); }

// Runs one request on the session's easy handle with the connection's credentials. Every option is set
// afresh (curl_easy_reset keeps the live connection): a direct connection, active mode on the control
// connection's own address unless the session turned passive, binary transfers, the session's time-outs.
// The server connecting back for a transfer in active mode is given the accept time. The stall time bounds
// every other wait on the server: a reply (also the one that ends a transfer), and the data, which fails
// once it moves under the minimum rate for the stall time (libcurl takes the rate over its last few
// seconds, so a transfer that stops dead fails a few seconds after the stall time); so does one that keeps
// under the session's minimum rate for the stall time. There is no limit on a transfer's total length.
CURLcode Perform(FtpSession& session, const FtpConnection* login, const Request& request,
                 std::string_view user = {}, std::string_view password = {}) {
    CURL* easy = session.easy;
    if (!easy || !session.multi) return CURLE_FAILED_INIT;
    curl_easy_reset(easy);
    std::string user_text(login ? std::string_view(login->user) : user);
    std::string password_text(login ? std::string_view(login->password) : password);
    ProgressPump pump(session.ui);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_USERNAME, user_text.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, password_text.c_str());
    if (!session.passive) curl_easy_setopt(easy, CURLOPT_FTPPORT, "-");
    // Always a direct connection: an empty proxy also keeps libcurl from taking one from the environment
    // (ftp_proxy, all_proxy).
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    ApplyTls(easy, session.tls);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    long stall = TimeoutSeconds(session.timeouts.stall);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, TimeoutSeconds(session.timeouts.connect));
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, stall);
    curl_easy_setopt(easy, CURLOPT_ACCEPTTIMEOUT_MS, TimeoutSeconds(session.timeouts.accept) * 1000);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT,
                     std::max(1L, static_cast<long>(session.timeouts.min_rate)));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stall);
    if (session.max_rate > 0) {
        curl_easy_setopt(easy, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(session.max_rate));
        curl_easy_setopt(easy, CURLOPT_MAX_SEND_SPEED_LARGE, static_cast<curl_off_t>(session.max_rate));
        // A download is paced by RunRequest between libcurl's turns, each of which reads up to a hundred
        // buffers: small ones keep a turn short.
        curl_easy_setopt(
            easy, CURLOPT_BUFFERSIZE,
            std::clamp(static_cast<long>(session.max_rate / 256), 1024L, long(CURL_MAX_WRITE_SIZE)));
    }
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, PumpEvents);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &pump);
    session.last_reply.clear();
    session.request_failure = {};
    ReplySink replies{session.last_reply, request.replies};
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, CollectReply);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &replies);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, request.write ? request.write : Discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.write_data);
    if (request.no_body) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    // A size the server announces beforehand (SIZE, or the reply that opens the transfer) already fails.
    if (request.max_download > 0) curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, request.max_download);
    if (request.list_only) curl_easy_setopt(easy, CURLOPT_DIRLISTONLY, 1L);
    if (request.post_quote) curl_easy_setopt(easy, CURLOPT_POSTQUOTE, request.post_quote);
    if (request.file_time) curl_easy_setopt(easy, CURLOPT_FILETIME, 1L);
    if (request.resume_from != 0) curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, request.resume_from);
    if (request.read) {
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, SeekFile);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, request.read_data);
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, request.read);
        curl_easy_setopt(easy, CURLOPT_READDATA, request.read_data);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, request.upload_size);
    }
    CURLcode code = RunRequest(session.multi, easy, session.max_rate);
    if (code != CURLE_OK) {
        long os_error = 0;
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_error);
        session.request_failure = {static_cast<uint32_t>(code), session.last_reply,
                                   static_cast<int>(os_error)};
    }
    return code;
}

// Whether the last request moved any data; `reply` gets the server's last reply code.
bool DataMoved(CURL* easy, long& reply) {
    curl_off_t downloaded = 0, uploaded = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply);
    return downloaded > 0 || uploaded > 0;
}

// Whether a request failed because the data connection of active mode never came about: the server
// refused PORT and EPRT, reported that it could not connect back (425), or did not connect in time. Not
// when any data moved: then the connection was there and failed for another reason.
bool ActiveModeFailed(CURL* easy, CURLcode code) {
    long reply = 0;
    if (code == CURLE_OK || DataMoved(easy, reply)) return false;
    return code == CURLE_FTP_PORT_FAILED || code == CURLE_FTP_ACCEPT_FAILED ||
           code == CURLE_FTP_ACCEPT_TIMEOUT || reply == 425;
}

// Whether a request failed because the data connection of passive mode never came about: the server
// refused PASV and EPSV or answered them oddly, or we could not connect to the address it gave.
bool PassiveModeFailed(CURL* easy, CURLcode code) {
    long reply = 0;
    if (code == CURLE_OK || DataMoved(easy, reply)) return false;
    return code == CURLE_FTP_WEIRD_PASV_REPLY || code == CURLE_FTP_WEIRD_227_FORMAT ||
           code == CURLE_FTP_CANT_GET_HOST || code == CURLE_COULDNT_CONNECT || reply == 425;
}

// Runs a request that opens a data connection (listing, download, upload). When active mode fails, the
// request is made once more in passive mode, and the session stays passive for the rest of the run. The
// retry goes over a fresh control connection (a new easy handle; libcurl logs in again and changes to the
// request's folder), since a server whose connection back failed may still hold the transfer it announced.
//
// A session told passive from the start (the mode that worked before) turns active the same way when the
// server refuses passive mode or cannot open its data connection, the connection being in clear.
CURLcode PerformTransfer(FtpConnection& connection, const Request& request) {
    FtpSession& session = connection.session;
    CURLcode code = Perform(session, &connection, request);
    if (!session.passive && ActiveModeFailed(session.easy, code)) {
        session.passive = true;
        WriteLog(session.ui, "Modo ativo recusado pelo servidor; usando modo passivo.");
    } else if (session.passive && session.told_passive && !connection.secured &&
               PassiveModeFailed(session.easy, code)) {
        session.passive = session.told_passive = false;
        WriteLog(session.ui, "Modo passivo recusado pelo servidor; usando modo ativo.");
    } else {
        return code;
    }
    RenewHandles(session);
    return Perform(session, &connection, request);
}

// Sends commands after changing to the current folder. `replies` receives the server's reply lines.
CURLcode SendCommands(FtpConnection& connection, std::initializer_list<std::string> commands,
                      std::vector<std::string>* replies = nullptr) {
    curl_slist* list = nullptr;
    for (const std::string& command : commands) {
        if (HasLineBreak(command)) {
            curl_slist_free_all(list);
            return CURLE_BAD_FUNCTION_ARGUMENT;
        }
        curl_slist* grown = curl_slist_append(list, command.c_str());
        if (!grown) {
            curl_slist_free_all(list);
            return CURLE_OUT_OF_MEMORY;
        }
        list = grown;
    }
    Request request;
    request.url = connection.folder_url;
    request.no_body = true;
    request.post_quote = list;
    request.replies = replies;
    CURLcode code = Perform(connection.session, &connection, request);
    curl_slist_free_all(list);
    return code;
}

// RNFR then RNTO. `source_accepted` tells whether the server accepted RNFR (reply 350), so that a failure
// lies with the target name.
CURLcode RenameRemote(FtpConnection& connection, std::string_view from, std::string_view to,
                      bool& source_accepted) {
    std::vector<std::string> replies;
    CURLcode code =
        SendCommands(connection, {"RNFR " + std::string(from), "RNTO " + std::string(to)}, &replies);
    source_accepted = false;
    for (const std::string& reply : replies)
        if (reply.starts_with("350")) source_accepted = true;
    return code;
}

// The connect under Try without a CA file, after its first attempt `code`: with a pin, against the key
// trusted before; without, against the authorities. A certificate that no authority verifies is trusted on
// first use: a probe learns its key without sending the login (kProbePin), and the connect is made again
// with that key as the pin, so the login goes only to the key that was learnt. A key other than the pinned
// one is refused (CURLE_SSL_PINNEDPUBKEYNOTMATCH, with the key presented), unless an authority verifies
// the certificate now. `trusted` receives the key the connection trusts by its pin.
CURLcode TrustOnFirstUse(FtpSession& session, const Request& request, std::string_view user,
                         std::string_view password, CURLcode code, std::string& trusted) {
    FtpTls& tls = session.tls;
    if (!tls.pinned.empty()) {
        if (code == CURLE_OK) trusted = tls.pinned;
        if (code != CURLE_SSL_PINNEDPUBKEYNOTMATCH) return code;
        FtpFailure changed = session.request_failure;
        changed.fingerprint = PresentedFingerprint(session.easy);
        const std::string pinned = std::exchange(tls.pinned, {});
        code = Perform(session, nullptr, request, user, password);
        if (code == CURLE_OK) {
            WriteLog(session.ui,
                     "O certificado do servidor mudou e é reconhecido por uma autoridade confiável.");
            return code;
        }
        tls.pinned = pinned;
        session.request_failure = changed;
        return CURLE_SSL_PINNEDPUBKEYNOTMATCH;
    }
    if (code != CURLE_PEER_FAILED_VERIFICATION) return code;
    tls.pinned = kProbePin;
    code = Perform(session, nullptr, request, user, password);
    const std::string presented = PresentedFingerprint(session.easy);
    if (code != CURLE_SSL_PINNEDPUBKEYNOTMATCH || presented.empty()) {
        tls.pinned.clear();
        return code == CURLE_OK ? CURLE_PEER_FAILED_VERIFICATION : code;
    }
    tls.pinned = presented;
    code = Perform(session, nullptr, request, user, password);
    if (code == CURLE_SSL_PINNEDPUBKEYNOTMATCH)
        session.request_failure.fingerprint = PresentedFingerprint(session.easy);
    if (code != CURLE_OK) return code;
    trusted = presented;
    WriteLog(session.ui, "O certificado do servidor não é reconhecido por nenhuma autoridade; a chave " +
                             FingerprintText(presented) + " foi aceita no primeiro uso.");
    return code;
}

// Whether a transfer failed because the line cut it: the connection dropped or was reset, or the server's
// transfer ended before its announced end. Not a stall (the stall time is spent already), nor a refusal.
bool CutShort(CURLcode code) {
    return code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR ||
           code == CURLE_GOT_NOTHING || code == CURLE_FTP_ACCEPT_FAILED;
}

// Says in the log that a transfer cut short goes on, and waits the pause of the attempt, letting the windows
// repaint meanwhile.
void PauseBeforeRetry(FtpSession& session, std::string_view name, int attempt) {
    const std::chrono::milliseconds pause = RetryPause(attempt);
    WriteLog(session.ui, "A transferência de " + std::string(name) + " foi interrompida (" +
                             ClientCause(session.request_failure) + "); nova tentativa em " +
                             std::to_string(pause.count() / 1000) + " s.");
    const auto until = std::chrono::steady_clock::now() + pause;
    ProgressPump pump(session.ui);
    while (std::chrono::steady_clock::now() < until) {
        pump.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// What the server says of a file now (SIZE and MDTM, nothing transferred).
CURLcode AskRemoteFile(FtpConnection& connection, const std::string& url, RemoteFile& file) {
    Request request;
    request.url = url;
    request.no_body = true;
    request.file_time = true;
    CURLcode code = Perform(connection.session, &connection, request);
    file = {};
    if (code != CURLE_OK) return code;
    curl_off_t size = -1;
    long time = -1;
    curl_easy_getinfo(connection.session.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    curl_easy_getinfo(connection.session.easy, CURLINFO_FILETIME, &time);
    file = {size, time};
    return code;
}

// One attempt at a download: continuing a part that the same file left, or from the start. A download that
// the line cut keeps its part and the note of its file; one that failed otherwise leaves nothing. Whole, the
// part must have the size the server announced before it takes the local name.
CURLcode DownloadOnce(FtpConnection& connection, const std::string& url, const std::string& local,
                      uint64_t max_bytes) {
    uint64_t offset = 0;
    if (ReadPartialNote(local).size >= 0) {
        RemoteFile now;
        CURLcode code = AskRemoteFile(connection, url, now);
        if (code == CURLE_REMOTE_FILE_NOT_FOUND) DropPartial(local); // the file went: its part with it
        if (code != CURLE_OK) return code;
        offset = ResumableBytes(local, now);
        if (offset > 0)
            WriteLog(connection.session.ui, "Continuando a transferência de " +
                                                std::filesystem::path(local).filename().string() +
                                                " a partir do byte " + std::to_string(offset) + ".");
    }
    if (offset == 0) DropPartial(local);
    const std::string partial = PartialPath(local);
    FILE* out = std::fopen(partial.c_str(), offset > 0 ? "ab" : "wb");
    if (!out) return CURLE_WRITE_ERROR;

    Request request;
    request.url = url;
    Download download{out, max_bytes, offset};
    request.write = WriteToFile;
    request.write_data = &download;
    request.max_download = static_cast<curl_off_t>(max_bytes);
    request.resume_from = static_cast<curl_off_t>(offset);
    request.file_time = true;
    CURLcode code = PerformTransfer(connection, request);
    if (download.too_large) code = CURLE_FILESIZE_EXCEEDED;
    if (std::fclose(out) != 0 && code == CURLE_OK) code = CURLE_WRITE_ERROR;
    // The file as the server announced it at this attempt: the size of what remained, past the offset.
    curl_off_t remaining = -1;
    long time = -1;
    curl_easy_getinfo(connection.session.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &remaining);
    curl_easy_getinfo(connection.session.easy, CURLINFO_FILETIME, &time);
    const RemoteFile file{remaining < 0 ? -1 : static_cast<int64_t>(offset) + remaining, time};
    if (code == CURLE_OK && file.size >= 0 && download.written != static_cast<uint64_t>(file.size))
        code = CURLE_PARTIAL_FILE;
    std::error_code ec;
    if (code == CURLE_OK) {
        std::filesystem::rename(partial, local, ec);
        if (ec) code = CURLE_WRITE_ERROR;
        DropPartial(local);
        return code;
    }
    if (!(CutShort(code) && file.size >= 0 && download.written < static_cast<uint64_t>(file.size) &&
          WritePartialNote(local, file)))
        DropPartial(local);
    return code;
}

// One attempt at an upload; `resume`: continuing what an earlier attempt left on the server under the same
// name (libcurl asks its SIZE, then appends the rest with APPE).
CURLcode UploadOnce(FtpConnection& connection, const std::string& local, const std::string& url,
                    bool resume) {
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(local, ec);
    FILE* in = ec ? nullptr : std::fopen(local.c_str(), "rb");
    if (!in) return CURLE_READ_ERROR;
    Request request;
    request.url = url;
    request.read = ReadFromFile;
    request.read_data = in;
    request.upload_size = static_cast<curl_off_t>(size);
    if (resume) request.resume_from = -1;
    CURLcode code = PerformTransfer(connection, request);
    std::fclose(in);
    return code;
}

} // namespace

FtpSession* OpenFtpSession(UserInterface& ui, std::string_view agent, FtpTimeouts timeouts) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        Fail(nullptr, CURLE_FAILED_INIT, false);
        return nullptr;
    }
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    if (!easy || !multi) {
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        curl_global_cleanup();
        Fail(nullptr, CURLE_FAILED_INIT, false);
        return nullptr;
    }
    return new FtpSession{ui, std::string(agent), timeouts, multi, easy};
}

FtpConnection* ConnectFtp(FtpSession* session, std::string_view server, std::string_view user,
                          std::string_view password, const FtpTls& tls) {
    if (!session || session->connection || HasLineBreak(user) || HasLineBreak(password)) {
        Fail(session, CURLE_BAD_FUNCTION_ARGUMENT, false);
        return nullptr;
    }
    session->tls = tls;
    Request request;
    request.url = "ftp://" + std::string(TrimRight(server)) + "/";
    request.no_body = true;
    std::vector<std::string> replies;
    request.replies = &replies;
    CURLcode code = Perform(*session, nullptr, request, user, password);
    std::string trusted;
    if (TrustsOnFirstUse(tls)) code = TrustOnFirstUse(*session, request, user, password, code, trusted);
    if (code != CURLE_OK) {
        Fail(session, code);
        return nullptr;
    }
    session->connection =
        new FtpConnection{*session, request.url, request.url, std::string(user), std::string(password)};
    session->connection->trusted_fingerprint = trusted;
    // 234 is the one answer that accepts AUTH TLS; libcurl went on only after securing the connection.
    bool secured = tls.mode != FtpTlsMode::Off &&
                   std::any_of(replies.begin(), replies.end(),
                               [](const std::string& reply) { return reply.starts_with("234"); });
    session->connection->secured = secured;
    if (secured) {
        session->passive = true;
        WriteLog(session->ui, "Conexão protegida por TLS; usando modo passivo.");
    } else if (tls.mode == FtpTlsMode::Try) {
        WriteLog(session->ui, "O servidor não oferece TLS; a conexão segue sem criptografia.");
    }
    return session->connection;
}

bool FtpConnectionSecured(const FtpConnection* connection) { return connection && connection->secured; }

bool FtpLineFailure(uint32_t code) {
    return CutShort(static_cast<CURLcode>(code)) || code == CURLE_OPERATION_TIMEDOUT;
}

std::string FtpTrustedFingerprint(const FtpConnection* connection) {
    return connection ? connection->trusted_fingerprint : std::string();
}

void FtpSetPassive(FtpSession* session, bool passive) {
    if (session) session->passive = session->told_passive = passive;
}

bool FtpPassive(const FtpSession* session) { return session && session->passive; }

void FtpSetMaxRate(FtpSession* session, uint64_t bytes_per_second) {
    if (session) session->max_rate = bytes_per_second == 0 ? 0 : std::max<uint64_t>(bytes_per_second, 1024);
}

bool FtpClientHasTls() { return true; }

bool FtpChangeFolder(FtpConnection* connection, std::string_view folder) {
    if (!connection) return Fail(nullptr, CURLE_BAD_FUNCTION_ARGUMENT, false);
    Request request;
    request.url = connection->root_url + EscapeSegment(connection->session.easy, folder) + "/";
    request.no_body = true;
    CURLcode code = Perform(connection->session, connection, request);
    if (code != CURLE_OK) return Fail(SessionOf(connection), code);
    connection->folder_url = request.url;
    return true;
}

// libcurl closes a connection (sending QUIT) only when the handles that cache it go, so the session takes
// fresh handles for whatever follows.
bool CloseFtpConnection(FtpConnection* connection) {
    if (!connection) return Fail(nullptr, CURLE_BAD_FUNCTION_ARGUMENT, false);
    FtpSession& session = connection->session;
    RenewHandles(session);
    session.connection = nullptr;
    delete connection;
    return true;
}

bool CloseFtpSession(FtpSession* session) {
    if (!session) return Fail(nullptr, CURLE_BAD_FUNCTION_ARGUMENT, false);
    if (session->connection) CloseFtpConnection(session->connection);
    curl_easy_cleanup(session->easy);
    curl_multi_cleanup(session->multi);
    delete session;
    curl_global_cleanup();
    return true;
}

bool FtpListFiles(FtpConnection* connection, std::string_view pattern, std::vector<std::string>& names) {
    names.clear();
    if (!connection) return Fail(nullptr, CURLE_BAD_FUNCTION_ARGUMENT, false);
    Listing received{ListingFilter(pattern)};
    Request request;
    request.url = connection->folder_url;
    request.list_only = true;
    request.write = AppendToListing;
    request.write_data = &received;
    CURLcode code = PerformTransfer(*connection, request);
    if (received.filter.too_long()) code = static_cast<CURLcode>(kFtpListingTooLong);
    if (code == CURLE_OK && !received.line.empty() && !received.take_line())
        code = static_cast<CURLcode>(kFtpListingTooLong);
    if (code != CURLE_OK) return Fail(SessionOf(connection), code);
    names = received.filter.finish(connection->session.ui);
    return true;
}

namespace {

// Runs one transfer of `name` (`once(attempt)`), again after a short, growing pause when the line cut it
// short, up to kTransferRetries times; a transfer that went through logs its rate. Its last result.
template <typename Once>
CURLcode TransferWithRetries(FtpConnection& connection, std::string_view name, const std::string& local,
                             Once once) {
    const auto start = std::chrono::steady_clock::now();
    for (int attempt = 0;; ++attempt) {
        const CURLcode code = once(attempt);
        if (code == CURLE_OK) {
            std::error_code ec;
            LogTransferRate(connection.session.ui, name, std::filesystem::file_size(local, ec),
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        if (code == CURLE_OK || !CutShort(code) || attempt == kTransferRetries) return code;
        PauseBeforeRetry(connection.session, name, attempt);
    }
}

} // namespace

bool FtpGetFile(FtpConnection* connection, std::string_view remote, const std::string& local,
                uint64_t max_bytes) {
    if (!connection || remote.empty()) return Fail(SessionOf(connection), CURLE_BAD_FUNCTION_ARGUMENT, false);
    const std::string url = connection->folder_url + EscapeSegment(connection->session.easy, remote);
    const CURLcode code = TransferWithRetries(
        *connection, remote, local, [&](int) { return DownloadOnce(*connection, url, local, max_bytes); });
    return code == CURLE_OK || Fail(SessionOf(connection), code);
}

bool FtpUploadFile(FtpConnection* connection, const std::string& local, std::string_view temporary) {
    if (!connection || temporary.empty())
        return Fail(SessionOf(connection), CURLE_BAD_FUNCTION_ARGUMENT, false);
    const std::string url = connection->folder_url + EscapeSegment(connection->session.easy, temporary);
    const CURLcode code = TransferWithRetries(*connection, temporary, local, [&](int attempt) {
        return UploadOnce(*connection, local, url, attempt > 0);
    });
    if (code == CURLE_OK) return true;
    // The server still answers after these: take away what it may have kept of the file. After a lost
    // connection the remainder stays, under a name that no listing of the system matches, for the caller
    // that chose the name to remove on a later run.
    if (code == CURLE_UPLOAD_FAILED || code == CURLE_ABORTED_BY_CALLBACK || code == CURLE_PARTIAL_FILE) {
        FtpFailure failure = connection->session.request_failure; // the upload's, not the clean-up's
        SendCommands(*connection, {"DELE " + std::string(temporary)});
        connection->session.request_failure = failure;
    }
    return Fail(SessionOf(connection), code);
}

bool FtpRenameFile(FtpConnection* connection, std::string_view from, std::string_view to, bool replace) {
    if (!connection || from.empty() || to.empty())
        return Fail(SessionOf(connection), CURLE_BAD_FUNCTION_ARGUMENT, false);
    bool source_accepted = false;
    CURLcode code = RenameRemote(*connection, from, to, source_accepted);
    if (replace && code == CURLE_QUOTE_ERROR && source_accepted) {
        // Some servers refuse to rename over an existing file: delete it, then rename again.
        code = SendCommands(*connection, {"DELE " + std::string(to)});
        if (code == CURLE_OK) code = RenameRemote(*connection, from, to, source_accepted);
    }
    if (code != CURLE_OK) return Fail(SessionOf(connection), code);
    return true;
}

bool FtpDeleteFile(FtpConnection* connection, std::string_view remote) {
    if (!connection || remote.empty()) return Fail(SessionOf(connection), CURLE_BAD_FUNCTION_ARGUMENT, false);
    CURLcode code = SendCommands(*connection, {"DELE " + std::string(remote)});
    if (code != CURLE_OK) return Fail(SessionOf(connection), code);
    return true;
}

// The cause in words of a libcurl result code, with the system's error number where the code leaves it open.
std::string ftp_detail::ClientCause(const FtpFailure& failure) {
    switch (static_cast<CURLcode>(failure.code)) {
    case CURLE_COULDNT_RESOLVE_HOST: return "servidor desconhecido: o nome não foi encontrado";
    case CURLE_COULDNT_CONNECT:
        switch (failure.os_error) {
        case ECONNREFUSED: return "conexão recusada: nenhum servidor atende nesse endereço e porta";
        case ENETUNREACH:
        case EHOSTUNREACH: return "servidor inalcançável: não há caminho de rede até ele";
        case ETIMEDOUT: return "tempo esgotado: o servidor não respondeu à conexão";
        default: return "não foi possível conectar ao servidor";
        }
    case CURLE_OPERATION_TIMEDOUT:
        // libcurl reports the reply 421 (service not available, the server closes the connection) as a
        // time-out, which it is only when the server says so.
        if (failure.reply.starts_with("421") && failure.reply.find("imeout") == std::string::npos)
            return "o servidor recusou a conexão";
        return "tempo esgotado: o servidor parou de responder";
    case CURLE_LOGIN_DENIED: return "usuário ou senha recusados pelo servidor";
    case CURLE_WEIRD_SERVER_REPLY:
        if (failure.reply.starts_with("421")) return "o servidor recusou a conexão";
        return "resposta inesperada do servidor";
    case CURLE_REMOTE_ACCESS_DENIED:
        return "o servidor recusou o acesso (a pasta ou o arquivo não existe, ou falta permissão)";
    case CURLE_REMOTE_FILE_NOT_FOUND: return "o arquivo não existe no servidor";
    case CURLE_UPLOAD_FAILED: return "o servidor recusou o envio do arquivo";
    case CURLE_QUOTE_ERROR: return "o servidor recusou o comando";
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT: return "a conexão de dados com o servidor não pôde ser aberta";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING: return "a conexão com o servidor caiu";
    case CURLE_PARTIAL_FILE: return "a transferência terminou antes do fim do arquivo";
    case CURLE_FILESIZE_EXCEEDED: return "o arquivo passa do tamanho permitido";
    case CURLE_WRITE_ERROR: return "o arquivo local não pôde ser gravado";
    case CURLE_READ_ERROR: return "o arquivo local não pôde ser lido";
    case CURLE_USE_SSL_FAILED: return "o servidor não aceitou a conexão segura (TLS)";
    case CURLE_PEER_FAILED_VERIFICATION: return "o certificado do servidor não foi reconhecido";
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return "a chave do certificado do servidor não é a aceita antes";
    case CURLE_SSL_CACERT_BADFILE: return "os certificados da autoridade (CA) não puderam ser lidos";
    case CURLE_SSL_CONNECT_ERROR: return "a negociação da conexão segura (TLS) falhou";
    case CURLE_OUT_OF_MEMORY: return "memória insuficiente";
    case CURLE_BAD_FUNCTION_ARGUMENT: return "nome, usuário ou senha inválidos para o servidor";
    case CURLE_FAILED_INIT: return "o cliente FTP não pôde ser iniciado";
    default:
        return std::string("erro do cliente FTP: ") + curl_easy_strerror(static_cast<CURLcode>(failure.code));
    }
}

} // namespace orvan
