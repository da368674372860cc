// The change watch of a table's connection: its own change count and the file's data version.
#include "change_watch.h"

#include <sqlite3.h>

namespace orvan::store {

void ChangeWatch::attach(sqlite3* db) {
    detach();
    db_ = db;
    sqlite3_prepare_v3(db, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &data_version_, nullptr);
}

void ChangeWatch::detach() {
    sqlite3_finalize(data_version_);
    data_version_ = nullptr;
    db_ = nullptr;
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

ChangeWatch::Mark ChangeWatch::mark() {
    if (db_ == nullptr) return {};
    return {sqlite3_total_changes64(db_), data_version()};
}

bool ChangeWatch::unchanged(const Mark& mark) {
    return db_ != nullptr && sqlite3_total_changes64(db_) == mark.own && data_version() == mark.data_version;
}

void ChangeWatch::absorb_own_change(Mark& mark) {
    if (db_ == nullptr || data_version() != mark.data_version) return;
    mark.own = sqlite3_total_changes64(db_);
}

} // namespace orvan::store
