// A small RAII layer over the ODBC calls the program makes: one environment, connections, statements,
// and the driver's diagnostics. Texts cross it as UTF-8; it talks to the driver in UTF-16 (the "W"
// calls), so accented texts arrive exactly whatever the database's encoding.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/odbc_system.h"

namespace orvan::odbc {

// What the driver said about the last failed call: SQLSTATE, its native error number and its message.
// All empty when the driver gave no diagnostic.
struct Diagnostic {
    std::string state;   // five-character SQLSTATE ("08001"), empty when none
    long native = 0;     // the driver's or the database's own error number
    std::string message; // the driver's message text, UTF-8

    bool empty() const { return message.empty(); }
};

// The first diagnostic record of a handle after a failed call.
Diagnostic DiagnosticOf(SQLSMALLINT type, SQLHANDLE handle);

// Owns one ODBC handle of one type and frees it on destruction.
class Handle {
  public:
    Handle() = default;
    Handle(SQLSMALLINT type, SQLHANDLE handle) : type_(type), handle_(handle) {}
    Handle(Handle&& other) noexcept { *this = std::move(other); }
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    SQLHANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }
    void reset();

    // The first diagnostic record of this handle after a failed call.
    Diagnostic diagnostic() const;

  private:
    SQLSMALLINT type_ = 0;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// One connection to a data source, opened with a driver connection string.
class Connection {
  public:
    Connection() = default;
    Connection(Connection&&) = default;
    Connection& operator=(Connection&&) = default;
    ~Connection() { disconnect(); }

    // Connects without prompting. False on failure, with the driver's diagnostic in error(). Statements
    // opened on the connection must be closed before it disconnects.
    bool connect(std::string_view connection_string);
    void disconnect();
    bool connected() const { return connected_; }
    // Connected, and the driver has not seen the server drop the connection.
    bool alive() const;

    SQLHDBC native() const { return dbc_.get(); }
    const Diagnostic& error() const { return error_; }

  private:
    Handle env_;
    Handle dbc_;
    bool connected_ = false;
    Diagnostic error_;
};

// One statement on a connection: send SQL, fetch the rows of its result, read their columns.
class Statement {
  public:
    enum class Fetched { Row, NoRow, Error };

    Statement() = default;
    // False when the connection cannot give a statement handle; error() says why.
    bool open(Connection& connection);
    void close();
    bool is_open() const { return static_cast<bool>(stmt_); }

    // Sends the statement. False when the driver refused it; error() holds its diagnostic, which may be
    // empty when the driver gave none.
    bool execute(std::string_view sql);

    // Fetches the next row. NoRow at the end of the result and when the statement has no result at all.
    Fetched fetch();

    // Columns of the current result (0 when the statement produced none), numbered from 1.
    int column_count();
    std::string column_name(int column);

    // The value of a column of the current row as text (UTF-8), nullopt for NULL or a failed read (then
    // error() says why).
    std::optional<std::string> text(int column);

    // Block fetches into bound buffers, for results read column by column into records: after execute(),
    // bind the columns wanted as UTF-16 texts of up to `units` code units each (a longer value arrives cut
    // there), then read the rows with next_bound_row(), which fetches `rows` at a time from the driver, and
    // their values with bound_text(). The binding ends with the next execute().
    struct TextColumn {
        int column;   // numbered from 1
        size_t units; // longest value kept, in UTF-16 code units
    };
    bool bind_texts(const std::vector<TextColumn>& columns, size_t rows);
    Fetched next_bound_row();
    // The value of the `index`-th bound column (in the order bound) of the current row; nullopt for NULL.
    std::optional<std::u16string_view> bound_text(size_t index) const;

    const Diagnostic& error() const { return error_; }

  private:
    // One bound column: a block of `rows` values of `units` code units and a terminating zero each.
    struct BoundColumn {
        size_t units = 0;
        std::vector<SQLWCHAR> values;
        std::vector<SQLLEN> indicators; // byte length of each value, or SQL_NULL_DATA
    };

    Handle stmt_;
    Diagnostic error_;
    std::vector<BoundColumn> bound_;
    // Where the driver puts the count of rows of the last block fetch: allocated apart, because the driver
    // keeps its address while the statement moves.
    std::unique_ptr<SQLULEN> rows_fetched_ = std::make_unique<SQLULEN>(0);
    size_t row_in_block_ = 0; // the current row of the block
    void fail();
    void unbind();
};

// The names of the drivers the driver manager offers this program (SQLDrivers), in its order: on Windows
// those of the program's own bitness. Empty when it lists none or gives no environment.
std::vector<std::string> InstalledDrivers();

// UTF-8 <-> UTF-16 as the driver's wide calls take them. Malformed UTF-8 becomes U+FFFD.
std::u16string ToUtf16(std::string_view utf8);
std::string ToUtf8(std::u16string_view utf16);

} // namespace orvan::odbc
