// The head office's database: connection string, connection test, free statements, SQL-backed tables.
#include "services/database.h"
#include "services/odbc_platform.h"

#include "common/text.h"
#include "cp1252.h"
#include "table.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace orvan {

namespace {

constexpr size_t kConnectionStringChars = 199; // longest connection string; a longer one is cut
constexpr size_t kQueryColumnChars = 79;       // a column of the generic query cursor holds 79 characters
constexpr int kDefaultPort = 5432;             // PostgreSQL's port when "Servidor" names none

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

// The generic query cursor: a statement of its own on the shared connection, opened for one statement.
class QueryCursor {
  public:
    ~QueryCursor() { close(); }

    bool open(Database& database) {
        connection_ = database.acquire(error_);
        if (!connection_) return false;
        if (!statement_.open(*connection_)) {
            error_ = statement_.error();
            return false;
        }
        return true;
    }

    void close() {
        statement_.close();
        connection_.reset();
    }

    odbc::Statement& statement() { return statement_; }
    const odbc::Diagnostic& error() const { return error_; }

  private:
    std::shared_ptr<odbc::Connection> connection_;
    odbc::Statement statement_;
    odbc::Diagnostic error_;
};

std::string ExecOnQueryCursor(UserInterface& ui, Database& database, std::string_view statement) {
    const bool select = IsSelect(statement);
    QueryCursor cursor;
    if (!cursor.open(database)) {
        ShowSqlError(ui, cursor.error().message, statement);
        return {};
    }
    odbc::Statement& stmt = cursor.statement();
    if (!stmt.execute(statement)) {
        if (!stmt.error().empty()) {
            ShowSqlError(ui, stmt.error().message, statement);
            return {};
        }
        if (!select) return "1";
    }
    switch (stmt.fetch()) {
    case odbc::Statement::Fetched::Row: {
        std::optional<std::string> value = stmt.text(1);
        if (!value && !stmt.error().empty()) {
            ShowSqlError(ui, stmt.error().message, statement);
            return {};
        }
        return std::string(CutText(value.value_or(""), kQueryColumnChars));
    }
    case odbc::Statement::Fetched::NoRow: return select ? std::string() : std::string("1");
    case odbc::Statement::Fetched::Error: ShowSqlError(ui, stmt.error().message, statement); return {};
    }
    return {};
}

std::string ExecOnTable(UserInterface& ui, SqlTable& table, std::string_view statement) {
    if (table.send(statement) != 0) {
        ShowSqlError(ui, table.error_text(), statement, table.error_code());
        return {};
    }
    if (table.next() == 0) return "1";
    if (table.error_code() == store::kRecordNotAvailable) {
        table.clear();
        return {};
    }
    ShowSqlError(ui, table.error_text(), statement, table.error_code());
    return {};
}

// A value in braces, each "}" doubled, as the ODBC grammar writes one that holds its own characters.
std::string Braced(std::string_view value) {
    std::string quoted = "{";
    for (char c : value) {
        quoted += c;
        if (c == '}') quoted += '}';
    }
    return quoted + "}";
}

// A value of the connection string, as the ODBC grammar writes one. A value that holds ";" (a password
// may) would end early and let its rest pass for further attributes, and one that holds "{" may be read as
// the start of a value in braces: such a value goes in braces, with each "}" doubled. Every other value
// stands as it is.
std::string ConnectionValue(std::string_view value) {
    if (value.find_first_of(";{") == std::string_view::npos) return std::string(value);
    return Braced(value);
}

// A driver's name goes in braces unless it is a plain word or path: names such as "PostgreSQL Unicode(x64)"
// hold characters the grammar keeps for itself.
std::string DriverValue(std::string_view name) {
    for (char c : name) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '.' || c == '-' || c == '/';
        if (!plain) return Braced(name);
    }
    return std::string(name);
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// The names of the PostgreSQL driver a program of `bits` bits looks for, in the order it prefers them.
std::vector<std::string_view> DriverNames(int bits) {
    if (bits == 64)
        return {"PostgreSQL", "PostgreSQL Unicode(x64)", "PostgreSQL Unicode", "PostgreSQL ANSI(x64)",
                "PostgreSQL ANSI"};
    return {"PostgreSQL", "PostgreSQL Unicode", "PostgreSQL ANSI"};
}

// The first of `names` that `listed` holds, as listed; empty when none.
std::string FirstListed(const std::vector<std::string_view>& names, const std::vector<std::string>& listed) {
    for (std::string_view name : names)
        for (const std::string& driver : listed)
            if (SameName(name, driver)) return driver;
    return {};
}

// "Servidor" split into the host and the port (see BuildConnectionString).
struct ServerAddress {
    std::string_view host;
    int port = kDefaultPort;
};

// The port of "host:port": 1 to 65535 written in digits only; nullopt for any other text.
std::optional<int> ParsePort(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    int port = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

ServerAddress SplitServer(std::string_view server) {
    if (server.starts_with('[')) { // "[IPv6]" or "[IPv6]:port"
        size_t close = server.find(']');
        if (close != std::string_view::npos) {
            std::string_view rest = server.substr(close + 1);
            if (rest.empty()) return {server.substr(1, close - 1)};
            if (rest.starts_with(':'))
                if (std::optional<int> port = ParsePort(rest.substr(1)))
                    return {server.substr(1, close - 1), *port};
        }
        return {server};
    }
    size_t colon = server.find(':');
    if (colon == std::string_view::npos || server.find(':', colon + 1) != std::string_view::npos)
        return {server}; // no port, or a bare IPv6 address
    if (std::optional<int> port = ParsePort(server.substr(colon + 1)))
        return {server.substr(0, colon), *port};
    return {server};
}

} // namespace

void ShowSqlError(UserInterface& ui, std::string_view message, std::string_view statement, int code) {
    // Both come from outside the box's own text (the server's words, SQL's "||"): their "|" is no line break.
    std::string text = LiteralBoxText(message);
    text += "|Comando SQL: ";
    text += LiteralBoxText(statement);
    ui.message_box("Erro SQL (" + std::to_string(code) + ")", text, BoxIcon::Stop, BoxButtons::Ok);
}

std::shared_ptr<odbc::Connection> Database::acquire(odbc::Diagnostic& error) {
    std::shared_ptr<odbc::Connection> connection = connection_.lock();
    if (!connection || !connection->alive()) {
        kept_.reset(); // a dropped connection is let go; those still holding it keep it until they close
        connection = std::make_shared<odbc::Connection>();
        if (!connection->connect(connection_string_)) {
            error = connection->error();
            return nullptr;
        }
        connection_ = connection;
    }
    if (keepers_ > 0) kept_ = connection;
    return connection;
}

KeptConnection::KeptConnection(Database* database) : database_(database) {
    if (database_) ++database_->keepers_;
}

KeptConnection::~KeptConnection() {
    if (database_ && --database_->keepers_ == 0) database_->kept_.reset();
}

DriverChoice ChooseDriver(std::string_view configured, const OdbcDriverLists& lists, int program_bits,
                          std::string_view install_hint) {
    if (!configured.empty()) return {std::string(configured), {}};
    std::string found = FirstListed(DriverNames(program_bits), lists.installed);
    if (!found.empty()) return {found, {}};
    const int other_bits = program_bits == 64 ? 32 : 64;
    std::string other = FirstListed(DriverNames(other_bits), lists.other_bitness);
    std::string install = "Instale " + std::string(install_hint) + ".";
    if (!other.empty())
        return {{},
                "O driver ODBC do PostgreSQL instalado (\"" + LiteralBoxText(other) + "\") é de " +
                    std::to_string(other_bits) + " bits, e este programa é de " +
                    std::to_string(program_bits) + " bits: não pode usá-lo.|" + install};
    return {
        {},
        "Nenhum driver ODBC do PostgreSQL está instalado (procurados: \"PostgreSQL\", \"PostgreSQL Unicode\" "
        "e \"PostgreSQL ANSI\").|" +
            install + " Ou indique o driver na linha Driver= da seção [Configuração] de tandro.cfg."};
}

DriverChoice FindDriver(std::string_view configured) {
    if (!configured.empty()) return {std::string(configured), {}};
    return ChooseDriver(configured, {odbc::InstalledDrivers(), odbc::OtherBitnessDrivers()},
                        static_cast<int>(sizeof(void*) * 8), odbc::DriverInstallHint());
}

std::string BuildConnectionString(const DatabaseSettings& s, std::string_view driver) {
    ServerAddress server = SplitServer(s.server);
    std::string text = "DRIVER=" + DriverValue(driver) + ";DATABASE=" + ConnectionValue(s.database) +
                       ";SERVER=" + ConnectionValue(server.host) + ";PORT=" + std::to_string(server.port) +
                       ";UID=" + ConnectionValue(s.user) + ";PWD=" + ConnectionValue(s.password) +
                       ";SHOWSYSTEMTABLES=1;";
    return std::string(CutText(text, kConnectionStringChars));
}

void OpenDatabase(UserInterface& ui, Database& database, const DatabaseSettings& settings) {
    if (settings.database.empty()) {
        ui.message_box("Aviso", "Banco de dados não configurado!", BoxIcon::Exclamation, BoxButtons::Ok);
        return;
    }
    DriverChoice driver = FindDriver(settings.driver);
    if (driver.driver.empty()) {
        ui.message_box("Erro (" + std::to_string(store::kDriverError) + ")", driver.problem, BoxIcon::Stop,
                       BoxButtons::Ok);
        return;
    }
    database.set_connection_string(BuildConnectionString(settings, driver.driver));

    ui.set_busy(true);
    ui.show_wait_window("Inicializando Banco de Dados...", "Aguarde! Conectando banco de dados...",
                        "Este processo pode demorar alguns segundos...");
    ui.process_events(); // the window is on the screen before the connection blocks the thread
    // A connection of its own: it tests this connection string even while tables hold the shared one.
    odbc::Connection test;
    if (!test.connect(database.connection_string())) {
        ui.message_box("Erro (" + std::to_string(store::kDriverError) + ")",
                       LiteralBoxText(test.error().message), BoxIcon::Stop, BoxButtons::Ok);
    }
    ui.hide_wait_window();
    test.disconnect();
    ui.set_busy(false);
}

std::string ExecSql(UserInterface& ui, Database& database, std::string_view statement) {
    return ExecOnQueryCursor(ui, database, statement);
}

std::string ExecSql(UserInterface& ui, SqlTable& table, std::string_view statement) {
    return ExecOnTable(ui, table, statement);
}

// ---- SqlTable ----

namespace {

// An integer column's text; 0 when it is not one.
int64_t ParseInteger(std::string_view text) {
    int64_t value = 0;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? value : 0;
}

// A numeric column's text ("-1234.5", "7", ".25") in units of `places` decimal places, rounded half away
// from zero at the first digit dropped. nullopt when it is no plain decimal or has more than 18 digits.
std::optional<int64_t> ParseDecimalUnits(std::string_view text, int places) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() && fraction.empty()) return std::nullopt;
    auto digits = [](std::string_view s) {
        return s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(whole) || !digits(fraction)) return std::nullopt;
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    if (whole.size() + static_cast<size_t>(places) > 18) return std::nullopt;
    int64_t units = 0;
    for (char c : whole) units = units * 10 + (c - '0');
    for (int i = 0; i < places; ++i)
        units = units * 10 + (static_cast<size_t>(i) < fraction.size() ? fraction[i] - '0' : 0);
    if (fraction.size() > static_cast<size_t>(places) && fraction[places] >= '5') ++units;
    return negative ? -units : units;
}

// A date column's text: "yyyy-mm-dd", possibly followed by a time. nullopt for anything else.
std::optional<store::CivilDate> ParseDate(std::string_view text) {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    store::CivilDate date;
    auto part = [&](size_t at, size_t length, int& out) {
        auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + length, out);
        return ec == std::errc() && end == text.data() + at + length;
    };
    if (!part(0, 4, date.year) || !part(5, 2, date.month) || !part(8, 2, date.day)) return std::nullopt;
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return std::nullopt;
    return date;
}

// Rows a block fetch of an SQL-backed table asks the driver for at a time.
constexpr size_t kRowsPerFetch = 256;

// The UTF-16 code units kept of a column for its field: a text field takes at most one character per byte
// and a character at most two units (a longer value is cut by the field all the same); a number or a date
// arrives as a short text.
size_t ColumnUnits(const store::FieldDesc& field) {
    constexpr size_t kNumberUnits = 128;
    if (field.kind == store::FieldKind::String || field.kind == store::FieldKind::CString)
        return 2 * static_cast<size_t>(field.size);
    return kNumberUnits;
}

} // namespace

SqlTable::SqlTable(Database& database, const store::Layout& layout, std::string name)
    : database_(database), layout_(layout), name_(std::move(name)), record_(layout.record_size) {
    clear();
}

void SqlTable::check_record(const store::Layout& layout) const {
    if (&layout != &layout_) {
        std::fprintf(stderr, "orvancom: the record of %s is %.*s, not %.*s\n", name_.c_str(),
                     static_cast<int>(layout_.name.size()), layout_.name.data(),
                     static_cast<int>(layout.name.size()), layout.name.data());
        std::abort();
    }
}

void SqlTable::clear() { store::clear_record(layout_, record_.data()); }

int SqlTable::fail(int code, odbc::Diagnostic driver) {
    error_code_ = code;
    driver_ = std::move(driver);
    return code;
}

std::string SqlTable::error_text() const {
    if (error_code_ == store::kDriverError) return driver_.message;
    return std::string(store::error_text(error_code_));
}

int SqlTable::open() {
    if (open_) return fail(0);
    open_ = true;
    if (connect() != 0) {
        odbc::Diagnostic refused = std::move(driver_);
        close();
        return fail(store::kDriverError, std::move(refused));
    }
    return fail(0);
}

// Takes the shared connection and a statement on it. On failure the table holds neither.
int SqlTable::connect() {
    statement_.close();
    odbc::Diagnostic error;
    connection_ = database_.acquire(error);
    if (connection_ && statement_.open(*connection_)) return fail(0);
    if (connection_) error = statement_.error();
    connection_.reset();
    return fail(store::kDriverError, std::move(error));
}

int SqlTable::close() {
    statement_.close();
    fields_.clear();
    connection_.reset();
    open_ = false;
    return fail(0);
}

int SqlTable::send(std::string_view statement) {
    fields_.clear();
    if (!open_) return fail(store::kFileNotOpen);
    // The server dropped the connection (a restart, an administrator): the statement goes on a new one.
    // When none can be made, the driver's reason is given and the next statement tries again.
    if ((!connection_ || !connection_->alive()) && connect() != 0) return error_code_;
    if (!statement_.execute(statement)) return fail(store::kDriverError, statement_.error());
    // The columns that have a field are fetched in blocks into bound buffers, each as long as its field
    // can use; the others are never read.
    std::vector<odbc::Statement::TextColumn> bound;
    int columns = statement_.column_count();
    for (int c = 1; c <= columns; ++c) {
        int field = layout_.find_field(statement_.column_name(c));
        if (field < 0) continue;
        fields_.push_back(field);
        bound.push_back({c, ColumnUnits(layout_.fields[field])});
    }
    if (!bound.empty() && !statement_.bind_texts(bound, kRowsPerFetch))
        return fail(store::kDriverError, statement_.error());
    return fail(0);
}

int SqlTable::next() {
    if (!open_) return fail(store::kFileNotOpen);
    if (!statement_.is_open()) return fail(store::kRecordNotAvailable); // no statement went out
    if (fields_.empty()) { // no column of the result has a field: the rows are counted, nothing is read
        switch (statement_.fetch()) {
        case odbc::Statement::Fetched::NoRow: return fail(store::kRecordNotAvailable);
        case odbc::Statement::Fetched::Error: return fail(store::kDriverError, statement_.error());
        case odbc::Statement::Fetched::Row: clear(); return fail(0);
        }
    }
    switch (statement_.next_bound_row()) {
    case odbc::Statement::Fetched::NoRow: return fail(store::kRecordNotAvailable);
    case odbc::Statement::Fetched::Error: return fail(store::kDriverError, statement_.error());
    case odbc::Statement::Fetched::Row: break;
    }
    clear();
    for (size_t c = 0; c < fields_.size(); ++c) {
        std::optional<std::u16string_view> value = statement_.bound_text(c);
        store_column(layout_.fields[fields_[c]], value ? std::optional(odbc::ToUtf8(*value)) : std::nullopt);
    }
    return fail(0);
}

// Stores a column's text into its field (the first element of an array field). NULL and a text the
// field cannot take leave the field cleared.
void SqlTable::store_column(const store::FieldDesc& field, const std::optional<std::string>& value) {
    if (!value) return;
    uint8_t* p = record_.data() + field.offset;
    const std::string& text = *value;
    switch (field.kind) {
    case store::FieldKind::Byte: *p = static_cast<uint8_t>(ParseInteger(text)); break;
    case store::FieldKind::Long:
        *reinterpret_cast<store::Long*>(p) = static_cast<int32_t>(ParseInteger(text));
        break;
    case store::FieldKind::Real:
        *reinterpret_cast<store::Real*>(p) = std::strtod(text.c_str(), nullptr);
        break;
    case store::FieldKind::Date:
        if (auto date = ParseDate(text)) reinterpret_cast<store::Date*>(p)->set(*date);
        break;
    case store::FieldKind::Decimal: {
        std::optional<int64_t> units = ParseDecimalUnits(text, field.places);
        if (!units && text.find_first_of("eE") != std::string::npos) // a float column's exponent form
            units = store::decimal::round_units(std::strtod(text.c_str(), nullptr), field.places);
        if (units) store::decimal::store(p, field.size, *units);
        break;
    }
    case store::FieldKind::String:
    case store::FieldKind::CString: {
        store::store_text(field, p, utf8_to_cp1252(text));
        break;
    }
    }
}

} // namespace orvan
