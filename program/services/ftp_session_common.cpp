// The parts of the FTP session that do not depend on the client library: failed calls and their causes
// in words, the wildcard match, the screening and bounds of listings, uploads under a temporary name and
// the progress of a transfer.
#include "services/ftp_session_common.h"

#include "common/log.h"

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

std::string FtpFailureReason(const FtpFailure& failure) {
    if (failure.code == 0) return {};
    std::string reason = ClientCause(failure);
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
