// The head office's management database: the connection settings of tandro.cfg, the connection test at
// start-up (OpenDatabase), free SQL statements (ExecSql) and the SQL-backed tables whose result rows
// are read into records.
//
// There is one database for the whole program. OpenDatabase sets its connection string, which stays set
// until the program ends; every table then reaches the database through one shared connection, made when
// the first table opens and ended when the last one closes, so no connection sits idle between runs.
//
// Texts are UTF-8, like every text of the core: statements, results, the driver's messages.
#pragma once

#include "odbc.h"
#include "user_interface.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// Error codes of a table, as the table store sets them.
inline constexpr int kNoMoreRecords = 33; // a read found no further row
inline constexpr int kDriverError = 90;   // the database driver failed; it gives its own code and text

// The connection settings, tandro.cfg section "Configuração".
struct DatabaseSettings {
    std::string database; // "DataBase": empty when no database is configured
    std::string server;   // "Servidor"
    std::string user;     // "Usuário"
    std::string password; // "Senha"
};

// The driver connection string of the settings, taken as they are (no quoting), cut to 199 characters.
std::string BuildConnectionString(const DatabaseSettings& settings);

// Reads the settings from tandro.cfg in the start folder; missing values are empty.
DatabaseSettings ReadDatabaseSettings();

// Sets the connection string from tandro.cfg and tests the connection behind the database wait window.
// A missing database name or a refused connection is shown to the user; the program goes on either way.
void OpenDatabase(UserInterface& ui);
void OpenDatabase(UserInterface& ui, const DatabaseSettings& settings);

// The connection string OpenDatabase set; empty before and when no database is configured.
const std::string& DatabaseConnectionString();

// A table of the database read through SQL: a statement is sent on it and its result rows are fetched
// one by one into the table's record, each field taking the result column of its name.
//
// Every operation leaves an error code like the table store's: 0, kNoMoreRecords at the end of the rows,
// kDriverError with the driver's own code (SQLSTATE) and message when the database or driver failed.
class SqlTable {
public:
    explicit SqlTable(std::string name) : name_(std::move(name)) {}
    virtual ~SqlTable() { close(); }
    SqlTable(const SqlTable&) = delete;
    SqlTable& operator=(const SqlTable&) = delete;

    const std::string& name() const { return name_; }

    // Opens the table on the program's database (connecting when no other table holds the connection).
    bool open();
    void close();
    bool is_open() const { return open_; }

    // Sends a statement; its result rows are then read with next().
    bool send(std::string_view statement);
    // Reads the next result row into the record; kNoMoreRecords after the last one.
    bool next();

    // Clears the record: blank texts, zero numbers, no dates.
    virtual void clear_record() = 0;

    int error_code() const { return error_code_; }
    const std::string& error_state() const { return error_.state; } // the driver's SQLSTATE
    const std::string& error_text() const { return error_.message; } // the driver's message

protected:
    // Matches the result columns to the record's fields (one index per column, -1 for no field), and
    // stores one column's value (nullopt for NULL) into the record.
    virtual int field_of_column(std::string_view column) const = 0;
    virtual void store_field(int field, const std::optional<std::string>& value) = 0;

private:
    std::string name_;
    bool open_ = false;
    odbc::Statement statement_;
    std::vector<int> fields_; // field index of each result column of the current statement
    int error_code_ = 0;
    odbc::Diagnostic error_;

    void fail(int code, odbc::Diagnostic diagnostic = {});
};

// An SQL-backed table with a record of type Record, filled through a list of field bindings.
template <class Record>
class SqlRecordTable : public SqlTable {
public:
    // One field of the record: the column it comes from and how the column's text (nullopt for NULL)
    // becomes the field's value.
    struct Field {
        std::string_view column;
        void (*store)(Record& record, const std::optional<std::string>& value);
    };

    SqlRecordTable(std::string name, std::span<const Field> fields) : SqlTable(std::move(name)), bindings_(fields) {
        clear_record();
    }

    Record record;

    void clear_record() override { record = Record{}; }

protected:
    int field_of_column(std::string_view column) const override {
        for (size_t i = 0; i < bindings_.size(); ++i)
            if (bindings_[i].column == column) return static_cast<int>(i);
        return -1;
    }
    void store_field(int field, const std::optional<std::string>& value) override {
        bindings_[field].store(record, value);
    }

private:
    std::span<const Field> bindings_;
};

// Sends a statement and reads one value back.
//
// Without a table (nullptr) the statement runs on a cursor of its own, opened afresh for every call: the
// result is the first column of the first row (up to 79 characters), "1" for a statement other than a
// SELECT that gives no row, empty for a SELECT without a row and after any error.
//
// With a table, the statement is sent on it and the first row is read into its record: "1" when a row
// came, empty when none came (the record is cleared) or after an error.
//
// An error of the database is shown as "Erro SQL (90)" with the database's message and the statement.
std::string ExecSql(UserInterface& ui, SqlTable* table, std::string_view statement);

} // namespace orvan
