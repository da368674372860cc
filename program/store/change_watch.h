// Whether a table file may have changed since a reader took a mark: written through the reader's own
// connection (sqlite3_total_changes, uncommitted changes included), or committed by any other connection,
// in this program or in another one (PRAGMA data_version, which changes with every commit of another
// connection and never with this connection's own).
//
// Asking PRAGMA data_version opens and ends a read transaction: file locks and a file size, system calls
// on every question. A file in write-ahead-log mode has its log's index header in shared memory, which
// every commit rewrites and which SQLite itself compares to see whether a read must start afresh: while
// that header is the one seen when the mark was taken, no connection has committed since, and the answer
// needs no system call. Any other header (a commit, or a torn read while one is written) falls back to
// PRAGMA data_version, so the answers are those of PRAGMA data_version alone.
#pragma once

#include <array>
#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace orvan::store {

class ChangeWatch {
  public:
    // The first copy of the log index header: 48 bytes at the start of the shared memory.
    using LogHeader = std::array<uint32_t, 12>;

    struct Mark {
        int64_t own = -1;          // this connection's changes when the mark was taken
        uint64_t data_version = 0; // the file's data version then
        bool has_header = false;   // the log index header then (files in write-ahead-log mode)
        LogHeader header{};
    };

    ChangeWatch() = default;
    ~ChangeWatch() { detach(); }
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // Watches the connection's main file, until detach() (before the connection closes).
    void attach(sqlite3* db);
    void detach();

    // Taken before a read: the changes after it are those unchanged() looks for.
    Mark mark();
    bool unchanged(const Mark& mark);
    // This connection has just made a change that the reader already accounts for: the mark moves past it.
    // A commit of another connection meanwhile still counts as a change.
    void absorb_own_change(Mark& mark);

  private:
    uint64_t data_version();
    void find_log_index();
    bool read_header(LogHeader& header) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* data_version_ = nullptr; // PRAGMA data_version
    // Without an answer every question must see a change: data_version() then gives a value this watch
    // never gave before, above any real data version. Marks are only compared on the watch that took
    // them, and the count is never reset (not on attach or detach), so it never meets an earlier mark.
    uint64_t unanswered_ = uint64_t{1} << 63;
    const volatile uint32_t* log_index_ = nullptr; // the shared log index, once the file is known in WAL mode
    bool looked_for_index_ = false;
};

} // namespace orvan::store
