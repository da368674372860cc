// The RAII layer over ODBC: handles, connection, statement, diagnostics, UTF-16 conversion.
#include "services/odbc.h"
#include "common/text.h"
#include "cp1252.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace orvan::odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver's wide characters are UTF-16 units");

namespace {

const SQLWCHAR* Wide(const std::u16string& text) { return reinterpret_cast<const SQLWCHAR*>(text.c_str()); }

constexpr SQLULEN kLoginTimeoutSeconds = 30;

bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

} // namespace

// Decodes one UTF-8 sequence per pass and emits one or two UTF-16 units. Reserving the byte count
// is enough, since no sequence yields more units than it has bytes: a four-byte sequence gives two
// units.
std::u16string ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        size_t length = DecodeUtf8(utf8, i, cp);
        // A malformed byte, and each byte of an encoded surrogate, becomes U+FFFD.
        if (length == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) {
            cp = 0xFFFD;
            length = 1;
        }
        // Code points past the BMP split into a surrogate pair. For example, U+1F600 less 0x10000
        // is 0xF600; its high ten bits 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00.
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return out;
}

// Reverses ToUtf16: a valid high/low pair joins into one code point, and each other unit is taken
// as it stands.
std::string ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The pre-increment
            // consumes the low unit so the loop skips it.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD; // a lone surrogate
        }
        append_utf8(out, cp);
    }
    return out;
}

// ---- Handle ----

Handle& Handle::operator=(Handle&& other) noexcept {
    // The self-check keeps reset() from freeing the handle that is about to be taken over. Any
    // handle held before is freed first, and the source is left null so its destructor frees
    // nothing.
    if (this != &other) {
        reset();
        type_ = std::exchange(other.type_, SQLSMALLINT{0});
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void Handle::reset() {
    // Only a non-null handle is freed, so reset() can run any number of times.
    if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
    handle_ = SQL_NULL_HANDLE;
}

Diagnostic Handle::diagnostic() const { return DiagnosticOf(type_, handle_); }

// Reads only the first diagnostic record. A null handle, or a failed read, gives an empty
// Diagnostic.
Diagnostic DiagnosticOf(SQLSMALLINT type, SQLHANDLE handle) {
    Diagnostic d;
    if (!handle) return d;
    // Five SQLSTATE characters plus the terminating zero.
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::vector<SQLWCHAR> message(1024);
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(type, handle, 1, state, &native, message.data(),
                                  static_cast<SQLSMALLINT>(message.size()), &length);
    // A message cut to fit the buffer reports its full length in characters. The buffer grows to
    // that length plus one and the record is read again.
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
        message.resize(length + 1);
        rc = SQLGetDiagRecW(type, handle, 1, state, &native, message.data(),
                            static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (!Succeeded(rc)) return d;
    auto text = [](const SQLWCHAR* w, size_t n) {
        return ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(w), n));
    };
    d.state = text(state, 5);
    d.native = native;
    // Keeps the copied length inside the buffer, without its terminating zero, whatever length the
    // driver reports.
    size_t n = std::min<size_t>(length, message.size() - 1);
    d.message = text(message.data(), n);
    // Trailing spaces and line breaks of the driver's message are dropped.
    while (!d.message.empty() && std::isspace(static_cast<unsigned char>(d.message.back())))
        d.message.pop_back();
    return d;
}

// ---- Connection ----

bool Connection::connect(std::string_view connection_string) {
    // A new connect first drops any earlier connection and clears the old error. The environment
    // handle is kept and reused across connections.
    disconnect();
    error_ = {};
    if (!env_) {
        SQLHANDLE env = SQL_NULL_HANDLE;
        if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
            error_.message = "ODBC: no environment handle";
            return false;
        }
        env_ = Handle(SQL_HANDLE_ENV, env);
        // The ODBC version is set on the environment before any connection handle is allocated
        // from it.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    SQLHANDLE dbc = SQL_NULL_HANDLE;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env_.get(), &dbc))) {
        error_ = env_.diagnostic();
        return false;
    }
    dbc_ = Handle(SQL_HANDLE_DBC, dbc);
    // A server that takes the connection but never answers must not hold the program forever.
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0);
    std::u16string wide = ToUtf16(connection_string);
    SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, const_cast<SQLWCHAR*>(Wide(wide)), SQL_NTS, nullptr, 0,
                                     nullptr, SQL_DRIVER_NOPROMPT);
    if (!Succeeded(rc)) {
        error_ = dbc_.diagnostic();
        // On a failed connect the handle is freed and connected_ stays false, so disconnect() will
        // not call SQLDisconnect on it.
        dbc_.reset();
        return false;
    }
    connected_ = true;
    return true;
}

// If the driver cannot report SQL_ATTR_CONNECTION_DEAD, the connection is taken as alive; only a
// reported dead connection returns false.
bool Connection::alive() const {
    if (!connected_) return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (!Succeeded(SQLGetConnectAttr(dbc_.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))) return true;
    return dead == SQL_CD_FALSE;
}

void Connection::disconnect() {
    // SQLDisconnect runs only on a connection that succeeded; the handle is freed in either case.
    if (connected_) SQLDisconnect(dbc_.get());
    connected_ = false;
    dbc_.reset();
}

// ---- Drivers ----

std::vector<std::string> InstalledDrivers() {
    std::vector<std::string> names;
    SQLHANDLE env = SQL_NULL_HANDLE;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return names;
    // The environment is used only for this listing and is freed on every return by its owning
    // Handle.
    Handle owner(SQL_HANDLE_ENV, env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // A name longer than the buffer arrives cut (SQL_SUCCESS_WITH_INFO): no PostgreSQL driver's is.
    SQLWCHAR name[256];
    SQLSMALLINT length = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    // Bounded: a driver manager that never says SQL_NO_DATA must not hold the program.
    for (int i = 0; i < 1000; ++i) {
        SQLRETURN rc = SQLDriversW(env, direction, name, 256, &length, nullptr, 0, nullptr);
        if (!Succeeded(rc)) break;
        // A negative length counts as zero, and a cut name keeps at most 255 units.
        size_t n = std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), 255);
        names.push_back(ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(name), n)));
        direction = SQL_FETCH_NEXT;
    }
    return names;
}

// ---- Statement ----

bool Statement::open(Connection& connection) {
    close();
    error_ = {};
    SQLHANDLE stmt = SQL_NULL_HANDLE;
    if (!connection.connected() || !Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection.native(), &stmt))) {
        // The connection's diagnostic is read only when it is connected. When nothing explains the
        // failure, the fixed message is used.
        if (connection.connected()) error_ = DiagnosticOf(SQL_HANDLE_DBC, connection.native());
        if (error_.empty()) error_.message = "ODBC: not connected";
        return false;
    }
    stmt_ = Handle(SQL_HANDLE_STMT, stmt);
    return true;
}

void Statement::close() { stmt_.reset(); }

void Statement::fail() { error_ = stmt_.diagnostic(); }

bool Statement::execute(std::string_view sql) {
    error_ = {};
    if (!stmt_) return false;
    // Closes any open cursor so the handle can run a new statement.
    SQLFreeStmt(stmt_.get(), SQL_CLOSE); // a result still open from an earlier statement
    // Execution drops the column bindings, so bind_texts must be called after execute, not before
    // it.
    unbind();
    std::u16string wide = ToUtf16(sql);
    SQLRETURN rc = SQLExecDirectW(stmt_.get(), const_cast<SQLWCHAR*>(Wide(wide)), SQL_NTS);
    // SQL_NO_DATA: a searched UPDATE or DELETE that touched no row, which is no failure.
    if (Succeeded(rc) || rc == SQL_NO_DATA) return true;
    fail();
    return false;
}

Statement::Fetched Statement::fetch() {
    error_ = {};
    if (!stmt_) return Fetched::Error;
    // A statement without a result set has no columns; that is reported as no row rather than as
    // an error.
    if (column_count() == 0) return Fetched::NoRow; // nothing to fetch after an UPDATE, INSERT, ...
    SQLRETURN rc = SQLFetch(stmt_.get());
    if (Succeeded(rc)) return Fetched::Row;
    if (rc == SQL_NO_DATA) return Fetched::NoRow;
    fail();
    return Fetched::Error;
}

int Statement::column_count() {
    SQLSMALLINT count = 0;
    if (!stmt_ || !Succeeded(SQLNumResultCols(stmt_.get(), &count))) return 0;
    return count;
}

// Columns are numbered from 1. A failed description gives an empty name.
std::string Statement::column_name(int column) {
    SQLWCHAR name[256];
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!stmt_ || !Succeeded(SQLDescribeColW(stmt_.get(), static_cast<SQLUSMALLINT>(column), name,
                                             static_cast<SQLSMALLINT>(std::size(name)), &length, &type, &size,
                                             &digits, &nullable)))
        return {};
    size_t n = std::min<size_t>(length, std::size(name) - 1);
    return ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(name), n));
}

// Reads a column of the current row as UTF-16 in parts, then converts the whole value. SQL NULL
// and failure both give nullopt; only a failure sets error_.
std::optional<std::string> Statement::text(int column) {
    error_ = {};
    if (!stmt_) return std::nullopt;
    std::u16string value;
    SQLWCHAR chunk[2048];
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(stmt_.get(), static_cast<SQLUSMALLINT>(column), SQL_C_WCHAR, chunk,
                                  sizeof chunk, &indicator);
        if (rc == SQL_NO_DATA) break; // every part has been read
        if (!Succeeded(rc)) {
            fail();
            return std::nullopt;
        }
        if (indicator == SQL_NULL_DATA) return std::nullopt;
        // A chunk holds what fits before its terminating zero; the last one holds what is left.
        size_t capacity = std::size(chunk) - 1;
        // The indicator gives the bytes still to read. For example, a 5000-unit value is read as
        // 2047 units, then 2047 more, then the last 906 with SQL_SUCCESS.
        size_t units =
            indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) / sizeof(SQLWCHAR) > capacity
                ? capacity
                : static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
        value.append(reinterpret_cast<const char16_t*>(chunk), units);
        // SQL_SUCCESS marks the last part; SQL_SUCCESS_WITH_INFO means more remains.
        if (rc == SQL_SUCCESS) break;
    }
    return ToUtf8(value);
}

// Returns the statement to fetching one row at a time without a row count, as it was before
// bind_texts.
void Statement::unbind() {
    if (bound_.empty()) return;
    SQLFreeStmt(stmt_.get(), SQL_UNBIND);
    SQLSetStmtAttr(stmt_.get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
    SQLSetStmtAttr(stmt_.get(), SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    bound_.clear();
}

// Binds each column to an array of rows values so that one SQLFetch fills a whole block. Each row
// slot has room for units wide characters plus a terminator. For example, units 10 and rows 100
// give 1100 wide characters, 22 bytes per slot.
bool Statement::bind_texts(const std::vector<TextColumn>& columns, size_t rows) {
    error_ = {};
    if (!stmt_ || rows == 0) return false;
    unbind();
    *rows_fetched_ = 0;
    row_in_block_ = 0;
    if (!Succeeded(SQLSetStmtAttr(stmt_.get(), SQL_ATTR_ROW_BIND_TYPE,
                                  reinterpret_cast<SQLPOINTER>(SQLULEN{SQL_BIND_BY_COLUMN}), 0)) ||
        !Succeeded(
            SQLSetStmtAttr(stmt_.get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0)) ||
        !Succeeded(SQLSetStmtAttr(stmt_.get(), SQL_ATTR_ROWS_FETCHED_PTR, rows_fetched_.get(), 0))) {
        fail();
        return false;
    }
    bound_.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        BoundColumn& b = bound_[i];
        b.units = columns[i].units;
        b.values.assign(rows * (b.units + 1), 0);
        b.indicators.assign(rows, 0);
        if (!Succeeded(SQLBindCol(stmt_.get(), static_cast<SQLUSMALLINT>(columns[i].column), SQL_C_WCHAR,
                                  b.values.data(), static_cast<SQLLEN>((b.units + 1) * sizeof(SQLWCHAR)),
                                  b.indicators.data()))) {
            fail();
            // A failed bind undoes the bindings already made, so none stay attached to vectors
            // that are about to be cleared.
            unbind();
            return false;
        }
    }
    return true;
}

// Steps through the rows of the block already fetched. Only after the last one does it fetch the
// next block and restart at its first row.
Statement::Fetched Statement::next_bound_row() {
    if (row_in_block_ + 1 < *rows_fetched_) {
        ++row_in_block_;
        return Fetched::Row;
    }
    *rows_fetched_ = 0;
    row_in_block_ = 0;
    Fetched fetched = fetch();
    // A fetch that succeeds yet fills no rows ends the rows.
    if (fetched == Fetched::Row && *rows_fetched_ == 0) return Fetched::NoRow;
    return fetched;
}

// index counts the TextColumn entries in the order they were given to bind_texts; it is not the
// column number. The view points into the bound buffer and holds only until the next fetch.
std::optional<std::u16string_view> Statement::bound_text(size_t index) const {
    const BoundColumn& b = bound_[index];
    SQLLEN indicator = b.indicators[row_in_block_];
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    // A value longer than the slot is cut to units. For example, units 10 and indicator 30 bytes
    // (15 units) give 10 units.
    size_t units = indicator == SQL_NO_TOTAL || indicator < 0
                       ? b.units
                       : std::min(b.units, static_cast<size_t>(indicator) / sizeof(SQLWCHAR));
    return std::u16string_view(
        reinterpret_cast<const char16_t*>(b.values.data() + row_in_block_ * (b.units + 1)), units);
}

} // namespace orvan::odbc
