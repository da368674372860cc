/* A Windows program that reaches the head office's database as the program does: through the system's
 * odbc32, with the connection string the program builds (the driver under the name the 32-bit Windows
 * installer registers, "PostgreSQL Unicode", server, port, user, password) and its wide-character calls.
 * Under Wine, odbc32 hands the calls to the host's i386 unixODBC and its PostgreSQL driver, so this shows
 * whether a head office can run under Wine.
 *
 * Usage: odbc_caller PORT. Checks that the driver manager's list (SQLDriversW, where the program looks for
 * its driver) holds "PostgreSQL Unicode", connects to the database "postgres" on 127.0.0.1:PORT as the
 * test role, reads a text with accents back from the server, and checks that a wrong password is refused
 * with the driver's diagnostic. Prints one line per failed check and exits with 1 when any failed. */
#include <windows.h>

#include <sql.h>
#include <sqlext.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static int failures = 0;

static void fail(const char* what, const char* detail) {
    printf("FAILED: %s%s%s\n", what, detail && *detail ? ": " : "", detail ? detail : "");
    ++failures;
}

/* The first diagnostic record of a handle, in UTF-8 (the console shows it as it is). */
static void diagnostic(SQLSMALLINT type, SQLHANDLE handle, char* text, int size) {
    SQLWCHAR state[6] = {0}, message[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    text[0] = '\0';
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, 1, state, &native, message, 512, &length))) return;
    char state8[16] = {0}, message8[1024] = {0};
    WideCharToMultiByte(CP_UTF8, 0, (const wchar_t*)state, -1, state8, sizeof state8, NULL, NULL);
    WideCharToMultiByte(CP_UTF8, 0, (const wchar_t*)message, -1, message8, sizeof message8, NULL, NULL);
    snprintf(text, size, "[%s] %s", state8, message8);
}

/* The connection string of the program's head office (see BuildConnectionString). */
static void connection_string(wchar_t* out, size_t size, int port, const char* password) {
    swprintf(out, size,
             L"DRIVER={PostgreSQL Unicode};DATABASE=postgres;SERVER=127.0.0.1;PORT=%d;UID=orvan;PWD=%hs;"
             L"SHOWSYSTEMTABLES=1;",
             port, password);
}

/* Connects with the password; on success runs the query and checks the text that comes back. */
static void try_connection(SQLHENV env, int port, const char* password, int expect_connected) {
    SQLHDBC dbc = SQL_NULL_HDBC;
    char detail[1200];
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        fail("no connection handle", NULL);
        return;
    }
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, (SQLPOINTER)(INT_PTR)15, 0);
    wchar_t text[256];
    connection_string(text, 256, port, password);
    SQLRETURN connected =
        SQLDriverConnectW(dbc, NULL, (SQLWCHAR*)text, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!expect_connected) {
        if (SQL_SUCCEEDED(connected)) {
            fail("a wrong password was let in", NULL);
            SQLDisconnect(dbc);
        } else {
            diagnostic(SQL_HANDLE_DBC, dbc, detail, sizeof detail);
            if (strstr(detail, "password") == NULL)
                fail("a wrong password's diagnostic does not say so", detail);
        }
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return;
    }
    if (!SQL_SUCCEEDED(connected)) {
        diagnostic(SQL_HANDLE_DBC, dbc, detail, sizeof detail);
        fail("no connection to the test server", detail);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return;
    }

    /* A text with accents made by the server, and the role the server sees: both ways of the wide calls. */
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    const wchar_t* query =
        L"SELECT 'Comunica' || chr(231) || chr(227) || 'o conclu' || chr(237) || 'da', current_user";
    if (!SQL_SUCCEEDED(SQLExecDirectW(stmt, (SQLWCHAR*)query, SQL_NTS))) {
        diagnostic(SQL_HANDLE_STMT, stmt, detail, sizeof detail);
        fail("the query failed", detail);
    } else if (!SQL_SUCCEEDED(SQLFetch(stmt))) {
        fail("the query returned no row", NULL);
    } else {
        SQLWCHAR words[64] = {0}, role[64] = {0};
        SQLLEN length = 0;
        SQLGetData(stmt, 1, SQL_C_WCHAR, words, sizeof words, &length);
        if (wcscmp((const wchar_t*)words, L"Comunica\u00e7\u00e3o conclu\u00edda") != 0)
            fail("the text with accents came back changed", NULL);
        SQLGetData(stmt, 2, SQL_C_WCHAR, role, sizeof role, &length);
        if (wcscmp((const wchar_t*)role, L"orvan") != 0) fail("the server sees another role", NULL);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

/* Whether the driver manager lists a driver of this name. */
static int driver_listed(SQLHENV env, const wchar_t* wanted) {
    SQLWCHAR name[256];
    SQLSMALLINT length = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (int i = 0; i < 1000; ++i) {
        if (!SQL_SUCCEEDED(SQLDriversW(env, direction, name, 256, &length, NULL, 0, NULL))) return 0;
        if (wcscmp((const wchar_t*)name, wanted) == 0) return 1;
        direction = SQL_FETCH_NEXT;
    }
    return 0;
}

int main(int argc, char** argv) {
    int port = argc == 2 ? atoi(argv[1]) : 0;
    if (port < 1 || port > 65535) {
        printf("usage: odbc_caller PORT\n");
        return 2;
    }
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        printf("FAILED: odbc32 gives no environment handle\n");
        return 1;
    }
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    if (!driver_listed(env, L"PostgreSQL Unicode"))
        fail("the driver manager does not list \"PostgreSQL Unicode\"", NULL);
    try_connection(env, port, "orvan", 1);
    try_connection(env, port, "errada", 0);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return failures ? 1 : 0;
}
