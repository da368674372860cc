// The keyed record store over SQLite: files, the record buffer, keyset cursors (with their read-ahead) and
// writes.
#include "table.h"

#include "cp1252.h"
#include "schema.h"
#include "upgrade.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <strings.h>

namespace orvan::store {

std::string_view error_text(int code) {
    switch (code) {
    case kOk: return "No error";
    case kFileNotFound: return "File not found";
    case kAccessDenied: return "Access denied";
    case kFileLocked: return "File is locked";
    case kRecordNotAvailable: return "Record not available";
    case kRecordNotFound: return "Record not found";
    case kInvalidDataFile: return "Invalid data file";
    case kFileNotOpen: return "File not open";
    case kDuplicateKey: return "Creates duplicate key";
    case kBadKey: return "Invalid key";
    case kKeysNeedRebuilding: return "Keys need rebuilding";
    case kLayoutMismatch: return "Invalid record declaration";
    case kAlreadyOpen: return "File already open";
    case kInvalidKeyFile: return "Invalid key file";
    case kDriverError: return "Driver error";
    default: return "Unknown error";
    }
}

namespace {

constexpr int64_t kBeforeAll = std::numeric_limits<int64_t>::min();
constexpr int64_t kAfterAll = std::numeric_limits<int64_t>::max();

// A forward walk reads ahead at most this many records with one statement, and stops reading ahead once
// the memos it holds pass this many bytes.
constexpr std::size_t kReadAheadRecords = 128;
constexpr std::size_t kReadAheadMemoBytes = std::size_t{1} << 20;

bool is_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string column_text(sqlite3_stmt* stmt, int col) {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    std::string_view utf8(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
    return is_ascii(utf8) ? std::string(utf8) : utf8_to_cp1252(utf8);
}

// True for the text of "CREATE VIRTUAL TABLE ...", in any case and spacing.
bool starts_with_virtual(std::string_view sql) {
    std::string words;
    for (char c : sql.substr(0, 64))
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') words += static_cast<char>(std::toupper(c));
    return words.starts_with("CREATEVIRTUAL");
}

double decimal_scale(int places) {
    double scale = 1;
    for (int i = 0; i < places; ++i) scale *= 10;
    return scale;
}

// A statement that is reset (and its bindings cleared) when the scope ends.
struct Use {
    sqlite3_stmt* stmt;
    ~Use() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

} // namespace

// Prepared statements of an open table; key statements are prepared on first use.
struct Table::Statements {
    std::vector<schema::Column> columns;
    std::string select; // "SELECT rowid, columns FROM table"
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* erase = nullptr;
    sqlite3_stmt* count = nullptr;
    sqlite3_stmt* physical_next = nullptr; // the next records: ?1 row id, ?2 how many
    sqlite3_stmt* physical_previous = nullptr;
    sqlite3_stmt* at_rowid = nullptr; // the record at ?1
    // UPDATEs of some columns only (by their indexes in `columns`), made as updates need them.
    std::map<std::vector<std::size_t>, sqlite3_stmt*> partial_updates;
    struct Key {
        sqlite3_stmt* get = nullptr;
        sqlite3_stmt* equal_next = nullptr;     // same values, later row id (read ahead: LIMIT after it)
        sqlite3_stmt* equal_previous = nullptr; // same values, earlier row id
        sqlite3_stmt* after = nullptr;          // first with greater values (read ahead)
        sqlite3_stmt* before = nullptr;         // last with smaller values
        sqlite3_stmt* first = nullptr;          // (read ahead)
        sqlite3_stmt* last = nullptr;
    };
    std::vector<Key> keys;
    std::vector<sqlite3_stmt*> all;
};

// The records a forward walk has read ahead of its cursor: handed out by next() while the file is unchanged
// since they were read (ChangeWatch), the walk is not moved, and this table has changed nothing but the
// record last handed out, in a way that leaves the walk's order as it was. Any other change drops them and
// the next read seeks from the cursor's place, as a walk without read-ahead does. A walk asks for one
// record at first and for twice as many each time it has used a batch up, so a short walk reads hardly
// more than it uses and a long one runs one statement per kReadAheadRecords records.
struct Table::ReadAhead {
    struct Row {
        int64_t rowid = 0;
        std::vector<uint8_t> record;
        std::vector<std::string> memos;
    };
    std::vector<Row> rows;      // rows[0, filled) read by the last fill; storage is kept between fills
    std::size_t filled = 0;     // records the last fill read
    std::size_t next = 0;       // the next one to hand out
    std::size_t batch = 1;      // records the next fill asks for
    std::size_t memo_bytes = 0; // held in the memos of this fill
    bool complete = false;      // the fill met the end of the order
    ChangeWatch::Mark mark;     // the file as the records were read

    void drop() {
        filled = next = 0;
        batch = 1;
        complete = false;
    }
};

Table::Table(const TableDef& def)
    : Table(def.layout(), std::string(def.prefix), std::string(def.path), std::string(def.label)) {}

Table::Table(const Layout& layout, std::string prefix, std::string path, std::string label)
    : layout_(layout), prefix_(std::move(prefix)), path_(std::move(path)), label_(std::move(label)),
      record_(layout.record_size), memos_(layout.memos.size()), ahead_(std::make_unique<ReadAhead>()),
      place_(layout.record_size), read_record_(layout.record_size), read_memos_(layout.memos.size()) {
    clear();
}

Table::~Table() { close(); }

void Table::wrong_record(std::string_view layout) {
    std::fprintf(stderr, "table store: record %.*s used on a table of another layout\n",
                 static_cast<int>(layout.size()), layout.data());
    std::abort();
}

int Table::fail(int code) {
    error_ = code;
    if (code != kDriverError) {
        driver_code_ = 0;
        driver_message_.clear();
    }
    return code;
}

int Table::fail_driver_of(int sqlite_code, sqlite3* db) {
    driver_code_ = sqlite_code;
    driver_message_ = db ? sqlite3_errmsg(db) : sqlite3_errstr(sqlite_code);
    error_ = kDriverError;
    return error_;
}

int Table::fail_driver(int sqlite_code) { return fail_driver_of(sqlite_code, db_); }

// Errors of statements that write (extended codes). Only a unique index refuses a duplicate key; the other
// constraint a column has, NOT NULL, is met only by a REAL holding NaN, which SQLite cannot store, and is
// the driver's error with its own message.
int Table::write_error(int rc) {
    switch (rc & 0xFF) {
    case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) return fail(kDuplicateKey);
        return fail_driver(rc);
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return fail(kFileLocked);
    case SQLITE_READONLY: return fail(kAccessDenied);
    default: return fail_driver(rc);
    }
}

sqlite3_stmt* Table::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &stmt, nullptr);
    if (rc != SQLITE_OK) {
        fail_driver(rc);
        return nullptr;
    }
    stmts_->all.push_back(stmt);
    return stmt;
}

void Table::finalize_all() {
    if (!stmts_) return;
    for (sqlite3_stmt* stmt : stmts_->all) sqlite3_finalize(stmt);
    stmts_.reset();
}

// ---- Files -------------------------------------------------------------------------------------------

int Table::open(AccessMode mode) {
    if (db_) return fail(kAlreadyOpen);
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return fail(kFileNotFound);
    const bool untrusted = mode == AccessMode::ReadOnlyUntrusted;
    int flags = (mode == AccessMode::ReadOnly || untrusted ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                SQLITE_OPEN_NOMUTEX;
    std::string target = path_;
    if (untrusted) {
        // Nobody writes a received file meanwhile: opened immutable, SQLite takes no lock and makes no
        // -wal or -shm file beside it.
        flags |= SQLITE_OPEN_URI;
        target = "file:";
        for (char c : path_) {
            if (c == '%' || c == '?' || c == '#') {
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
                target += escaped;
            } else {
                target += c;
            }
        }
        target += "?immutable=1";
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(target.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK && untrusted) {
        // Before the schema is first read: no function of the file's schema runs with side effects, and
        // nothing may change the file's internals; damaged cells are noticed as they are read.
        if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK ||
            sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK)
            rc = SQLITE_ERROR;
        else rc = sqlite3_exec(db, "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        fail_driver_of(rc, db);
        sqlite3_close(db);
        return error_;
    }
    db_ = db;
    mode_ = mode;
    sqlite3_busy_timeout(db_, busy_timeout_ms_);
    // Each commit reaches the log at once and the file at the next checkpoint; a crash keeps the file sound.
    sqlite3_exec(db_, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    stmts_ = std::make_unique<Statements>();
    if (check_schema() != kOk) {
        int code = error_;
        int driver_code = driver_code_;
        std::string driver_message = driver_message_;
        close();
        error_ = code;
        driver_code_ = driver_code;
        driver_message_ = driver_message;
        return code;
    }
    order_ = Order::None;
    current_rowid_ = read_rowid_ = 0;
    return ok();
}

// Checks that the file holds this layout's table, columns, version and indexes, then prepares the
// statements every table needs.
int Table::check_schema() {
    struct Master {
        std::string type, name, sql;
    };
    std::vector<Master> master;
    {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db_, "SELECT type, name, sql FROM sqlite_master", -1, &stmt, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                auto text = [&](int col) {
                    const unsigned char* t = sqlite3_column_text(stmt, col);
                    return std::string(t ? reinterpret_cast<const char*>(t) : "");
                };
                master.push_back({text(0), text(1), text(2)});
            }
        sqlite3_finalize(stmt);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return fail(kFileLocked);
        if (rc != SQLITE_DONE) return fail_driver(rc);
    }
    // A local file without any table is what a creation cut short leaves (make_table): no table file yet.
    // A file from outside without its table is refused like any other.
    if (master.empty() && mode_ != AccessMode::ReadOnlyUntrusted) return fail(kFileNotFound);
    bool found = false;
    for (const Master& m : master)
        if (m.type == "table" && same_name(m.name, prefix_)) {
            found = true;
            prefix_ = m.name; // the name as stored
        }
    if (!found) return fail(kLayoutMismatch);
    if (mode_ == AccessMode::ReadOnlyUntrusted) {
        // A file from outside holds exactly the layout's table and its indexes.
        const std::vector<schema::Index> expected = schema::indexes(layout_, prefix_);
        for (const Master& m : master) {
            bool ours =
                m.type == "table"
                    ? m.name == prefix_ && !starts_with_virtual(m.sql)
                    : m.type == "index" &&
                          std::any_of(expected.begin(), expected.end(), [&](const schema::Index& index) {
                              return index.name == m.name && index.sql == m.sql;
                          });
            if (!ours) return fail(kInvalidDataFile);
        }
    }

    stmts_->columns = schema::columns(layout_);
    const auto& columns = stmts_->columns;
    {
        std::string sql = "PRAGMA table_info(" + schema::quote(prefix_) + ")";
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
        std::size_t n = 0;
        bool match = true;
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                const char* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
                const char* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
                if (n >= columns.size() || !same_name(name ? name : "", columns[n].name) ||
                    !same_name(type ? type : "", columns[n].type))
                    match = false;
                ++n;
            }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) return fail_driver(rc);
        if (!match || n != columns.size()) return fail(kLayoutMismatch);
    }
    {
        const Registration* reg = UpgradeRegistry::instance().find(label_);
        sqlite3_stmt* stmt = nullptr;
        int version = 0;
        if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            version = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        if (reg && version < reg->version) return fail(kLayoutMismatch);
    }
    for (const schema::Index& index : schema::indexes(layout_, prefix_)) {
        bool present = false;
        for (const Master& m : master)
            if (m.type == "index" && m.name == index.name && m.sql == index.sql) present = true;
        if (!present) return fail(kKeysNeedRebuilding);
    }

    std::string list = "rowid";
    std::string names;
    std::string params;
    std::string sets;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::string q = schema::quote(columns[i].name);
        list += ", " + q;
        names += (i ? ", " : "") + q;
        params += i ? ", ?" : "?";
        sets += (i ? ", " : "") + q + " = ?";
    }
    std::string table = schema::quote(prefix_);
    stmts_->select = "SELECT " + list + " FROM " + table;
    auto& s = *stmts_;
    s.insert = prepare("INSERT INTO " + table + " (" + names + ") VALUES (" + params + ")");
    s.update = prepare("UPDATE " + table + " SET " + sets + " WHERE rowid = ?");
    s.erase = prepare("DELETE FROM " + table + " WHERE rowid = ?");
    s.count = prepare("SELECT count(*) FROM " + table);
    s.physical_next = prepare(s.select + " WHERE rowid > ?1 ORDER BY rowid LIMIT ?2");
    s.physical_previous = prepare(s.select + " WHERE rowid < ? ORDER BY rowid DESC LIMIT 1");
    s.at_rowid = prepare(s.select + " WHERE rowid = ?1");
    if (!s.insert || !s.update || !s.erase || !s.count || !s.physical_next || !s.physical_previous ||
        !s.at_rowid)
        return error_;
    s.keys.resize(layout_.keys.size());
    watch_.attach(db_);
    return ok();
}

int Table::verify() {
    if (!db_) return fail(kFileNotOpen);
    // The first row of a query on its own as text ("" when there is none); false when it cannot run.
    auto first_text = [&](const std::string& sql, std::string& text) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
        const unsigned char* value = rc == SQLITE_ROW ? sqlite3_column_text(stmt, 0) : nullptr;
        text = value ? reinterpret_cast<const char*>(value) : "";
        sqlite3_finalize(stmt);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) return true;
        fail_driver(rc);
        return false;
    };
    std::string integrity;
    if (!first_text("PRAGMA integrity_check(1)", integrity)) return error_;
    if (integrity != "ok") return fail(kInvalidDataFile);
    std::string condition;
    for (const schema::Column& column : schema::columns(layout_))
        condition += (condition.empty() ? "" : " OR ") + schema::misfit_condition(layout_, column);
    std::string misfit;
    if (!first_text("SELECT 1 FROM " + schema::quote(prefix_) + " WHERE " + condition + " LIMIT 1", misfit))
        return error_;
    return misfit.empty() ? ok() : fail(kInvalidDataFile);
}

int Table::close() {
    if (!db_) return ok();
    int result = kOk;
    if (buffered_) {
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            result = write_error(sqlite3_extended_errcode(db_));
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        buffered_ = false;
    }
    finalize_all();
    watch_.detach();
    sqlite3_close(db_);
    db_ = nullptr;
    order_ = Order::None;
    ahead_->drop();
    current_rowid_ = read_rowid_ = 0;
    return result == kOk ? ok() : result;
}

int Table::remove_file(const std::string& path) {
    for (const char* suffix : {"-journal", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    if (std::remove(path.c_str()) == 0) return kOk;
    return errno == ENOENT ? kFileNotFound : kAccessDenied;
}

int Table::remove() {
    if (db_) return fail(kAlreadyOpen);
    return fail(remove_file(path_));
}

int Table::create() {
    if (db_) return fail(kAlreadyOpen);
    if (remove_file(path_) == kAccessDenied) return fail(kAccessDenied);
    if (make_table() != kOk) remove_file(path_);
    return error_;
}

int Table::create_missing() {
    if (db_) return fail(kAlreadyOpen);
    return make_table();
}

// Gives the file this layout's table, empty, unless it holds a table already. The table, its indexes and
// its structure version are written in one transaction, which holds the file for writing from its start: a
// creation cut short (the program killed, the disk full) leaves a file without any table, which open()
// takes for a missing one, never a table without its indexes or version; and of two programs creating the
// same table at once, the second finds the first one's table and leaves it, with whatever was written in
// it meanwhile.
int Table::make_table() {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    struct Closer {
        sqlite3*& db;
        ~Closer() { sqlite3_close(db); }
    } closer{db};
    if (rc != SQLITE_OK) return fail_driver_of(rc, db);
    sqlite3_busy_timeout(db, busy_timeout_ms_);
    // Write-ahead logging lets other programs read while this one writes and the other way round; the
    // log is folded back into the file when the last connection closes.
    rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        int code = sqlite3_extended_errcode(db);
        return (code & 0xFF) == SQLITE_BUSY ? fail(kFileLocked) : fail_driver_of(code, db);
    }
    int64_t objects = -1;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        objects = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    if (objects != 0) { // made meanwhile, or the count failed
        int code = objects < 0 ? sqlite3_extended_errcode(db) : SQLITE_OK;
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return objects < 0 ? fail_driver_of(code, db) : ok();
    }
    const Registration* reg = UpgradeRegistry::instance().find(label_);
    std::string sql = schema::create_table_sql(layout_, prefix_) + "; ";
    for (const schema::Index& index : schema::indexes(layout_, prefix_)) sql += index.sql + "; ";
    sql += "PRAGMA user_version = " + std::to_string(reg ? reg->version : 0) + "; COMMIT;";
    rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        int code = sqlite3_extended_errcode(db);
        fail_driver_of(code, db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return error_;
    }
    return ok();
}

int Table::build_keys() {
    sqlite3* db = db_;
    if (!db) {
        std::error_code ec;
        if (!std::filesystem::exists(path_, ec)) return fail(kFileNotFound);
        int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            fail_driver_of(rc, db);
            sqlite3_close(db);
            return error_;
        }
        sqlite3_busy_timeout(db, busy_timeout_ms_);
    }
    std::string sql = buffered_ ? "" : "BEGIN IMMEDIATE; ";
    for (const schema::Index& index : schema::indexes(layout_, prefix_))
        sql += "DROP INDEX IF EXISTS " + schema::quote(index.name) + "; " + index.sql + "; ";
    if (!buffered_) sql += "COMMIT;";
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    int result = kOk;
    if (rc != SQLITE_OK) {
        int code = sqlite3_extended_errcode(db);
        result = (code & 0xFF) == SQLITE_CONSTRAINT ? fail(kDuplicateKey)
                 : (code & 0xFF) == SQLITE_BUSY     ? fail(kFileLocked)
                                                    : fail_driver_of(code, db);
        if (!buffered_) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (db != db_) sqlite3_close(db);
    return result == kOk ? ok() : result;
}

int Table::send(std::string_view option) {
    constexpr std::string_view kRecover = "recover=";
    if (option.size() > kRecover.size() && same_name(option.substr(0, kRecover.size()), kRecover)) {
        int seconds = std::atoi(std::string(option.substr(kRecover.size())).c_str());
        busy_timeout_ms_ = seconds < 0 ? 0 : seconds * 1000;
        if (db_) sqlite3_busy_timeout(db_, busy_timeout_ms_);
    }
    return ok();
}

// ---- The record buffer -------------------------------------------------------------------------------

void Table::clear() {
    clear_record(layout_, record_.data());
    for (std::string& memo : memos_) memo.clear();
}

void Table::copy_record_from(const Table& other) {
    if (&other.layout_ != &layout_) wrong_record(other.layout_.name);
    record_ = other.record_;
    memos_ = other.memos_;
}

namespace {

// Binds a text without copying it: the bytes stay where they are (in the record, a memo or `converted`)
// until the statement has run and its bindings are cleared. Texts in Windows-1252 beyond ASCII are
// converted to UTF-8 into `converted`, whose elements never move.
void bind_text(sqlite3_stmt* stmt, int param, std::string_view cp1252, std::deque<std::string>& converted) {
    if (!is_ascii(cp1252)) cp1252 = converted.emplace_back(cp1252_to_utf8(cp1252));
    sqlite3_bind_text(stmt, param, cp1252.data(), static_cast<int>(cp1252.size()), SQLITE_STATIC);
}

// Binds one field (one array element) of a record image as its column's value.
void bind_field(sqlite3_stmt* stmt, int param, const FieldDesc& f, const uint8_t* p,
                std::deque<std::string>& converted) {
    switch (f.kind) {
    case FieldKind::Byte: sqlite3_bind_int(stmt, param, *p); break;
    case FieldKind::Long: sqlite3_bind_int(stmt, param, *reinterpret_cast<const Long*>(p)); break;
    case FieldKind::Date: sqlite3_bind_int(stmt, param, reinterpret_cast<const Date*>(p)->yyyymmdd()); break;
    case FieldKind::Real: sqlite3_bind_double(stmt, param, *reinterpret_cast<const Real*>(p)); break;
    case FieldKind::Decimal:
        sqlite3_bind_double(stmt, param,
                            static_cast<double>(decimal::load(p, f.size)) / decimal_scale(f.places));
        break;
    case FieldKind::String:
    case FieldKind::CString: {
        std::string_view raw(reinterpret_cast<const char*>(p), f.size);
        if (f.kind == FieldKind::String) {
            raw = detail::trim_right(raw);
        } else {
            std::size_t zero = raw.find('\0');
            if (zero != std::string_view::npos) raw = raw.substr(0, zero);
        }
        bind_text(stmt, param, raw, converted);
        break;
    }
    }
}

} // namespace

int Table::bind_record(sqlite3_stmt* stmt, int first) {
    converted_.clear();
    for (std::size_t i = 0; i < stmts_->columns.size(); ++i)
        bind_column(stmt, first + static_cast<int>(i), i);
    return kOk;
}

// Binds the buffer's value of column `column` (a field, an array element or a memo).
void Table::bind_column(sqlite3_stmt* stmt, int param, std::size_t column) {
    const schema::Column& c = stmts_->columns[column];
    if (c.field < 0) {
        const std::string& memo = memos_[static_cast<std::size_t>(c.element)];
        bind_text(stmt, param, std::string_view(memo).substr(0, kMemoMax), converted_);
        return;
    }
    const FieldDesc& f = layout_.fields[static_cast<std::size_t>(c.field)];
    bind_field(stmt, param, f, record_.data() + f.offset + static_cast<std::size_t>(c.element) * f.size,
               converted_);
}

// Whether the buffer's value of a column differs from the record as it was read.
bool Table::column_changed(std::size_t column) const {
    const schema::Column& c = stmts_->columns[column];
    if (c.field < 0)
        return memos_[static_cast<std::size_t>(c.element)] !=
               read_memos_[static_cast<std::size_t>(c.element)];
    const FieldDesc& f = layout_.fields[static_cast<std::size_t>(c.field)];
    const std::size_t at = f.offset + static_cast<std::size_t>(c.element) * f.size;
    return std::memcmp(record_.data() + at, read_record_.data() + at, f.size) != 0;
}

// Notes the buffer as the current record's contents in the file.
void Table::remember_read() {
    std::copy(record_.begin(), record_.end(), read_record_.begin());
    read_memos_ = memos_;
    read_rowid_ = current_rowid_;
}

void Table::read_row(sqlite3_stmt* stmt, uint8_t* record, std::vector<std::string>& memos) {
    const auto& columns = stmts_->columns;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const schema::Column& c = columns[i];
        int col = static_cast<int>(i) + 1;
        if (c.field < 0) {
            std::string text = column_text(stmt, col);
            if (text.size() > kMemoMax) text.resize(kMemoMax);
            memos[static_cast<std::size_t>(c.element)] = std::move(text);
            continue;
        }
        const FieldDesc& f = layout_.fields[static_cast<std::size_t>(c.field)];
        uint8_t* p = record + f.offset + static_cast<std::size_t>(c.element) * f.size;
        switch (f.kind) {
        case FieldKind::Byte: *p = static_cast<uint8_t>(sqlite3_column_int64(stmt, col)); break;
        case FieldKind::Long:
            *reinterpret_cast<Long*>(p) = static_cast<int32_t>(sqlite3_column_int64(stmt, col));
            break;
        case FieldKind::Date:
            reinterpret_cast<Date*>(p)->set_yyyymmdd(static_cast<int32_t>(sqlite3_column_int64(stmt, col)));
            break;
        case FieldKind::Real: *reinterpret_cast<Real*>(p) = sqlite3_column_double(stmt, col); break;
        case FieldKind::Decimal:
            if (!decimal::store(p, f.size, decimal::round_units(sqlite3_column_double(stmt, col), f.places)))
                std::fill_n(p, f.size, uint8_t{0});
            break;
        case FieldKind::String:
        case FieldKind::CString: {
            const char* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
            std::string_view value(utf8 ? utf8 : "",
                                   static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
            std::string converted;
            if (!is_ascii(value)) value = converted = utf8_to_cp1252(value);
            store_text(f, p, value);
            break;
        }
        }
    }
}

// ---- Reading -----------------------------------------------------------------------------------------

bool Table::valid_key(int key) { return key >= 0 && static_cast<std::size_t>(key) < layout_.keys.size(); }

// Binds the key's component values taken from a record image to parameters first, first+1, ...
int Table::bind_key(sqlite3_stmt* stmt, int key, const uint8_t* record, int first) {
    converted_.clear();
    const KeyDesc& k = layout_.keys[static_cast<std::size_t>(key)];
    for (std::size_t i = 0; i < k.parts.size(); ++i) {
        const FieldDesc& f = layout_.fields[k.parts[i].field];
        bind_field(stmt, first + static_cast<int>(i), f, record + f.offset, converted_);
    }
    return kOk;
}

// Steps a statement that returns at most one record: 0 with the record in the buffer, 33 without one, or an
// error.
int Table::step_row(sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        int64_t rowid = sqlite3_column_int64(stmt, 0);
        read_row(stmt, record_.data(), memos_);
        current_rowid_ = rowid;
        remember_read();
        return ok();
    }
    if (rc == SQLITE_DONE) return fail(kRecordNotAvailable);
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) return fail(kFileLocked);
    return fail_driver(rc);
}

int Table::set_physical() {
    if (!db_) return fail(kFileNotOpen);
    order_ = Order::Physical;
    edge_ = Edge::Start;
    ahead_->drop();
    return ok();
}

int Table::set_key_cursor(int key, Edge edge) {
    if (!db_) return fail(kFileNotOpen);
    if (!valid_key(key)) return fail(kBadKey);
    order_ = Order::Key;
    cursor_key_ = key;
    edge_ = edge;
    ahead_->drop();
    return ok();
}

int Table::set_key(int key) {
    if (set_key_cursor(key, Edge::Place) != kOk) return error_;
    place_ = record_;
    place_rowid_ = kBeforeAll; // before every record with these values
    return kOk;
}

int Table::set_key_first(int key) { return set_key_cursor(key, Edge::Start); }

int Table::set_key_last(int key) { return set_key_cursor(key, Edge::End); }

int Table::next() {
    if (!db_) return fail(kFileNotOpen);
    if (order_ == Order::None || edge_ == Edge::End) return fail(kRecordNotAvailable);
    ReadAhead& ahead = *ahead_;
    if (ahead.filled > 0 && watch_.unchanged(ahead.mark)) {
        if (ahead.next < ahead.filled) return hand_out_ahead();
        if (ahead.complete) return fail(kRecordNotAvailable);
        ahead.batch = std::min(ahead.batch * 2, kReadAheadRecords); // used up as it was: read more at once
    } else {
        ahead.batch = 1; // a new walk, or one whose records changed under it
    }
    if (read_ahead() != kOk) return error_;
    return hand_out_ahead();
}

int Table::previous() {
    if (!db_) return fail(kFileNotOpen);
    ahead_->drop();
    if (order_ == Order::Physical) return read_physical_backward();
    if (order_ == Order::Key) return read_key_backward(cursor_key_);
    return fail(kRecordNotAvailable);
}

// Hands out the next record read ahead: it becomes the buffer, the current record and the cursor's place.
int Table::hand_out_ahead() {
    ReadAhead::Row& row = ahead_->rows[ahead_->next++];
    record_.swap(row.record);
    memos_.swap(row.memos);
    current_rowid_ = row.rowid;
    remember_read();
    edge_ = Edge::Place;
    if (order_ == Order::Key) place_ = record_;
    place_rowid_ = current_rowid_;
    return ok();
}

// Steps a statement that reads ahead, with its LIMIT parameter at `limit_param`, adding its records to the
// batch. Whether it met its end before the batch was full goes to `short_of_batch`. 0; or, when the first
// record of the batch cannot be read, 33 or the error (a later error leaves the records read so far).
int Table::add_ahead(sqlite3_stmt* stmt, int limit_param, bool& short_of_batch) {
    ReadAhead& ahead = *ahead_;
    const std::size_t wanted = ahead.batch - ahead.filled;
    sqlite3_bind_int64(stmt, limit_param, static_cast<sqlite3_int64>(wanted));
    short_of_batch = false;
    for (std::size_t got = 0; got < wanted && ahead.memo_bytes <= kReadAheadMemoBytes; ++got) {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) {
            short_of_batch = true;
            break;
        }
        if (rc != SQLITE_ROW) {
            short_of_batch = false;
            if (ahead.filled > 0) return ok();
            if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) return fail(kFileLocked);
            return fail_driver(rc);
        }
        if (ahead.rows.size() == ahead.filled) {
            ahead.rows.emplace_back();
            ahead.rows.back().record.resize(layout_.record_size);
            ahead.rows.back().memos.resize(layout_.memos.size());
        }
        ReadAhead::Row& row = ahead.rows[ahead.filled++];
        row.rowid = sqlite3_column_int64(stmt, 0);
        read_row(stmt, row.record.data(), row.memos);
        for (const std::string& memo : row.memos) ahead.memo_bytes += memo.size();
    }
    return ok();
}

// Reads the next batch of records after the cursor's place (or from the start of its order). 33 when there
// is none.
int Table::read_ahead() {
    ReadAhead& ahead = *ahead_;
    ahead.filled = ahead.next = ahead.memo_bytes = 0;
    ahead.complete = false;
    ahead.mark = watch_.mark(); // before the reads: a change while they run counts as one after them
    bool short_of_batch = false;
    if (order_ == Order::Physical) {
        sqlite3_stmt* stmt = stmts_->physical_next;
        Use use{stmt};
        sqlite3_bind_int64(stmt, 1, edge_ == Edge::Place ? place_rowid_ : kBeforeAll);
        if (add_ahead(stmt, 2, short_of_batch) != kOk) return error_;
    } else {
        if (prepare_key(cursor_key_) != kOk) return error_;
        Statements::Key& ks = stmts_->keys[static_cast<std::size_t>(cursor_key_)];
        const KeyDesc& k = layout_.keys[static_cast<std::size_t>(cursor_key_)];
        const int parts = static_cast<int>(k.parts.size());
        if (edge_ != Edge::Place) {
            Use use{ks.first};
            if (add_ahead(ks.first, 1, short_of_batch) != kOk) return error_;
        } else {
            // First the records with the place's values beyond its row id, then those beyond its values. A
            // unique key holds no other record with the same values, unless they are blank texts.
            const bool may_repeat = !k.unique() || schema::unique_except_blank(layout_, k);
            short_of_batch = true;
            if (may_repeat || place_rowid_ == kBeforeAll) {
                Use use{ks.equal_next};
                bind_key(ks.equal_next, cursor_key_, place_.data(), 1);
                sqlite3_bind_int64(ks.equal_next, parts + 1, place_rowid_);
                if (add_ahead(ks.equal_next, parts + 2, short_of_batch) != kOk) return error_;
            }
            if (short_of_batch) {
                Use use{ks.after};
                bind_key(ks.after, cursor_key_, place_.data(), 1);
                if (add_ahead(ks.after, parts + 1, short_of_batch) != kOk) return error_;
            }
        }
    }
    ahead.complete = short_of_batch;
    return ahead.filled > 0 ? ok() : fail(kRecordNotAvailable);
}

int Table::read_physical_backward() {
    if (edge_ == Edge::Start) return fail(kRecordNotAvailable);
    int64_t from = edge_ == Edge::Place ? place_rowid_ : kAfterAll;
    sqlite3_stmt* stmt = stmts_->physical_previous;
    Use use{stmt};
    sqlite3_bind_int64(stmt, 1, from);
    if (step_row(stmt) != kOk) return error_;
    edge_ = Edge::Place;
    place_rowid_ = current_rowid_;
    return kOk;
}

// Prepares the statements that read in the order of a key: ORDER BY the key's components (the row id breaks
// ties between equal values), forwards and backwards, from the start or the end, among equal values after
// or before a row id, and beyond given values.
int Table::prepare_key(int key) {
    Statements::Key& ks = stmts_->keys[static_cast<std::size_t>(key)];
    if (ks.get) return kOk;
    const KeyDesc& k = layout_.keys[static_cast<std::size_t>(key)];
    const int n = static_cast<int>(k.parts.size());
    auto col = [&](int i) {
        return schema::quote(layout_.fields[k.parts[static_cast<std::size_t>(i)].field].name);
    };
    auto order_by = [&](bool forward) {
        std::string sql = " ORDER BY ";
        for (int i = 0; i < n; ++i)
            sql += col(i) + ((k.parts[static_cast<std::size_t>(i)].descending == forward) ? " DESC, " : ", ");
        return sql + (forward ? "rowid" : "rowid DESC");
    };
    std::string equal;
    for (int i = 0; i < n; ++i) equal += (i ? " AND " : " WHERE ") + col(i) + " = ?" + std::to_string(i + 1);
    // Strictly after (before) the values ?1..?n in the key's order.
    auto beyond = [&](bool forward) {
        auto op = [&](int i) {
            return (k.parts[static_cast<std::size_t>(i)].descending == forward) ? std::string(" < ") : " > ";
        };
        bool uniform = true;
        for (const KeyPart& part : k.parts) uniform = uniform && part.descending == k.parts[0].descending;
        if (uniform) {
            std::string cols, params;
            for (int i = 0; i < n; ++i) {
                cols += (i ? ", " : "") + col(i);
                params += (i ? ", ?" : "?") + std::to_string(i + 1);
            }
            return " WHERE (" + cols + ")" + op(0) + "(" + params + ")";
        }
        // Mixed directions: nested comparisons, led by a range on the first component for the index.
        std::string nested = col(n - 1) + op(n - 1) + "?" + std::to_string(n);
        for (int i = n - 2; i >= 0; --i) {
            std::string p = "?" + std::to_string(i + 1);
            nested = "(" + col(i) + op(i) + p + " OR (" + col(i) + " = " + p + " AND " + nested + "))";
        }
        return " WHERE " + col(0) + (op(0) == " > " ? " >= " : " <= ") + "?1 AND " + nested;
    };
    const std::string from = stmts_->select + " INDEXED BY " + schema::quote(k.name);
    const std::string rowid = "?" + std::to_string(n + 1);
    if (!(ks.get = prepare(from + equal + " ORDER BY rowid LIMIT 1")) ||
        !(ks.first = prepare(from + order_by(true) + " LIMIT ?1")) ||
        !(ks.last = prepare(from + order_by(false) + " LIMIT 1")) ||
        !(ks.equal_next = prepare(from + equal + " AND rowid > " + rowid + " ORDER BY rowid LIMIT ?" +
                                  std::to_string(n + 2))) ||
        !(ks.equal_previous =
              prepare(from + equal + " AND rowid < " + rowid + " ORDER BY rowid DESC LIMIT 1")) ||
        !(ks.after = prepare(from + beyond(true) + order_by(true) + " LIMIT ?" + std::to_string(n + 1))) ||
        !(ks.before = prepare(from + beyond(false) + order_by(false) + " LIMIT 1"))) {
        ks.get = nullptr;
        return error_;
    }
    return kOk;
}

int Table::read_key_backward(int key) {
    if (edge_ == Edge::Start) return fail(kRecordNotAvailable);
    if (prepare_key(key) != kOk) return error_;
    Statements::Key& ks = stmts_->keys[static_cast<std::size_t>(key)];
    if (edge_ != Edge::Place) {
        Use use{ks.last};
        if (step_row(ks.last) != kOk) return error_;
    } else {
        // First the records with the place's values before its row id, then those before its values.
        const KeyDesc& k = layout_.keys[static_cast<std::size_t>(key)];
        const bool may_repeat = !k.unique() || schema::unique_except_blank(layout_, k);
        int rc = kRecordNotAvailable;
        if (may_repeat || place_rowid_ == kBeforeAll) {
            Use use{ks.equal_previous};
            bind_key(ks.equal_previous, key, place_.data(), 1);
            sqlite3_bind_int64(ks.equal_previous, static_cast<int>(k.parts.size()) + 1, place_rowid_);
            rc = step_row(ks.equal_previous);
        }
        if (rc == kRecordNotAvailable) {
            Use use{ks.before};
            bind_key(ks.before, key, place_.data(), 1);
            rc = step_row(ks.before);
        }
        if (rc != kOk) return rc;
    }
    edge_ = Edge::Place;
    place_ = record_;
    place_rowid_ = current_rowid_;
    return kOk;
}

int Table::get(int key) {
    if (!db_) return fail(kFileNotOpen);
    if (!valid_key(key)) return fail(kBadKey);
    if (prepare_key(key) != kOk) return error_;
    sqlite3_stmt* stmt = stmts_->keys[static_cast<std::size_t>(key)].get;
    Use use{stmt};
    bind_key(stmt, key, record_.data(), 1);
    int rc = step_row(stmt);
    return rc == kRecordNotAvailable ? fail(kRecordNotFound) : rc;
}

int Table::reget(int64_t position) {
    if (!db_) return fail(kFileNotOpen);
    Use use{stmts_->at_rowid};
    sqlite3_bind_int64(stmts_->at_rowid, 1, position);
    int rc = step_row(stmts_->at_rowid);
    return rc == kRecordNotAvailable ? fail(kRecordNotFound) : rc;
}

// ---- Writing -----------------------------------------------------------------------------------------

bool Table::writable() {
    if (!db_) {
        fail(kFileNotOpen);
        return false;
    }
    if (mode_ == AccessMode::ReadOnly || mode_ == AccessMode::ReadOnlyUntrusted) {
        fail(kAccessDenied);
        return false;
    }
    return true;
}

int Table::add() {
    if (!writable()) return error_;
    Use use{stmts_->insert};
    bind_record(stmts_->insert, 1);
    int rc = sqlite3_step(stmts_->insert);
    if (rc != SQLITE_DONE) return write_error(sqlite3_extended_errcode(db_));
    current_rowid_ = sqlite3_last_insert_rowid(db_);
    remember_read();
    return ok();
}

// Writes the fields that differ from the record as it was read (all of them when it was not read): the
// indexes of unchanged fields are left alone, and a field another program changed meanwhile keeps that
// change unless this program changed it too.
int Table::update() {
    if (!writable()) return error_;
    if (current_rowid_ == 0) return fail(kRecordNotAvailable);
    sqlite3_stmt* stmt = stmts_->update;
    std::vector<std::size_t> changed;
    if (read_rowid_ == current_rowid_) {
        for (std::size_t i = 0; i < stmts_->columns.size(); ++i)
            if (column_changed(i)) changed.push_back(i);
        if (!changed.empty() && changed.size() < stmts_->columns.size()) stmt = partial_update(changed);
    }
    Use use{stmt};
    converted_.clear();
    if (stmt == stmts_->update) {
        bind_record(stmt, 1);
        sqlite3_bind_int64(stmt, static_cast<int>(stmts_->columns.size()) + 1, current_rowid_);
    } else {
        for (std::size_t i = 0; i < changed.size(); ++i)
            bind_column(stmt, static_cast<int>(i) + 1, changed[i]);
        sqlite3_bind_int64(stmt, static_cast<int>(changed.size()) + 1, current_rowid_);
    }
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) return write_error(sqlite3_extended_errcode(db_));
    if (sqlite3_changes(db_) == 0) return fail(kRecordNotAvailable); // deleted meanwhile
    remember_read();
    keep_read_ahead_after_change(current_rowid_, false);
    return ok();
}

// The UPDATE of these columns, prepared once; the full UPDATE when it cannot be prepared.
sqlite3_stmt* Table::partial_update(const std::vector<std::size_t>& columns) {
    auto found = stmts_->partial_updates.find(columns);
    if (found != stmts_->partial_updates.end()) return found->second;
    std::string sets;
    for (std::size_t i = 0; i < columns.size(); ++i)
        sets += (i ? ", " : "") + schema::quote(stmts_->columns[columns[i]].name) + " = ?" +
                std::to_string(i + 1);
    sqlite3_stmt* stmt = prepare("UPDATE " + schema::quote(prefix_) + " SET " + sets + " WHERE rowid = ?" +
                                 std::to_string(columns.size() + 1));
    if (stmt == nullptr) {
        ok(); // the full UPDATE does the same work
        return stmts_->update;
    }
    stmts_->partial_updates.emplace(columns, stmt);
    return stmt;
}

int Table::erase() {
    if (!writable()) return error_;
    if (current_rowid_ == 0) return fail(kRecordNotAvailable);
    Use use{stmts_->erase};
    sqlite3_bind_int64(stmts_->erase, 1, current_rowid_);
    int rc = sqlite3_step(stmts_->erase);
    if (rc != SQLITE_DONE) return write_error(sqlite3_extended_errcode(db_));
    bool gone = sqlite3_changes(db_) == 0;
    if (!gone) keep_read_ahead_after_change(current_rowid_, true);
    current_rowid_ = 0;
    return gone ? fail(kRecordNotAvailable) : ok();
}

// A walk that changes each record it reads keeps its records read ahead: the record changed is the one last
// handed out, behind the cursor, and stays there unless an update moved it along the walk's key.
void Table::keep_read_ahead_after_change(int64_t rowid, bool erased) {
    ReadAhead& ahead = *ahead_;
    if (ahead.next == 0 || ahead.rows[ahead.next - 1].rowid != rowid) return;
    if (!erased && order_ == Order::Key) {
        for (const KeyPart& part : layout_.keys[static_cast<std::size_t>(cursor_key_)].parts) {
            const FieldDesc& f = layout_.fields[part.field];
            if (!std::equal(record_.begin() + static_cast<std::ptrdiff_t>(f.offset),
                            record_.begin() + static_cast<std::ptrdiff_t>(f.offset + f.size),
                            place_.begin() + static_cast<std::ptrdiff_t>(f.offset)))
                return;
        }
    }
    watch_.absorb_own_change(ahead.mark);
}

int Table::begin_buffered() {
    if (!writable()) return error_;
    if (buffered_) return ok();
    // The stretch holds the file for writing from its start: another program's commit can never come
    // between its reads and its writes (which would refuse them), and other writers wait for the flush.
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return write_error(sqlite3_extended_errcode(db_));
    buffered_ = true;
    return ok();
}

int Table::flush() {
    if (!db_) return fail(kFileNotOpen);
    if (!buffered_) return ok();
    int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return write_error(sqlite3_extended_errcode(db_)); // still buffered: flush again
    buffered_ = false;
    return ok();
}

int64_t Table::count() {
    if (!db_) {
        fail(kFileNotOpen);
        return -1;
    }
    Use use{stmts_->count};
    int rc = sqlite3_step(stmts_->count);
    if (rc != SQLITE_ROW) {
        ((rc & 0xFF) == SQLITE_BUSY) ? fail(kFileLocked) : fail_driver(rc);
        return -1;
    }
    ok();
    return sqlite3_column_int64(stmts_->count, 0);
}

std::string Table::error_text() const {
    if (error_ == kDriverError && !driver_message_.empty()) return driver_message_;
    return std::string(::orvan::store::error_text(error_));
}

} // namespace orvan::store
