// The keyed record store: a table is one SQLite file holding records of one layout, with one index per key.
//
// A Table object owns one record buffer (every read fills it, every add or update writes it, plus the
// memos) and one read cursor. Every operation sets the error code; 0 is success. Reading in order is a keyset
// cursor: the cursor remembers the key values and row id of the last record it returned, and each next (or
// previous) looks up the first record after (before) that place. So a record that this program or another
// one adds, changes or deletes meanwhile is seen or not by where it lies now, nothing is read twice because
// of a change to the record just read (an update that moves it further along the key is not met again under
// its old place), and no lock is held between reads.
//
// Cursor states:
//   - none: no set yet; next and previous give 33;
//   - at start / at end of an order (physical or one key): next (previous) gives the first (last) record;
//   - at a place (key values and row id, or row id alone in physical order): next gives the first record
//     after it, previous the last record before it. Positioning a key at values is the place "just before
//     the first record with these values".
// The current record (the one update and erase act on) is the last one read, got or added.
//
// A forward walk reads records ahead of its cursor in batches and hands them out while nothing has changed
// in the file since they were read (this table's own changes and other connections' commits both count,
// ChangeWatch), so a long walk runs one statement per batch instead of one per record; any change makes
// the next read seek from the cursor's place again, so the rules above hold as they would without it.
//
// Files use write-ahead logging, so other programs read while this one writes and the other way round; a
// buffered stretch is one transaction, during which other writers wait. When the last connection closes
// the log is folded back into the file, so a closed table is one self-contained file.
#pragma once

#include "change_watch.h"
#include "layout.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace orvan::store {

// Error codes of the store.
enum ErrorCode : int {
    kOk = 0,
    kFileNotFound = 2,
    kAccessDenied = 5,
    kFileLocked = 32,
    kRecordNotAvailable = 33, // end of a read, or no current record
    kRecordNotFound = 35,     // a get found no record with the key values
    kInvalidDataFile = 36,
    kFileNotOpen = 37,
    kDuplicateKey = 40,
    kBadKey = 41, // a key number the layout does not have
    kKeysNeedRebuilding = 46,
    kLayoutMismatch = 47, // the file's record declaration is not the layout's
    kAlreadyOpen = 52,
    kInvalidKeyFile = 88, // not set by this store; opening treats it like 36 and 90
    kDriverError = 90,    // SQLite's own error; its code and message are kept
};

// The text of an error code ("Creates duplicate key").
std::string_view error_text(int code);

enum class AccessMode {
    ReadOnly,
    ReadWriteShared,    // read and write, others may read and write
    ReadWriteDenyWrite, // read and write, others may read only (a keyed table cannot refuse another
                        // program's writes and opens as ReadWriteShared; text files take a lock)
    // Read only, a file that came from outside (a received package): SQLite's defensive mode and an
    // untrusted schema, so nothing in the file can run as code, and the file must hold the layout's table
    // and its indexes and nothing else (no view, trigger, virtual or other table): 36 otherwise.
    ReadOnlyUntrusted,
};

// A table as the program knows it: the label it is registered under, its prefix, its file and layout.
struct TableDef {
    std::string_view label;  // "clientes"
    std::string_view prefix; // "CLI"
    std::string_view path;   // "dados/clientes.tps"
    const Layout& (*layout)();
};

class Table {
  public:
    explicit Table(const TableDef& def);
    Table(const Layout& layout, std::string prefix, std::string path, std::string label = {});
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Identity.
    const Layout& layout() const { return layout_; }
    const std::string& prefix() const { return prefix_; }
    const std::string& label() const { return label_; }
    const std::string& name() const { return path_; } // the file
    void set_name(std::string path) { path_ = std::move(path); }
    bool is_open() const { return db_ != nullptr; }

    // Files.
    int open(AccessMode mode = AccessMode::ReadWriteShared);
    int create(); // a new empty file (replacing one of that name); the table stays closed
    // The file gets the table, empty, unless it holds one already (another program made it meanwhile): a
    // missing file, or one without any table, which a creation cut short leaves and open() takes for a
    // missing file (2). The table stays closed.
    int create_missing();
    int close();  // ends buffered writing first
    int remove(); // deletes the file; the table must be closed
    static int remove_file(const std::string& path);
    int build_keys(); // rebuilds every index, on an open or a closed table
    // Converts the file to this table's layout and registered structure version (upgrade.h); the table must
    // be closed. A file that already has the layout is left as it is.
    int upgrade();
    // Checks the content of the open file as one from outside is checked before a record of it is
    // believed: SQLite's integrity check passes, and every column holds what its field can: an integer
    // within the field's range, a finite number that a packed decimal's digits hold, a text no longer than
    // the field (a memo: 64000 characters). 36 when not; the driver's error when the check cannot run.
    int verify();
    // Options: "Recover=n" waits up to n seconds for a lock to clear on the following opens and operations.
    int send(std::string_view option);

    // The record buffer and memos.
    uint8_t* buffer() { return record_.data(); }
    const uint8_t* buffer() const { return record_.data(); }
    template <typename R> R& rec() {
        check_record<R>();
        return *reinterpret_cast<R*>(record_.data());
    }
    template <typename R> const R& rec() const {
        check_record<R>();
        return *reinterpret_cast<const R*>(record_.data());
    }
    std::string& memo(std::size_t index) { return memos_.at(index); }
    const std::string& memo(std::size_t index) const { return memos_.at(index); }
    void clear();                              // blanks in texts, zeros elsewhere, empty memos
    void copy_record_from(const Table& other); // the record and memos of a table of the same layout

    // Reading.
    int set_physical();         // before the first record in physical order
    int set_key(int key);       // before the first record not below the buffer's values of the key
    int set_key_first(int key); // before the first record in key order
    int set_key_last(int key);  // after the last record in key order (read on with previous)
    int next();
    int previous();
    int get(int key); // the first record whose key values equal the buffer's
    // The current record's place in the file, 0 without one; reget reads the record at a place again (35
    // when none is there now) and makes it the current record, leaving the cursor where it is.
    int64_t position() const { return current_rowid_; }
    int reget(int64_t position);

    // Writing.
    int add();
    int update();         // the current record
    int erase();          // the current record
    int begin_buffered(); // collects writes until flush (one transaction)
    int flush();
    int64_t count(); // number of records (-1 on error)

    // The last operation's result.
    int error_code() const { return error_; }
    std::string error_text() const; // the driver's message for 90
    int driver_code() const { return driver_code_; }
    const std::string& driver_message() const { return driver_message_; }

  private:
    struct Statements;
    struct ReadAhead;
    enum class Order { None, Physical, Key };
    enum class Edge { Start, End, Place };

    template <typename R> void check_record() const;
    [[noreturn]] static void wrong_record(std::string_view layout);

    int fail(int code);
    int fail_driver(int sqlite_code);
    int fail_driver_of(int sqlite_code, sqlite3* db);
    int ok() { return fail(kOk); }
    int check_schema();
    int make_table();
    sqlite3_stmt* prepare(std::string_view sql);
    void finalize_all();
    int bind_record(sqlite3_stmt* stmt, int first);
    void bind_column(sqlite3_stmt* stmt, int param, std::size_t column);
    bool column_changed(std::size_t column) const;
    void remember_read();
    sqlite3_stmt* partial_update(const std::vector<std::size_t>& columns);
    void read_row(sqlite3_stmt* stmt, uint8_t* record, std::vector<std::string>& memos);
    int bind_key(sqlite3_stmt* stmt, int key, const uint8_t* record, int first);
    int step_row(sqlite3_stmt* stmt);
    int set_key_cursor(int key, Edge edge);
    int prepare_key(int key);
    int read_ahead();
    int add_ahead(sqlite3_stmt* stmt, int limit_param, bool& short_of_batch);
    int hand_out_ahead();
    void keep_read_ahead_after_change(int64_t rowid, bool erased);
    int read_key_backward(int key);
    int read_physical_backward();
    int write_error(int sqlite_code);
    bool valid_key(int key);
    bool writable();

    const Layout& layout_;
    std::string prefix_;
    std::string path_;
    std::string label_;
    std::vector<uint8_t> record_;
    std::vector<std::string> memos_;
    std::deque<std::string> converted_; // UTF-8 texts bound to the statement being run

    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> stmts_;
    AccessMode mode_ = AccessMode::ReadWriteShared;
    bool buffered_ = false;
    int busy_timeout_ms_ = 2000;
    ChangeWatch watch_;
    std::unique_ptr<ReadAhead> ahead_; // records a forward walk has read ahead

    // Cursor and current record.
    Order order_ = Order::None;
    int cursor_key_ = -1;
    Edge edge_ = Edge::Start;
    std::vector<uint8_t> place_; // key values of the place, as a record image
    int64_t place_rowid_ = 0;
    int64_t current_rowid_ = 0; // 0: none
    // The current record as it is in the file, when it was read, added or updated: update() writes what
    // differs from it.
    std::vector<uint8_t> read_record_;
    std::vector<std::string> read_memos_;
    int64_t read_rowid_ = 0;

    int error_ = kOk;
    int driver_code_ = 0;
    std::string driver_message_;
};

template <typename R> void Table::check_record() const {
    if (&R::layout() != &layout_) wrong_record(R::layout().name);
}

} // namespace orvan::store
