// The change watch of a table's connection: its own change count and the file's data version, with the log
// index header in shared memory as the answer without system calls while no connection has committed.
#include "change_watch.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace orvan::store {

namespace {

constexpr int kLogIndexRegion = 32768; // the size SQLite maps the log index in

} // namespace

void ChangeWatch::attach(sqlite3* db) {
    detach();
    db_ = db;
    sqlite3_prepare_v3(db, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &data_version_, nullptr);
}

void ChangeWatch::detach() {
    sqlite3_finalize(data_version_);
    data_version_ = nullptr;
    db_ = nullptr;
    log_index_ = nullptr;
    looked_for_index_ = false;
}

uint64_t ChangeWatch::data_version() {
    if (data_version_ == nullptr || sqlite3_step(data_version_) != SQLITE_ROW) {
        sqlite3_reset(data_version_);
        return ++unanswered_;
    }
    uint64_t version = static_cast<uint64_t>(sqlite3_column_int64(data_version_, 0));
    sqlite3_reset(data_version_);
    return version;
}

// Once, after a read has opened the file: in write-ahead-log mode, where its connection keeps the log index
// mapped until it closes. Another connection cannot take the file out of that mode while this one is open.
void ChangeWatch::find_log_index() {
    looked_for_index_ = true;
    sqlite3_stmt* stmt = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db_, "PRAGMA main.journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* mode = sqlite3_column_text(stmt, 0);
        wal = mode != nullptr && std::strcmp(reinterpret_cast<const char*>(mode), "wal") == 0;
    }
    sqlite3_finalize(stmt);
    if (!wal) return;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
        file->pMethods == nullptr || file->pMethods->iVersion < 2 || file->pMethods->xShmMap == nullptr)
        return;
    void volatile* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, kLogIndexRegion, 0, &region) != SQLITE_OK) return;
    log_index_ = static_cast<const volatile uint32_t*>(region);
}

bool ChangeWatch::read_header(LogHeader& header) const {
    if (log_index_ == nullptr) return false;
    for (std::size_t i = 0; i < header.size(); ++i) header[i] = log_index_[i];
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

ChangeWatch::Mark ChangeWatch::mark() {
    if (db_ == nullptr) return {};
    Mark mark;
    mark.own = sqlite3_total_changes64(db_);
    // The header before the version: a commit between the two shows as a changed header later.
    mark.has_header = read_header(mark.header);
    mark.data_version = data_version();
    if (!looked_for_index_) find_log_index();
    return mark;
}

bool ChangeWatch::unchanged(const Mark& mark) {
    if (db_ == nullptr || sqlite3_total_changes64(db_) != mark.own) return false;
    LogHeader now;
    if (mark.has_header && read_header(now) && now == mark.header) return true;
    return data_version() == mark.data_version;
}

void ChangeWatch::absorb_own_change(Mark& mark) {
    if (db_ == nullptr) return;
    LogHeader now;
    bool has_header = read_header(now); // before the version, as in mark()
    if (data_version() != mark.data_version) return;
    mark.own = sqlite3_total_changes64(db_);
    mark.has_header = has_header;
    mark.header = now;
}

} // namespace orvan::store
