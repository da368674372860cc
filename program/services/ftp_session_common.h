// What the FTP sessions of both platforms share (the libcurl one on Linux, the WinINet one on Windows):
// the bookkeeping of failed calls, the screening and bounds of a listing, the progress shown during a
// transfer. Only ftp_session_curl.cpp, ftp_session_wininet.cpp and ftp_session_common.cpp include it.
#pragma once

#include "services/ftp_session.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::ftp_detail {

// Failed calls: each session keeps its own last one, and the calling thread keeps its last one whatever
// the session, for a call that had no session to keep it (a null handle, a session that could not be
// opened), as the platform keeps its last error per thread.

struct FailureRecord {
    uint32_t last_error = 0; // the error number of the session's last failed call (FtpLastError)
    FtpFailure failure{};    // what is known of it (FtpLastFailure)
};

// Records `failure` as the last failed call of `session` (null: of no session) and of the calling thread.
// Returns false, the result of every failed call.
bool RecordFailure(FailureRecord* session, const FtpFailure& failure);

// The record of a session, or of a connection's session; defined by each platform's session.
FailureRecord* RecordOf(const FtpSession* session);
FailureRecord* RecordOf(const FtpConnection* connection);

// The cause in words of a failure of the platform's client, without the server's reply; defined by each
// platform's session.
std::string ClientCause(const FtpFailure& failure);

// The longest server reply line kept: a server's words about a failure, not a document.
inline constexpr size_t kMaxReplyChars = 200;

// A name that is safe to use as a local file name, in a command and in a box's text: no separator of any
// platform, no "..", no control character, and no "|", which stands for a line break in a box's text (and
// is no character of a file name on Windows).
bool IsPlainFileName(std::string_view name);

// A line break in a text that goes into a command would end the command early and send the rest as a
// command of its own.
bool HasLineBreak(std::string_view text);

// The names of one listing as they arrive, one at a time: kept when they match the pattern and are plain
// file names, set aside for the notice when they match but are not, and counted against the listing's
// bounds (kFtpMaxListingBytes, kFtpMaxListingNames; a name counts with its line end).
class ListingFilter {
  public:
    explicit ListingFilter(std::string_view pattern) : pattern_(pattern) {}

    // Takes the next name of the listing; false once the listing passed one of its bounds (the name is
    // then not taken, and the listing must stop).
    bool add(std::string_view name);

    // Whether the listing passed one of its bounds.
    bool too_long() const { return too_long_; }

    // Hands over the names kept and shows the notice of the names left out, if any.
    std::vector<std::string> finish(UserInterface& ui);

  private:
    std::string_view pattern_;
    std::vector<std::string> names_; // kept, in the server's order
    std::string refused_;            // "|" and each name left out, made printable
    uint64_t bytes_ = 0;             // the listing's bytes so far, line ends included
    uint64_t count_ = 0;             // the listing's names so far
    bool too_long_ = false;
};

// The fingerprint of the public key of a certificate given as PEM text (its first certificate): the
// SHA-256 of its DER SubjectPublicKeyInfo, 64 lower-case hex digits; empty when the text holds no
// certificate that can be read. The key rather than the whole certificate: a server that renews its
// certificate on the same key stays trusted.
std::string PublicKeyFingerprint(std::string_view pem);

// The fingerprint as the "sha256//<base64>" pin that a TLS client checks the server's key against; empty
// for a fingerprint that is not 64 hex digits.
std::string PublicKeyPin(std::string_view fingerprint);

// Transfers cut short.
//
// A transfer that the line cut (the connection dropped or reset, the server's transfer ended early) is
// made again within the call, after a short pause that grows, up to kTransferRetries times; each attempt
// continues where the last one ended. A server that stops answering is not asked again: its stall time
// has been spent already.
inline constexpr int kTransferRetries = 3;
// The pause before retry `attempt` (0 for the first).
std::chrono::milliseconds RetryPause(int attempt);

// A download cut short keeps what arrived in "<local>.part" beside a note, "<local>.part.origem", of the
// server's file it is part of: its size and modification time as the server gave them. A later attempt, in
// the same run or the next, continues from the part's size when the file on the server is still that one
// (same size and time); a file that changed meanwhile starts over.
struct RemoteFile {
    int64_t size = -1; // bytes; -1 unknown
    int64_t time = -1; // modification time, seconds since 1970; -1 unknown
    bool operator==(const RemoteFile&) const = default;
};

std::string PartialPath(const std::string& local);
// The note of the part of `local`; a size of -1 when there is none, or it cannot be read.
RemoteFile ReadPartialNote(const std::string& local);
// Notes which file the part of `local` belongs to. False when the note could not be written.
bool WritePartialNote(const std::string& local, const RemoteFile& file);
// Removes the part of `local` and its note.
void DropPartial(const std::string& local);
// The bytes of the part of `local` that a download of `now` may continue from: the part's size when its note
// names the same file and the part is not larger; 0 otherwise.
uint64_t ResumableBytes(const std::string& local, const RemoteFile& now);

// A large transfer (a megabyte and more) leaves its size, time and rate in the log, for whoever looks into
// a slow line: "Transferência de NOME: 3.145.728 bytes em 12,4 s (247,7 KB/s).".
void LogTransferRate(UserInterface& ui, std::string_view name, uint64_t bytes, double seconds);

// Shows a transfer's progress and lets the windows repaint, about twenty times a second.
class ProgressPump {
  public:
    explicit ProgressPump(UserInterface& ui) : ui_(ui) {}
    // `done` of `total` bytes (total 0: not known).
    void moved(uint64_t done, uint64_t total);
    // Nothing moved yet: only the repaint.
    void idle();

  private:
    bool due(); // whether a twentieth of a second passed since the last showing
    UserInterface& ui_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

} // namespace orvan::ftp_detail
