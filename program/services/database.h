// The head office's management database: the connection settings of tandro.cfg, the connection test at
// start-up (OpenDatabase), free SQL statements (ExecSql) and the SQL-backed tables whose result rows
// are read into records.
//
// The program's database is a Database object, owned by the main window's setup, which opens it at
// start-up, and reached by the run through its run context. OpenDatabase sets its connection string,
// which stays set while the object lives; every table and statement on it then reaches the database
// through one shared connection, made when the first table opens and ended when the last one closes, so
// no connection sits idle between runs. A connection the server has dropped fails the statement that finds
// it so; the next statement connects anew.
//
// Texts are UTF-8, like every text of the core: statements, results, the driver's messages.
#pragma once

#include "common/user_interface.h"
#include "layout.h"
#include "services/odbc.h"
#include "table.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan {

// The connection settings, tandro.cfg section "Configuração".
struct DatabaseSettings {
    std::string database;    // "DataBase": empty when no database is configured
    std::string server;      // "Servidor": "host" or "host:port"
    std::string user;        // "Usuário"
    std::string password;    // "Senha"
    std::string driver = {}; // "Driver": the ODBC driver named outright; empty: found (FindDriver)
};

// The ODBC drivers on the system: those the program's driver manager lists, and those installed for
// programs of the other bitness, which the program cannot load.
struct OdbcDriverLists {
    std::vector<std::string> installed;
    std::vector<std::string> other_bitness;
};

// The driver the head office's connection names, or why there is none.
struct DriverChoice {
    std::string driver;  // the name DRIVER= gives; empty when none fits
    std::string problem; // when none fits: the message's text, in words ("|" breaks lines)
};

// The head office's PostgreSQL driver. A configured name (tandro.cfg's "Driver") is taken outright, listed
// or not (unixODBC takes a library's path there as well). Otherwise the first of "PostgreSQL" (a company
// may register the driver of its choice under that name), "PostgreSQL Unicode" and "PostgreSQL ANSI" that
// `lists.installed` holds, compared without regard to case, the name taken as listed; a 64-bit program
// looks for "PostgreSQL Unicode(x64)" before "PostgreSQL Unicode" and "PostgreSQL ANSI(x64)" before
// "PostgreSQL ANSI" (the names of the 64-bit drivers on Windows). When none is listed, the problem says
// whether a driver of the other bitness is installed, and names what to install (`install_hint`, "o
// pacote ...").
DriverChoice ChooseDriver(std::string_view configured, const OdbcDriverLists& lists, int program_bits,
                          std::string_view install_hint);

// ChooseDriver over this system's lists, for this program.
DriverChoice FindDriver(std::string_view configured);

// The driver connection string of the settings with `driver` (see FindDriver), cut to 199 characters:
// "DRIVER=PostgreSQL;DATABASE=...". A driver's name other than letters, digits and "_.-/" goes in braces
// ("DRIVER={PostgreSQL Unicode};"); the other values stand as they are, except that one holding ";" or
// "{" goes in braces, each "}" doubled, so that it stays one value.
//
// "Servidor" gives SERVER and PORT: "host:port" when the text after its one ":" is a port, 1 to 65535 in
// digits only ("db.local:5433"); an IPv6 address takes a port only in brackets ("[::1]:5433"; "[::1]" is
// the address alone). Any other text, a bad port included ("db:0", "db:54x", "db:"), is the host as a
// whole, and so is a bare IPv6 address ("::1"); the port is then PostgreSQL's 5432.
std::string BuildConnectionString(const DatabaseSettings& settings, std::string_view driver);

// A database: its connection string and the connection its open tables and statements share. A database
// whose connection string was never set refuses every connection.
class Database {
  public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The connection string OpenDatabase set; empty before and when no database is configured.
    const std::string& connection_string() const { return connection_string_; }
    void set_connection_string(std::string text) { connection_string_ = std::move(text); }

    // The shared connection, connecting when nobody holds a live one. A connection the server has dropped
    // stays with those still holding it until they let it go, and the next to ask gets a new one. Null on
    // failure, with the driver's diagnostic in `error`.
    std::shared_ptr<odbc::Connection> acquire(odbc::Diagnostic& error);

  private:
    friend class KeptConnection;
    std::string connection_string_;
    std::weak_ptr<odbc::Connection> connection_; // held by the open tables and statements
    std::shared_ptr<odbc::Connection> kept_;     // and, while a KeptConnection lives, by the database
    int keepers_ = 0;                            // KeptConnection objects alive
};

// While one lives, the database keeps the connection its tables and statements make, so tables that one
// step after another opens and closes (a representative's receivables, then the next one's) share one
// connection instead of connecting anew each time; the connection ends with the last keeper, or with the
// last table after it. A dropped connection is replaced by the next acquire as before. A null database
// keeps nothing.
class KeptConnection {
  public:
    explicit KeptConnection(Database* database);
    ~KeptConnection();
    KeptConnection(const KeptConnection&) = delete;
    KeptConnection& operator=(const KeptConnection&) = delete;

  private:
    Database* database_;
};

// Finds the driver (FindDriver), sets the database's connection string from the settings and tests the
// connection behind the database wait window. A missing database name, a missing driver or a refused
// connection is shown to the user; the program goes on either way (for the first two the connection
// string is left as it was: none at the program's start, so every later connection is refused).
void OpenDatabase(UserInterface& ui, Database& database, const DatabaseSettings& settings);

// A table of the database read through SQL statements: a statement is sent on the table and its result
// rows are read one by one into the table's record, each field taking the result column of its name
// (compared without regard to case). Columns without a field of that name are passed over; a field
// without a column keeps its cleared value.
//
// The record is a layout of the table store, reached like a store table's: rec<DbReceivable>(). Values
// arrive as the database's text and are stored exactly: decimals digit by digit, dates as calendar dates,
// NULL as zero, a blank text or no date; texts are converted to Windows-1252 and cut at the field's width.
//
// Every operation sets an error code as the table store does: 0, 33 after the last row, 37 for a table
// that is not open, 90 when the database or its driver failed (with the driver's SQLSTATE and message).
class SqlTable {
  public:
    // A table of `database`, which outlives it. `name` is the table in the database ("tandro.ctr"); it
    // only names the table in messages, the statements name their own tables.
    SqlTable(Database& database, const store::Layout& layout, std::string name);
    ~SqlTable() { close(); }
    SqlTable(const SqlTable&) = delete;
    SqlTable& operator=(const SqlTable&) = delete;

    const store::Layout& layout() const { return layout_; }
    const std::string& name() const { return name_; }

    // Opens the table on its database, connecting when no other table holds the connection.
    int open();
    int close();
    bool is_open() const { return open_; }

    // Sends a statement; its result rows are then read with next().
    int send(std::string_view statement);
    // Reads the next result row into the record; 33 after the last one (the record is left as it was).
    int next();

    // The record buffer.
    template <typename R> R& rec() {
        check_record(R::layout());
        return *reinterpret_cast<R*>(record_.data());
    }
    uint8_t* buffer() { return record_.data(); }
    void clear(); // blanks in texts, zeros elsewhere, no dates

    int error_code() const { return error_code_; }
    std::string error_text() const; // the driver's message for 90
    const std::string& driver_state() const { return driver_.state; }
    const std::string& driver_message() const { return driver_.message; }

  private:
    Database& database_;
    const store::Layout& layout_;
    std::string name_;
    std::vector<uint8_t> record_;
    bool open_ = false;
    std::shared_ptr<odbc::Connection> connection_; // while open; outlives the statement on it
    odbc::Statement statement_;
    std::vector<int> fields_; // the field of each result column of the current statement, -1 for none
    int error_code_ = 0;
    odbc::Diagnostic driver_;

    int connect();
    int fail(int code, odbc::Diagnostic driver = {});
    void store_column(const store::FieldDesc& field, const std::optional<std::string>& value);
    void check_record(const store::Layout& layout) const;
};

// The message of a refused statement: caption "Erro SQL (code)" (90 for every failure of the database or
// its driver), the database's message and, after a line break, "Comando SQL: " and the statement.
void ShowSqlError(UserInterface& ui, std::string_view message, std::string_view statement,
                  int code = store::kDriverError);

// Sends a statement and reads one value back. An error of the database is shown as "Erro SQL (90)" with
// the database's message and the statement.
//
// On the database the statement runs on a cursor of its own, opened afresh for every call: the result is
// the first column of the first row (up to 79 characters), "1" for a statement other than a SELECT that
// gives no row, empty for a SELECT without a row and after any error.
std::string ExecSql(UserInterface& ui, Database& database, std::string_view statement);
// On a table the statement is sent on it and the first row is read into its record: "1" when a row came,
// empty when none came (the record is cleared) or after an error.
std::string ExecSql(UserInterface& ui, SqlTable& table, std::string_view statement);

} // namespace orvan
