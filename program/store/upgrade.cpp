// The structure-upgrade facility: registrations and the conversion of a table file to its current layout.
#include "upgrade.h"

#include "schema.h"
#include "table.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <strings.h>

namespace orvan::store {
namespace {

// "CLI:ATIVO" -> "ATIVO"; names are kept upper case.
std::string field_name(std::string_view qualified) {
    // Only the first colon splits. With no colon the whole text is kept, so "ativo" becomes
    // "ATIVO".
    std::size_t colon = qualified.find(':');
    if (colon != std::string_view::npos) qualified.remove_prefix(colon + 1);
    std::string out(qualified);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Wraps text as an SQL string literal, doubling each quote: it's becomes 'it''s'.
std::string literal(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

} // namespace

// Keyed by the normalised name, so "cli:ativo" and "ATIVO" set the same default, and the later
// call wins.
Registration& Registration::set_if_new(std::string_view field, std::string_view value) {
    defaults[field_name(field)] = std::string(value);
    return *this;
}

Registration& Registration::alternate_field_name(std::string_view field, std::string_view former) {
    former_names[field_name(field)] = field_name(former);
    return *this;
}

// A function-local static, built on first use and shared by every Table in the process.
UpgradeRegistry& UpgradeRegistry::instance() {
    static UpgradeRegistry registry;
    return registry;
}

// Labels match case-insensitively, and a repeat registration resets its defaults and former names.
// The returned reference points into a vector, so a later push_back for a new label may move it;
// chain calls on it at once.
Registration& UpgradeRegistry::using_file(std::string_view label, std::string_view prefix, int version) {
    for (Registration& r : registrations_)
        if (same_name(r.label, label)) {
            r = Registration{std::string(label), std::string(prefix), version, {}, {}};
            return r;
        }
    registrations_.push_back(Registration{std::string(label), std::string(prefix), version, {}, {}});
    return registrations_.back();
}

const Registration* UpgradeRegistry::find(std::string_view label) const {
    // An empty label never matches, even against an empty registered label.
    if (label.empty()) return nullptr;
    for (const Registration& r : registrations_)
        if (same_name(r.label, label)) return &r;
    return nullptr;
}

void UpgradeRegistry::clear() { registrations_.clear(); }

// Works only on a closed table. It opens the file itself without a create flag, rewrites the table
// in one transaction and closes it again. Closer runs on every return, including a failed open,
// which can still hand back a handle.
int Table::upgrade() {
    if (db_) return fail(kAlreadyOpen);
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return fail(kFileNotFound);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    struct Closer {
        sqlite3* db;
        ~Closer() { sqlite3_close(db); }
    } closer{db};
    if (rc != SQLITE_OK) return fail_driver_of(rc, db);
    // Makes lock waits retry for busy_timeout_ms_ before reporting busy.
    sqlite3_busy_timeout(db, busy_timeout_ms_);

    // The old table: the one named by the prefix, else the only table of the file.
    std::vector<std::string> tables;
    int file_version = 0;
    int64_t objects = 0;
    {
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(
            db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'", -1, &stmt,
            nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
                tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        // Masking to the low byte turns any extended SQLITE_BUSY code into kFileLocked.
        if ((rc & 0xFF) == SQLITE_BUSY) return fail(kFileLocked);
        if (rc != SQLITE_DONE) return fail_driver_of(rc, db);
        // Counts every schema entry (tables, indexes, views and so on); it only decides the error
        // reported below.
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            objects = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        // user_version holds the structure version that this method stamps at the end.
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            file_version = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    std::string old;
    for (const std::string& t : tables)
        if (same_name(t, prefix_)) old = t;
    // A file whose one table has another name is still taken as the old table.
    if (old.empty() && tables.size() == 1) old = tables.front();
    // Several tables with none matching the prefix, or schema entries but no table, give
    // kLayoutMismatch.
    if (old.empty()) return fail(objects == 0 ? kFileNotFound : kLayoutMismatch); // nothing: not made yet

    std::vector<std::string> old_columns;
    std::vector<std::string> old_types;
    {
        sqlite3_stmt* stmt = nullptr;
        std::string sql = "PRAGMA table_info(" + schema::quote(old) + ")";
        rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                old_columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
                const unsigned char* type = sqlite3_column_text(stmt, 2);
                // A column declared without a type yields an empty string, which never matches a
                // layout type.
                old_types.emplace_back(type ? reinterpret_cast<const char*>(type) : "");
            }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) return fail_driver_of(rc, db);
    }

    const Registration* reg = UpgradeRegistry::instance().find(label_);
    const int version = reg ? reg->version : 0;
    const std::vector<schema::Column> columns = schema::columns(layout_);
    // Up to date only if the table is already named exactly prefix_ (case-sensitive here, unlike
    // the search). The file's version must also be at least the registered one, and every column
    // must match in name and type, position by position. Without a registration the version is 0,
    // so only the columns decide.
    bool current = old == prefix_ && file_version >= version && old_columns.size() == columns.size();
    for (std::size_t i = 0; current && i < columns.size(); ++i)
        current = same_name(old_columns[i], columns[i].name) && same_name(old_types[i], columns[i].type);
    if (current) return ok();

    auto find_old = [&](std::string_view name) -> const std::string* {
        for (const std::string& c : old_columns)
            if (same_name(c, name)) return &c;
        return nullptr;
    };
    std::string names;
    std::string values;
    for (const schema::Column& c : columns) {
        // A negative c.field uses the column's own name when looking up defaults and former names.
        std::string field = c.field < 0 ? std::string(c.name)
                                        : field_name(layout_.fields[static_cast<std::size_t>(c.field)].name);
        // For field PRECO and column PRECO_2 the suffix is "_2". It is appended to the former name
        // so each array element finds its own old column.
        std::string suffix =
            c.name.size() > field.size() ? c.name.substr(field.size()) : ""; // "_2" of arrays
        // A column under its current name wins over one under a former name.
        const std::string* source = find_old(c.name);
        if (!source && reg) {
            auto former = reg->former_names.find(field);
            if (former != reg->former_names.end()) source = find_old(former->second + suffix);
        }
        std::string value;
        if (source) {
            value = "CAST(" + schema::quote(*source) + " AS " + c.type + ")";
        } else if (auto def =
                       reg ? reg->defaults.find(field) : std::map<std::string, std::string>::const_iterator{};
                   reg && def != reg->defaults.end()) {
            // row_number over rowid numbers records 1, 2, 3 in rowid order, the same order the
            // copy uses.
            value = def->second == kNumbered ? std::string("row_number() OVER (ORDER BY rowid)")
                                             : "CAST(" + literal(def->second) + " AS " + c.type + ")";
        } else {
            // With no source and no default, a type starting with T gets an empty string and any
            // other type gets 0.
            value = c.type[0] == 'T' ? "''" : "0";
        }
        names += (names.empty() ? "" : ", ") + schema::quote(c.name);
        values += (values.empty() ? "" : ", ") + value;
    }

    // The new table is built as prefix$new and renamed once the old table is dropped. Any table
    // already bearing that name is dropped first.
    const std::string fresh = prefix_ + "$new";
    // BEGIN IMMEDIATE takes the write lock before anything changes. Copying rowid keeps each
    // record's physical order.
    std::string sql = "BEGIN IMMEDIATE; DROP TABLE IF EXISTS " + schema::quote(fresh) + "; " +
                      schema::create_table_sql(layout_, fresh) + "; INSERT INTO " + schema::quote(fresh) +
                      " (rowid, " + names + ") SELECT rowid, " + values + " FROM " + schema::quote(old) +
                      " ORDER BY rowid; DROP TABLE " + schema::quote(old) + "; ALTER TABLE " +
                      schema::quote(fresh) + " RENAME TO " + schema::quote(prefix_) + "; ";
    // Indexes are created after the rename because dropping the old table also dropped its
    // indexes.
    for (const schema::Index& index : schema::indexes(layout_, prefix_)) sql += index.sql + "; ";
    // The version is stamped inside the transaction, so a failed conversion leaves the old version
    // in place.
    sql += "PRAGMA user_version = " + std::to_string(version) + "; COMMIT;";
    rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // The error code is read before ROLLBACK, which would otherwise replace it.
        int code = sqlite3_extended_errcode(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        // A constraint failure during the copy or index creation is reported as kDuplicateKey.
        if ((code & 0xFF) == SQLITE_CONSTRAINT) return fail(kDuplicateKey);
        if ((code & 0xFF) == SQLITE_BUSY) return fail(kFileLocked);
        return fail_driver_of(code, db);
    }
    return ok();
}

} // namespace orvan::store
