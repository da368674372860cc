// Database access against the real PostgreSQL server of the test fixture (127.0.0.1 on the fixture's
// port, role orvan): the connection test at start-up, free statements and the SQL-backed tables.
#include "cp1252.h"
#include "layouts.h"
#include "recording_ui.h"
#include "scratch_database.h"
#include "services/database.h"
#include "services/odbc.h"
#include "table.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

using orvan::BoxIcon;
using orvan::Database;
using orvan::DatabaseSettings;
using orvan::ExecSql;
using orvan::OpenDatabase;
using orvan::testing::RecordingUi;

namespace orvan::testing {
namespace {

using orvan::testing::AdminConnection;
using orvan::testing::ScratchDatabase;

std::string Cp1252(std::string_view utf8) { return orvan::utf8_to_cp1252(utf8); }

} // namespace

TEST(ConnectionString, JoinsTheSettingsAsTheyAreAndCutsAt199Characters) {
    EXPECT_EQ(orvan::BuildConnectionString({"gestao", "10.0.0.5", "ana", "se=nh@"}, "PostgreSQL"),
              "DRIVER=PostgreSQL;DATABASE=gestao;SERVER=10.0.0.5;PORT=5432;UID=ana;PWD=se=nh@;"
              "SHOWSYSTEMTABLES=1;");
    // A value with ";" or "{" would break the string apart: it goes in braces, "}" doubled.
    EXPECT_EQ(orvan::BuildConnectionString({"{gestao}", "srv", "a{n}a", "a;b}c"}, "PostgreSQL"),
              "DRIVER=PostgreSQL;DATABASE={{gestao}}};SERVER=srv;PORT=5432;UID={a{n}}a};PWD={a;b}}c};"
              "SHOWSYSTEMTABLES=1;");
    // A driver's name with spaces or parentheses goes in braces; a plain name or a library's path does not.
    const std::pair<std::string, std::string> drivers[] = {
        {"PostgreSQL Unicode", "DRIVER={PostgreSQL Unicode};"},
        {"PostgreSQL ANSI(x64)", "DRIVER={PostgreSQL ANSI(x64)};"},
        {"Post}gre", "DRIVER={Post}}gre};"},
        {"/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so",
         "DRIVER=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so;"},
    };
    for (const auto& [driver, written] : drivers)
        EXPECT_EQ(orvan::BuildConnectionString({"gestao", "srv", "ana", "pw"}, driver),
                  written + "DATABASE=gestao;SERVER=srv;PORT=5432;UID=ana;PWD=pw;SHOWSYSTEMTABLES=1;");

    // Characters, not bytes: 67 characters before the password, so 120 letters and 12 of the 20
    // two-byte cedillas make the 199.
    auto repeat = [](std::string_view piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += piece;
        return text;
    };
    std::string cut = orvan::BuildConnectionString(
        {"gestao", "srv", "ana", repeat("x", 120) + repeat("ç", 20)}, "PostgreSQL");
    EXPECT_EQ(cut, "DRIVER=PostgreSQL;DATABASE=gestao;SERVER=srv;PORT=5432;UID=ana;PWD=" + repeat("x", 120) +
                       repeat("ç", 12));
}

TEST(ConnectionString, TakesThePortOfServidorOnlyWhenItIsOne) {
    struct Case {
        std::string server;
        std::string server_and_port; // as the connection string writes them
    };
    const Case cases[] = {
        {"10.0.0.5", "SERVER=10.0.0.5;PORT=5432"},
        {"db.local:5433", "SERVER=db.local;PORT=5433"},
        {"db:1", "SERVER=db;PORT=1"},
        {"db:65535", "SERVER=db;PORT=65535"},
        {"db:05433", "SERVER=db;PORT=5433"},
        {":5433", "SERVER=;PORT=5433"},
        {"[::1]:5433", "SERVER=::1;PORT=5433"},
        {"[fe80::1]", "SERVER=fe80::1;PORT=5432"},
        // No port: the whole text is the host and the port stays 5432.
        {"db:0", "SERVER=db:0;PORT=5432"},
        {"db:65536", "SERVER=db:65536;PORT=5432"},
        {"db:123456", "SERVER=db:123456;PORT=5432"},
        {"db:", "SERVER=db:;PORT=5432"},
        {"db:54x", "SERVER=db:54x;PORT=5432"},
        {"db:+5433", "SERVER=db:+5433;PORT=5432"},
        {"db: 5433", "SERVER=db: 5433;PORT=5432"},
        {"::1", "SERVER=::1;PORT=5432"},
        {"fe80::1:5433", "SERVER=fe80::1:5433;PORT=5432"},
        {"[::1]:0", "SERVER=[::1]:0;PORT=5432"},
        {"[::1]x", "SERVER=[::1]x;PORT=5432"},
        // A host with ";" still goes in braces, its port apart.
        {"a;b:5433", "SERVER={a;b};PORT=5433"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orvan::BuildConnectionString({"gestao", c.server, "ana", "pw"}, "PostgreSQL"),
                  "DRIVER=PostgreSQL;DATABASE=gestao;" + c.server_and_port +
                      ";UID=ana;PWD=pw;SHOWSYSTEMTABLES=1;")
            << c.server;
    }
}

TEST(OpenDatabase, WithoutADatabaseNameWarnsAndOpensNothing) {
    RecordingUi ui;
    Database database;
    ScratchDatabase db;
    OpenDatabase(ui, database, db.settings());
    DatabaseSettings none = db.settings();
    none.database.clear();

    OpenDatabase(ui, database, none);

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Aviso");
    EXPECT_EQ(ui.boxes[0].text, "Banco de dados não configurado!");
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Exclamation);
    EXPECT_EQ(ui.wait_windows.size(), 1u) << "no wait window for a missing name";
    // The connection string of before stays set: it is still used.
    EXPECT_EQ(ExecSql(ui, database, "SELECT current_database()"), db.name());
}

TEST(OpenDatabase, ConnectsBehindTheWaitWindowAndKeepsNoConnection) {
    RecordingUi ui;
    Database database;
    ScratchDatabase db;

    OpenDatabase(ui, database, db.settings());

    EXPECT_TRUE(ui.boxes.empty());
    ASSERT_EQ(ui.wait_windows.size(), 1u);
    EXPECT_EQ(ui.wait_windows[0], "Inicializando Banco de Dados...");
    const std::vector<std::string> lines{"Aguarde! Conectando banco de dados...",
                                         "Este processo pode demorar alguns segundos..."};
    EXPECT_EQ(ui.wait_window_lines, lines);
    EXPECT_FALSE(ui.wait_window_open);
    EXPECT_EQ(ui.busy_depth, 0);
    EXPECT_EQ(db.program_connections(), 0);
}

TEST(OpenDatabase, AWrongPasswordShowsTheDriversTextAndTheProgramGoesOn) {
    RecordingUi ui;
    Database database;
    ScratchDatabase db;
    DatabaseSettings wrong = db.settings();
    wrong.password = "not-the-password";

    OpenDatabase(ui, database, wrong);

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Erro (90)");
    EXPECT_NE(ui.boxes[0].text.find("password authentication failed for user \"orvan\""), std::string::npos)
        << ui.boxes[0].text;
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Stop);
    EXPECT_FALSE(ui.wait_window_open);
    EXPECT_EQ(ui.busy_depth, 0);
    EXPECT_FALSE(ui.ended);

    // The program goes on: once the password is right, statements reach the database.
    OpenDatabase(ui, database, db.settings());
    EXPECT_EQ(ExecSql(ui, database, "SELECT 'ok'"), "ok");
    EXPECT_EQ(ui.boxes.size(), 1u);
}

// A server that is down, and one that takes the connection but never answers (hung, or behind a stalled
// link), stand at a Unix socket folder of their own given as "Servidor". Either way the wait ends with
// the driver's own text, the silent one once the 30-second login time-out has run out.
TEST(OpenDatabase, AServerThatIsDownOrSilentEndsTheWaitWithTheDriversText) {
    char folder[] = "/tmp/orvpg_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string silent_folder = std::string(folder) + "/silent";
    std::filesystem::create_directory(silent_folder);
    // Listening without ever accepting: the system completes the connection, nobody answers it.
    int silent = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = silent_folder + "/.s.PGSQL.5432"; // "Servidor" names no port: 5432
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 8), 0);

    struct Case {
        std::string server;
        const char* driver_text;
    };
    const Case cases[] = {
        {std::string(folder), "No such file or directory"},
        {silent_folder, "timeout expired"},
    };
    for (const Case& c : cases) {
        RecordingUi ui;
        Database database;
        DatabaseSettings settings{"gestao", c.server, "orvan", "orvan"};
        OpenDatabase(ui, database, settings);
        ASSERT_EQ(ui.boxes.size(), 1u) << c.server;
        EXPECT_EQ(ui.boxes[0].caption, "Erro (90)");
        EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Stop);
        EXPECT_EQ(ui.boxes[0].buttons, orvan::BoxButtons::Ok);
        EXPECT_NE(ui.boxes[0].text.find(c.driver_text), std::string::npos) << ui.boxes[0].text;
        EXPECT_FALSE(ui.wait_window_open);
        EXPECT_EQ(ui.busy_depth, 0);
        EXPECT_FALSE(ui.ended);
    }
    close(silent);
    std::filesystem::remove_all(folder);
}

// Passwords with the connection string's own characters (";" ends a value, braces enclose one) connect
// all the same: the fixture's roles have such passwords.
TEST(OpenDatabase, PasswordsWithTheConnectionStringsCharactersStillConnect) {
    ScratchDatabase db;
    const std::pair<const char*, const char*> roles[] = {
        {"orvan_semicolon", "se;nha}1"}, {"orvan_braces", "{se;nha}{1}"}, {"orvan_brace_inside", "ab{cd}e"}};
    for (const auto& [role, password] : roles) {
        SCOPED_TRACE(role);
        RecordingUi ui;
        Database database;
        DatabaseSettings settings = db.settings();
        settings.user = role;
        settings.password = password;

        OpenDatabase(ui, database, settings);

        EXPECT_TRUE(ui.boxes.empty()) << ui.boxes[0].text;
        EXPECT_EQ(ExecSql(ui, database, "SELECT current_user"), role);
    }
}

// The fixture's server listens on a port of its own, never 5432: "Servidor" names it.
TEST(OpenDatabase, ReachesTheServerOnThePortServidorNames) {
    RecordingUi ui;
    Database database;
    ScratchDatabase db;
    const int port = orvan::testing::TestPostgresPort();
    ASSERT_NE(port, 0) << "no port file: the fixture has not run";
    ASSERT_NE(port, 5432);
    DatabaseSettings settings = db.settings();
    ASSERT_EQ(settings.server, "127.0.0.1:" + std::to_string(port));

    OpenDatabase(ui, database, settings);

    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes[0].text;
    EXPECT_EQ(ExecSql(ui, database, "SELECT inet_server_port()"), std::to_string(port));
    EXPECT_EQ(ExecSql(ui, database, "SELECT current_database()"), db.name());
}

TEST(ExecSql, WithoutATableReturnsTheFirstColumnOrTheStatementsOutcome) {
    RecordingUi ui;
    Database database;
    ScratchDatabase db;
    db.admin().exec("INSERT INTO tandro.ctr (id_ctr, numero, obs) VALUES (1, 'A-1', NULL)");
    OpenDatabase(ui, database, db.settings());

    struct Case {
        const char* statement;
        std::string expected;
    };
    const Case cases[] = {
        {"select numero from tandro.ctr where id_ctr=2", ""},         // lower-case SELECT, no row
        {"SELECT numero, obs FROM tandro.ctr WHERE id_ctr=1", "A-1"}, // first column of the row
        {"UPDATE tandro.ctr SET obs='visto' WHERE id_ctr=1", "1"},    // no row to fetch
        {"UPDATE tandro.ctr SET obs='nada' WHERE id_ctr=99", "1"},    // touched no row, still done
        {"SELECT obs FROM tandro.ctr", "visto"},                      // the UPDATE took effect
        {"SELECT NULL", ""},                                          // NULL reads as empty
        {"SELECT repeat('x', 100)", std::string(79, 'x')},            // 79 characters at most
        {"SELECT repeat('é', 100)",
         [] {
             std::string s;
             for (int i = 0; i < 79; ++i) s += "é";
             return s;
         }()},
        {"SELECT 'Comunicação' || chr(8364)", "Comunicação€"}, // texts arrive exactly
        {"SELECT 1234567890123.45::numeric(15,2), 'x'", "1234567890123.45"},
        {"INSERT INTO tandro.ctr (id_ctr) VALUES (7) RETURNING id_ctr", "7"}, // a row from a non-SELECT
        {"  SELECT 5 WHERE false", "1"}, // "SELECT" must open the statement to count as one
    };
    for (const Case& c : cases) EXPECT_EQ(ExecSql(ui, database, c.statement), c.expected) << c.statement;
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes[0].caption << ": " << ui.boxes[0].text;
    EXPECT_EQ(db.program_connections(), 0) << "a statement without a table leaves no connection behind";
}

TEST(ExecSql, ARefusedStatementShowsTheDatabasesOwnMessageWithTheStatement) {
    RecordingUi ui;
    Database database;
    ScratchDatabase db;
    OpenDatabase(ui, database, db.settings());

    struct Case {
        const char* statement;
        const char* shown; // as the box shows it: SQL's "|" is no line break there
        const char* own;   // the database's words
    } cases[] = {
        {"SELECT * FROM tandro.nada", "SELECT * FROM tandro.nada", "relation \"tandro.nada\" does not exist"},
        {"UPDATE tandro.nada SET a=1", "UPDATE tandro.nada SET a=1",
         "relation \"tandro.nada\" does not exist"},
        {"SELECT 1/0", "SELECT 1/0", "division by zero"},
        {"SELECT 'a' || nada", "SELECT 'a' \u00a6\u00a6 nada", "column \"nada\" does not exist"},
    };
    for (const Case& c : cases) {
        ui.boxes.clear();
        EXPECT_EQ(ExecSql(ui, database, c.statement), "") << c.statement;
        ASSERT_EQ(ui.boxes.size(), 1u) << c.statement;
        const auto& box = ui.boxes[0];
        EXPECT_EQ(box.caption, "Erro SQL (90)");
        EXPECT_EQ(box.icon, BoxIcon::Stop);
        const std::string tail = std::string("|Comando SQL: ") + c.shown;
        ASSERT_GT(box.text.size(), tail.size());
        EXPECT_EQ(box.text.substr(box.text.size() - tail.size()), tail);
        EXPECT_NE(box.text.find(c.own), std::string::npos) << box.text;
        EXPECT_EQ(std::count(box.text.begin(), box.text.end(), '|'), 1) << "one line break: " << box.text;
    }
    EXPECT_EQ(db.program_connections(), 0);
}

TEST(ExecSql, AnUnreachableDatabaseIsAnSqlErrorWithAnEmptyResult) {
    RecordingUi ui;
    Database database;
    ScratchDatabase db;
    DatabaseSettings wrong = db.settings();
    wrong.password = "not-the-password";
    OpenDatabase(ui, database, wrong);
    ui.boxes.clear();

    EXPECT_EQ(ExecSql(ui, database, "UPDATE tandro.ctr SET obs='x'"), "");

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Erro SQL (90)");
    EXPECT_NE(ui.boxes[0].text.find("password authentication failed"), std::string::npos);
}

// ---- SQL-backed tables ----

namespace {

using orvan::SqlTable;
using orvan::tables::DbReceipt;
using orvan::tables::DbReceivable;

} // namespace

TEST(SqlTable, ReadsEveryRowIntoTheRecordByColumnNameExactlyThenGives33) {
    RecordingUi ui;
    Database database;
    ScratchDatabase db;
    db.admin().exec(
        "INSERT INTO tandro.ctr (id_ctr, id_empresa, cod_vendedor, numero, obs, especie, emiss, vecto, "
        "dt_baixa, valor, saldo, recbt, taxa_comissao, cobr_cartorio, porta) VALUES "
        "(10, 1, 5, 'NÚMERO-ÇÃO-1234', 'Observação €', NULL, '2026-01-31', NULL, NULL, -1234.56, "
        "9999999999999.99, 0, 99999.99, 1, -7), "
        "(11, 1, 5, 'B', NULL, 'DM', '1801-01-01', '2099-12-31', '2026-11-30', 0.01, -9999999999999.99, "
        "NULL, -0.5, NULL, NULL), "
        "(12, 1, 6, 'other seller', NULL, NULL, NULL, NULL, NULL, 1, 1, 1, 1, 1, 1)");
    OpenDatabase(ui, database, db.settings());
    SqlTable ctr(database, DbReceivable::layout(), "tandro.ctr");
    ASSERT_EQ(ctr.open(), 0) << ctr.error_text();

    ASSERT_EQ(ctr.send("SELECT * FROM ONLY tandro.ctr WHERE id_empresa=1 AND cod_vendedor=5 AND "
                       "(dt_baixa>='2026-10-13' or dt_baixa IS NULL) ORDER BY id_ctr;"),
              0)
        << ctr.error_text();

    ASSERT_EQ(ctr.next(), 0) << ctr.error_text();
    const DbReceivable& r = ctr.rec<DbReceivable>();
    EXPECT_EQ(r.ID_CTR, 10);
    EXPECT_EQ(r.PORTA, -7);
    EXPECT_EQ(r.NUMERO.raw(), Cp1252("NÚMERO-ÇÃO-1234"));
    EXPECT_EQ(r.OBS.view(), Cp1252("Observação €"));
    EXPECT_TRUE(r.ESPECIE.raw() == "     ") << "NULL text is blank";
    EXPECT_EQ(r.EMISS.civil(), (orvan::store::CivilDate{2026, 1, 31}));
    EXPECT_TRUE(r.VECTO.empty()) << "NULL date is no date";
    EXPECT_TRUE(r.DT_BAIXA.empty());
    EXPECT_EQ(r.VALOR.units(), -123456);
    EXPECT_EQ(r.SALDO.units(), 999999999999999);
    EXPECT_EQ(r.RECBT.units(), 0);
    EXPECT_EQ(r.TAXA_COMISSAO.units(), 9999999);
    EXPECT_EQ(r.COBR_CARTORIO, 1);

    ASSERT_EQ(ctr.next(), 0) << ctr.error_text();
    EXPECT_EQ(r.ID_CTR, 11);
    EXPECT_EQ(r.NUMERO.view(), "B");
    EXPECT_TRUE(r.OBS.view().empty()) << "the previous row's text does not linger";
    EXPECT_EQ(r.EMISS.civil(), (orvan::store::CivilDate{1801, 1, 1}));
    EXPECT_EQ(r.VECTO.civil(), (orvan::store::CivilDate{2099, 12, 31}));
    EXPECT_EQ(r.DT_BAIXA.civil(), (orvan::store::CivilDate{2026, 11, 30}));
    EXPECT_EQ(r.VALOR.units(), 1);
    EXPECT_EQ(r.SALDO.units(), -999999999999999);
    EXPECT_EQ(r.RECBT.units(), 0);
    EXPECT_EQ(r.TAXA_COMISSAO.units(), -50);
    EXPECT_EQ(r.COBR_CARTORIO, 0);
    EXPECT_EQ(r.PORTA, 0);

    EXPECT_EQ(ctr.next(), 33);
    EXPECT_EQ(ctr.next(), 33);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(SqlTable, DecimalsAreStoredDigitByDigitAndTextsCutAtTheirWidth) {
    RecordingUi ui;
    Database database;
    ScratchDatabase db;
    OpenDatabase(ui, database, db.settings());
    SqlTable rec(database, DbReceipt::layout(), "tandro.recbtos");
    ASSERT_EQ(rec.open(), 0) << rec.error_text();

    struct Case {
        const char* column; // a numeric expression read into VALOR (8 bytes, 2 places)
        int64_t units;
    };
    const Case cases[] = {
        {"0.07", 7},
        {"-0.07", -7},
        {"1.005::numeric(10,3)", 101}, // a third place rounds half away from zero
        {"-1.005::numeric(10,3)", -101},
        {"1.004::numeric(10,3)", 100},
        {"42", 4200},
        {"9876543210987.65", 987654321098765}, // 15 digits, more than a double holds exactly
        {"0.1::float8 + 0.2::float8", 30},     // a float column comes as its shortest text
        {"1e20::float8", 0},                   // beyond the field: left cleared
    };
    for (const Case& c : cases) {
        ASSERT_EQ(rec.send(std::string("SELECT ") + c.column + " AS valor"), 0) << rec.error_text();
        ASSERT_EQ(rec.next(), 0) << rec.error_text();
        EXPECT_EQ(rec.rec<DbReceipt>().VALOR.units(), c.units) << c.column;
    }

    // Column names match in any case; a text longer than its field keeps the field's width.
    ASSERT_EQ(rec.send("SELECT 12.5 AS \"TARIFA\", repeat('é', 50) AS \"Obs\", 'ignored' AS nonesuch"), 0);
    ASSERT_EQ(rec.next(), 0) << rec.error_text();
    EXPECT_EQ(rec.rec<DbReceipt>().TARIFA.units(), 1250);
    EXPECT_EQ(rec.rec<DbReceipt>().OBS.raw(), std::string(40, '\xE9'));
}

TEST(ExecSql, OnATableReadsTheFirstRowIntoItsRecordOrClearsIt) {
    RecordingUi ui;
    Database database;
    ScratchDatabase db;
    db.admin().exec("INSERT INTO tandro.recbtos (id_ctr, data, bom, valor, tarifa, obs, forma) VALUES "
                    "(3, '2026-09-01', '2026-09-02', 100.10, 1.50, 'primeiro', 1), "
                    "(3, '2026-10-15', '2026-10-16', -5.25, 99999999999.99, 'último', 2), "
                    "(4, NULL, NULL, 1, 1, NULL, 1)");
    OpenDatabase(ui, database, db.settings());
    SqlTable rec(database, DbReceipt::layout(), "tandro.recbtos");
    ASSERT_EQ(rec.open(), 0) << rec.error_text();
    const DbReceipt& r = rec.rec<DbReceipt>();

    EXPECT_EQ(ExecSql(ui, rec, "SELECT * FROM ONLY tandro.recbtos WHERE id_ctr=3 ORDER BY bom DESC LIMIT 1;"),
              "1");
    EXPECT_EQ(r.ID_CTR, 3);
    EXPECT_EQ(r.DATA.civil(), (orvan::store::CivilDate{2026, 10, 15}));
    EXPECT_EQ(r.BOM.civil(), (orvan::store::CivilDate{2026, 10, 16}));
    EXPECT_EQ(r.VALOR.units(), -525);
    EXPECT_EQ(r.TARIFA.units(), 9999999999999);
    EXPECT_EQ(r.OBS.view(), Cp1252("último"));
    EXPECT_EQ(r.FORMA, 2);

    EXPECT_EQ(ExecSql(ui, rec, "SELECT * FROM ONLY tandro.recbtos WHERE id_ctr=4 ORDER BY bom DESC LIMIT 1;"),
              "1");
    EXPECT_TRUE(r.DATA.empty());
    EXPECT_TRUE(r.BOM.empty());
    EXPECT_TRUE(r.OBS.view().empty());

    // No receipt: the record is cleared, not left with the last one.
    EXPECT_EQ(ExecSql(ui, rec, "SELECT * FROM ONLY tandro.recbtos WHERE id_ctr=9 ORDER BY bom DESC LIMIT 1;"),
              "");
    EXPECT_EQ(r.ID_CTR, 0);
    EXPECT_EQ(r.VALOR.units(), 0);
    EXPECT_TRUE(r.OBS.raw() == std::string(40, ' '));
    EXPECT_TRUE(ui.boxes.empty());

    // A refused statement: the SQL error message, an empty result.
    EXPECT_EQ(ExecSql(ui, rec, "SELECT * FROM ONLY tandro.recbtos WHERE id_ctr=;"), "");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Erro SQL (90)");
    EXPECT_NE(ui.boxes[0].text.find("syntax error"), std::string::npos) << ui.boxes[0].text;
    EXPECT_NE(ui.boxes[0].text.find("|Comando SQL: SELECT * FROM ONLY tandro.recbtos WHERE id_ctr=;"),
              std::string::npos);

    // A table that is not open: the store's own code and text, not the database's.
    rec.close();
    ui.boxes.clear();
    EXPECT_EQ(ExecSql(ui, rec, "SELECT 1"), "");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Erro SQL (37)");
    EXPECT_EQ(ui.boxes[0].text, std::string(orvan::store::error_text(37)) + "|Comando SQL: SELECT 1");
}

TEST(SqlTable, ErrorsCarryTheStoresCodesAndTheDriversText) {
    RecordingUi ui;
    Database database;
    ScratchDatabase db;
    OpenDatabase(ui, database, db.settings());
    SqlTable ctr(database, DbReceivable::layout(), "tandro.ctr");

    EXPECT_EQ(ctr.send("SELECT 1"), 37) << "not open";
    EXPECT_EQ(ctr.next(), 37);

    ASSERT_EQ(ctr.open(), 0);
    EXPECT_EQ(ctr.send("SELECT * FROM ONLY tandro.ctrx"), 90);
    EXPECT_NE(ctr.error_text().find("relation \"tandro.ctrx\" does not exist"), std::string::npos)
        << ctr.error_text();
    EXPECT_EQ(ctr.driver_state(), "42P01");
    EXPECT_EQ(ctr.next(), 33) << "a refused statement leaves no rows to read";
    EXPECT_EQ(ctr.send("SELECT 1/(2-n) AS id_ctr FROM generate_series(1, 3) AS n"), 90);
    EXPECT_NE(ctr.error_text().find("division by zero"), std::string::npos) << ctr.error_text();

    // A wrong password: the table does not open.
    ctr.close();
    DatabaseSettings wrong = db.settings();
    wrong.password = "x";
    OpenDatabase(ui, database, wrong);
    SqlTable rec(database, DbReceipt::layout(), "tandro.recbtos");
    EXPECT_EQ(rec.open(), 90);
    EXPECT_NE(rec.error_text().find("password authentication failed"), std::string::npos) << rec.error_text();
}

TEST(SqlTable, OpenTablesShareOneConnectionThatTheLastOneToCloseEnds) {
    RecordingUi ui;
    Database database;
    ScratchDatabase db;
    OpenDatabase(ui, database, db.settings());
    SqlTable ctr(database, DbReceivable::layout(), "tandro.ctr");
    SqlTable rec(database, DbReceipt::layout(), "tandro.recbtos");

    ASSERT_EQ(ctr.open(), 0);
    ASSERT_EQ(rec.open(), 0);
    EXPECT_EQ(db.program_connections(), 1);
    ASSERT_EQ(ctr.send("SELECT * FROM ONLY tandro.ctr"), 0);
    EXPECT_EQ(ExecSql(ui, database, "SELECT 'meanwhile'"), "meanwhile");
    EXPECT_EQ(ctr.next(), 33) << "a free statement leaves the table's result alone";
    ctr.close();
    EXPECT_EQ(db.program_connections(), 1);
    rec.close();
    EXPECT_EQ(db.program_connections(), 0);
}

TEST(Odbc, LongTextsArriveWholeAcrossTheDriversChunks) {
    ScratchDatabase db;
    AdminConnection admin(db.name());
    // 2046 letters, then a character outside the 16-bit range whose two UTF-16 halves straddle the end of
    // the first 2047-unit chunk, then enough accented letters for two more chunks.
    std::string expected = std::string(2046, 'x') + "😀" + [] {
        std::string s;
        for (int i = 0; i < 3000; ++i) s += "ã";
        return s;
    }();
    EXPECT_EQ(admin.value("SELECT repeat('x', 2046) || '😀' || repeat('ã', 3000)"), expected);
}

// Statements and names go to the driver as UTF-16; each byte that starts no well-formed UTF-8 character
// goes as U+FFFD.
TEST(Odbc, MalformedUtf8BecomesOneReplacementCharacterPerByte) {
    const struct {
        std::string_view utf8;
        std::u16string utf16;
    } cases[] = {
        {"ação €😀", u"ação €😀"},
        {"\xF5\x80\x80", u"\uFFFD\uFFFD\uFFFD"}, // no character begins with a byte beyond F4
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate
        {"\xC0\xAF", u"\uFFFD\uFFFD"},           // an overlong "/"
        {"a\xE2\x82", u"a\uFFFD\uFFFD"},         // cut short
    };
    for (const auto& c : cases) EXPECT_EQ(orvan::odbc::ToUtf16(c.utf8), c.utf16) << c.utf8;
}

TEST(SqlTable, ALostConnectionFailsTheStatementThatFindsItAndTheNextConnectsAgain) {
    RecordingUi ui;
    Database database;
    ScratchDatabase db;
    db.admin().exec("INSERT INTO tandro.recbtos (id_ctr, obs) VALUES (3, 'depois')");
    OpenDatabase(ui, database, db.settings());
    SqlTable ctr(database, DbReceivable::layout(), "tandro.ctr");
    SqlTable rec(database, DbReceipt::layout(), "tandro.recbtos");
    ASSERT_EQ(ctr.open(), 0);
    ASSERT_EQ(rec.open(), 0);
    auto end_sessions = [&] {
        // The server ends the program's session, as a restart or an administrator would.
        AdminConnection("postgres")
            .value("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname='" +
                   db.name() + "' AND pid<>pg_backend_pid()");
    };

    end_sessions();
    EXPECT_EQ(ctr.send("SELECT * FROM ONLY tandro.ctr"), 90);
    EXPECT_NE(ctr.error_text().find("connection"), std::string::npos) << ctr.error_text();
    EXPECT_EQ(ctr.next(), 33) << "nothing to read after the refused statement";
    // Every statement after it, on either table or on none, goes out on a new connection.
    EXPECT_EQ(ExecSql(ui, database, "SELECT 'x'"), "x");
    EXPECT_EQ(ExecSql(ui, rec, "SELECT * FROM ONLY tandro.recbtos WHERE id_ctr=3"), "1");
    EXPECT_EQ(rec.rec<DbReceipt>().OBS.view(), "depois");
    EXPECT_EQ(ctr.send("SELECT * FROM ONLY tandro.ctr"), 0) << ctr.error_text();
    EXPECT_EQ(ctr.next(), 33);
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes[0].text;
    EXPECT_EQ(db.program_connections(), 1) << "the tables share the new connection";

    // A new connection cannot be made: the statement gives the driver's reason, the table stays open and
    // the next statement tries again.
    end_sessions();
    EXPECT_EQ(ctr.send("SELECT 1"), 90);
    DatabaseSettings wrong = db.settings();
    wrong.password = "x";
    OpenDatabase(ui, database, wrong);
    ui.boxes.clear();
    EXPECT_EQ(ctr.send("SELECT * FROM ONLY tandro.ctr"), 90);
    EXPECT_NE(ctr.error_text().find("password authentication failed"), std::string::npos) << ctr.error_text();
    EXPECT_EQ(ctr.next(), 33);
    EXPECT_TRUE(ctr.is_open());
    OpenDatabase(ui, database, db.settings());
    EXPECT_EQ(ctr.send("SELECT * FROM ONLY tandro.ctr"), 0) << ctr.error_text();
    EXPECT_EQ(ctr.next(), 33);

    ctr.close();
    rec.close();
    EXPECT_EQ(db.program_connections(), 0);
    ASSERT_EQ(ctr.open(), 0) << ctr.error_text();
    EXPECT_EQ(ctr.send("SELECT * FROM ONLY tandro.ctr"), 0) << ctr.error_text();
    EXPECT_EQ(ctr.next(), 33);
}

} // namespace orvan::testing
