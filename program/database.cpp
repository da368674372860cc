// The head office's database: connection string, connection test, free statements, SQL-backed tables.
#include "database.h"

#include "settings_files.h"
#include "text.h"

#include <utility>

namespace orvan {

namespace {

// Both limits count characters through CutText, not bytes.
constexpr size_t kConnectionStringChars = 199; // longest connection string; a longer one is cut
constexpr size_t kQueryColumnChars = 79;       // a column of the generic query cursor holds 79 characters

// The program's one database: the connection string and the connection the open tables share.
struct Database {
    std::string connection_string;
    odbc::Connection connection;
    int users = 0; // open tables on the connection
};

// A function-local static: made on first use and kept until the program ends, so the string and
// the count of users are shared by every table and cursor.
Database& TheDatabase() {
    static Database database;
    return database;
}

// Takes the shared connection for one table, connecting when it is the first. On failure the driver's
// diagnostic is in `error`.
bool AcquireConnection(odbc::Diagnostic& error) {
    Database& db = TheDatabase();
    // Only the first user connects; later ones only count. On a failed connect `users` is not
    // raised, so the caller must not release.
    if (!db.connection.connected()) {
        if (!db.connection.connect(db.connection_string)) {
            error = db.connection.error();
            return false;
        }
    }
    ++db.users;
    return true;
}

// Gives the connection back; the last table to leave ends it.
void ReleaseConnection() {
    Database& db = TheDatabase();
    // The guard keeps a release without an acquire from driving the count below zero. The
    // connection ends when the count returns to zero.
    if (db.users > 0 && --db.users == 0) db.connection.disconnect();
}

// Compares only the first six characters, ignoring case. For example, "select x" is true, while "
// SELECT x" with a leading blank is false.
bool IsSelect(std::string_view statement) {
    constexpr std::string_view kSelect = "SELECT";
    if (statement.size() < kSelect.size()) return false;
    for (size_t i = 0; i < kSelect.size(); ++i) {
        char c = statement[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != kSelect[i]) return false;
    }
    return true;
}

void ShowSqlError(UserInterface& ui, std::string_view message, std::string_view statement) {
    std::string text(message);
    text += "|Comando SQL: ";
    text += statement;
    ui.message_box("Erro SQL (" + std::to_string(kDriverError) + ")", text, BoxIcon::Stop, BoxButtons::Ok);
}

// The generic query cursor: a statement of its own on the shared connection, opened for one statement.
class QueryCursor {
public:
    ~QueryCursor() { close(); }

    // holds_connection_ is set right after the acquire, so a statement that fails to open still
    // gets its connection released by close or the destructor.
    bool open() {
        if (!AcquireConnection(error_)) return false;
        holds_connection_ = true;
        if (!statement_.open(TheDatabase().connection)) {
            error_ = statement_.error();
            return false;
        }
        return true;
    }

    void close() {
        statement_.close();
        // exchange makes the release happen once per acquire, even when the destructor calls close
        // again.
        if (std::exchange(holds_connection_, false)) ReleaseConnection();
    }

    odbc::Statement& statement() { return statement_; }
    const odbc::Diagnostic& error() const { return error_; }

private:
    odbc::Statement statement_;
    bool holds_connection_ = false;
    odbc::Diagnostic error_;
};

std::string ExecOnQueryCursor(UserInterface& ui, std::string_view statement) {
    const bool select = IsSelect(statement);
    QueryCursor cursor;
    if (!cursor.open()) {
        ShowSqlError(ui, cursor.error().message, statement);
        return {};
    }
    odbc::Statement& stmt = cursor.statement();
    // A false execute without a diagnostic means there is no result. A non-SELECT returns "1",
    // while a SELECT goes on to fetch and gets no row.
    if (!stmt.execute(statement)) {
        if (!stmt.error().empty()) {
            ShowSqlError(ui, stmt.error().message, statement);
            return {};
        }
        if (!select) return "1";
    }
    switch (stmt.fetch()) {
    case odbc::Statement::Fetched::Row: {
        // Only column 1 is read. nullopt with no error is SQL NULL and becomes an empty string.
        std::optional<std::string> value = stmt.text(1);
        if (!value && !stmt.error().empty()) {
            ShowSqlError(ui, stmt.error().message, statement);
            return {};
        }
        return std::string(CutText(value.value_or(""), kQueryColumnChars));
    }
    case odbc::Statement::Fetched::NoRow:
        return select ? std::string() : std::string("1");
    case odbc::Statement::Fetched::Error:
        ShowSqlError(ui, stmt.error().message, statement);
        return {};
    }
    // Reached only for a fetch value outside the three cases.
    return {};
}

std::string ExecOnTable(UserInterface& ui, SqlTable& table, std::string_view statement) {
    if (!table.send(statement)) {
        ShowSqlError(ui, table.error_text(), statement);
        return {};
    }
    // Only the first row is read into the record; later rows are left unread.
    if (table.next()) return "1";
    // With no row, the record is cleared so it holds no values from an earlier read. The result is
    // empty as after an error, but no box is shown.
    if (table.error_code() == kNoMoreRecords) {
        table.clear_record();
        return {};
    }
    ShowSqlError(ui, table.error_text(), statement);
    return {};
}

} // namespace

std::string BuildConnectionString(const DatabaseSettings& s) {
    // The port is fixed at 5432. The cut counts characters, so long settings lose the end of the
    // string.
    std::string text = "DRIVER=PostgreSQL;DATABASE=" + s.database + ";SERVER=" + s.server +
                       ";PORT=5432;UID=" + s.user + ";PWD=" + s.password + ";SHOWSYSTEMTABLES=1;";
    return std::string(CutText(text, kConnectionStringChars));
}

DatabaseSettings ReadDatabaseSettings() {
    constexpr std::string_view kSection = "Configuração";
    DatabaseSettings s;
    s.database = ReadSetting(kTandroCfg, kSection, "DataBase", "");
    s.server = ReadSetting(kTandroCfg, kSection, "Servidor", "");
    s.user = ReadSetting(kTandroCfg, kSection, "Usuário", "");
    s.password = ReadSetting(kTandroCfg, kSection, "Senha", "");
    return s;
}

void OpenDatabase(UserInterface& ui) { OpenDatabase(ui, ReadDatabaseSettings()); }

void OpenDatabase(UserInterface& ui, const DatabaseSettings& settings) {
    if (settings.database.empty()) {
        ui.message_box("Aviso", "Banco de dados não configurado!", BoxIcon::Exclamation, BoxButtons::Ok);
        return;
    }
    // The string is set before the test, so a refused connection still leaves it for the tables
    // that open later.
    TheDatabase().connection_string = BuildConnectionString(settings);

    ui.set_busy(true);
    ui.show_wait_window("Inicializando Banco de Dados...", "Aguarde! Conectando banco de dados...",
                        "Este processo pode demorar alguns segundos...");
    ui.process_events(); // the window is on the screen before the connection blocks the thread
    // The cursor only connects and runs no statement. Closing it releases the connection, which
    // ends unless a table holds it.
    QueryCursor cursor;
    if (!cursor.open()) {
        ui.message_box("Erro (" + std::to_string(kDriverError) + ")", cursor.error().message, BoxIcon::Stop,
                       BoxButtons::Ok);
    }
    ui.hide_wait_window();
    cursor.close();
    ui.set_busy(false);
}

const std::string& DatabaseConnectionString() { return TheDatabase().connection_string; }

// ---- SqlTable ----

void SqlTable::fail(int code, odbc::Diagnostic diagnostic) {
    error_code_ = code;
    error_ = std::move(diagnostic);
}

bool SqlTable::open() {
    // fail(0) clears the last error first. An open table returns true without taking the
    // connection again.
    fail(0);
    if (open_) return true;
    odbc::Diagnostic error;
    if (!AcquireConnection(error)) {
        fail(kDriverError, std::move(error));
        return false;
    }
    // open_ is set before the statement opens, so the close below releases the connection just
    // taken.
    open_ = true;
    if (!statement_.open(TheDatabase().connection)) {
        fail(kDriverError, statement_.error());
        close();
        return false;
    }
    return true;
}

void SqlTable::close() {
    statement_.close();
    fields_.clear();
    if (std::exchange(open_, false)) ReleaseConnection();
}

bool SqlTable::send(std::string_view statement) {
    fail(0);
    // The column map is cleared first, so after a failed send, next() stores no field from an
    // earlier statement.
    fields_.clear();
    if (!open_) {
        fail(kDriverError, {"", 0, "A tabela " + name_ + " não está aberta."});
        return false;
    }
    if (!statement_.execute(statement)) {
        fail(kDriverError, statement_.error());
        return false;
    }
    int columns = statement_.column_count();
    // There is one entry per result column, in column order; ODBC numbers columns from 1, so
    // fields_[c] is column c+1.
    for (int c = 1; c <= columns; ++c)
        fields_.push_back(field_of_column(statement_.column_name(c)));
    return true;
}

bool SqlTable::next() {
    fail(0);
    if (!open_) {
        fail(kDriverError, {"", 0, "A tabela " + name_ + " não está aberta."});
        return false;
    }
    switch (statement_.fetch()) {
    case odbc::Statement::Fetched::NoRow:
        // The record keeps its last row here; ExecOnTable is the one that clears it.
        fail(kNoMoreRecords);
        return false;
    case odbc::Statement::Fetched::Error:
        fail(kDriverError, statement_.error());
        return false;
    case odbc::Statement::Fetched::Row:
        break;
    }
    // The record is cleared before storing, so fields with no matching column stay blank or zero.
    clear_record();
    for (size_t c = 0; c < fields_.size(); ++c) {
        if (fields_[c] < 0) continue;
        std::optional<std::string> value = statement_.text(static_cast<int>(c) + 1);
        // nullopt with no driver error is SQL NULL and is passed on to store_field.
        if (!value && !statement_.error().empty()) {
            fail(kDriverError, statement_.error());
            return false;
        }
        store_field(fields_[c], value);
    }
    return true;
}

} // namespace orvan
