// Database access against the real PostgreSQL server of the test fixture (127.0.0.1:5432, role orvan):
// the connection test at start-up, free statements and the SQL-backed tables.
#include "database.h"
#include "recording_ui.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>

using orvan::BoxIcon;
using orvan::DatabaseSettings;
using orvan::ExecSql;
using orvan::OpenDatabase;
using orvan::testing::RecordingUi;

namespace {

const DatabaseSettings kServer{"postgres", "127.0.0.1", "orvan", "orvan"};

// A connection of the test itself, for preparing data and looking at the server.
class AdminConnection {
public:
    explicit AdminConnection(const std::string& database) {
        DatabaseSettings settings = kServer;
        settings.database = database;
        if (!connection_.connect(orvan::BuildConnectionString(settings)))
            ADD_FAILURE() << "cannot reach the test server: " << connection_.error().message;
    }

    void exec(const std::string& sql) {
        orvan::odbc::Statement statement;
        ASSERT_TRUE(statement.open(connection_)) << statement.error().message;
        ASSERT_TRUE(statement.execute(sql)) << sql << ": " << statement.error().message;
    }

    std::string value(const std::string& sql) {
        orvan::odbc::Statement statement;
        if (!statement.open(connection_) || !statement.execute(sql) ||
            statement.fetch() != orvan::odbc::Statement::Fetched::Row) {
            ADD_FAILURE() << sql << ": " << statement.error().message;
            return {};
        }
        return statement.text(1).value_or("NULL");
    }

private:
    orvan::odbc::Connection connection_;
};

// A database of its own for one test, copied from the fixture's template (schema tandro with empty
// tables ctr and recbtos) and dropped afterwards.
class ScratchDatabase {
public:
    ScratchDatabase() {
        static std::atomic<int> counter{0};
        name_ = "orvtest_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        AdminConnection("postgres").exec("CREATE DATABASE " + name_ + " TEMPLATE orvancom_template");
    }
    ~ScratchDatabase() { AdminConnection("postgres").exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"); }

    const std::string& name() const { return name_; }
    DatabaseSettings settings() const {
        DatabaseSettings settings = kServer;
        settings.database = name_;
        return settings;
    }
    AdminConnection admin() const { return AdminConnection(name_); }

    // Connections that sessions of the program hold on this database right now.
    int program_connections() const {
        return std::stoi(AdminConnection("postgres").value(
            "SELECT count(*) FROM pg_stat_activity WHERE datname='" + name_ + "' AND pid<>pg_backend_pid()"));
    }

private:
    std::string name_;
};

} // namespace

TEST(ConnectionString, JoinsTheSettingsAsTheyAreAndCutsAt199Characters) {
    EXPECT_EQ(orvan::BuildConnectionString({"gestao", "10.0.0.5", "ana", "s;e=nha"}),
              "DRIVER=PostgreSQL;DATABASE=gestao;SERVER=10.0.0.5;PORT=5432;UID=ana;PWD=s;e=nha;"
              "SHOWSYSTEMTABLES=1;");

    // Characters, not bytes: the accented password is cut after its 199th character.
    std::string long_password(150, 'x');
    long_password += "çççççççççç";
    std::string cut = orvan::BuildConnectionString({"gestao", "srv", "ana", long_password});
    std::string full = "DRIVER=PostgreSQL;DATABASE=gestao;SERVER=srv;PORT=5432;UID=ana;PWD=" + long_password;
    ASSERT_GT(full.size(), 199u);
    size_t prefix = std::string("DRIVER=PostgreSQL;DATABASE=gestao;SERVER=srv;PORT=5432;UID=ana;PWD=").size();
    size_t cedillas = 199 - prefix - 150;
    std::string expected = full.substr(0, prefix + 150);
    for (size_t i = 0; i < cedillas; ++i) expected += "ç";
    EXPECT_EQ(cut, expected);
}

TEST(OpenDatabase, WithoutADatabaseNameWarnsAndOpensNothing) {
    RecordingUi ui;
    ScratchDatabase db;
    OpenDatabase(ui, db.settings());
    DatabaseSettings none = db.settings();
    none.database.clear();

    OpenDatabase(ui, none);

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Aviso");
    EXPECT_EQ(ui.boxes[0].text, "Banco de dados não configurado!");
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Exclamation);
    EXPECT_EQ(ui.wait_windows.size(), 1u) << "no wait window for a missing name";
    // The connection string of before stays set: it is still used.
    EXPECT_EQ(ExecSql(ui, nullptr, "SELECT current_database()"), db.name());
}

TEST(OpenDatabase, ConnectsBehindTheWaitWindowAndKeepsNoConnection) {
    RecordingUi ui;
    ScratchDatabase db;

    OpenDatabase(ui, db.settings());

    EXPECT_TRUE(ui.boxes.empty());
    ASSERT_EQ(ui.wait_windows.size(), 1u);
    EXPECT_EQ(ui.wait_windows[0], "Inicializando Banco de Dados...");
    EXPECT_FALSE(ui.wait_window_open);
    EXPECT_EQ(ui.busy_depth, 0);
    EXPECT_EQ(db.program_connections(), 0);
}

TEST(OpenDatabase, AWrongPasswordShowsTheDriversTextAndTheProgramGoesOn) {
    RecordingUi ui;
    ScratchDatabase db;
    DatabaseSettings wrong = db.settings();
    wrong.password = "not-the-password";

    OpenDatabase(ui, wrong);

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Erro (90)");
    EXPECT_NE(ui.boxes[0].text.find("password authentication failed for user \"orvan\""), std::string::npos)
        << ui.boxes[0].text;
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Stop);
    EXPECT_FALSE(ui.wait_window_open);
    EXPECT_EQ(ui.busy_depth, 0);
    EXPECT_FALSE(ui.ended);

    // The program goes on: once the password is right, statements reach the database.
    OpenDatabase(ui, db.settings());
    EXPECT_EQ(ExecSql(ui, nullptr, "SELECT 'ok'"), "ok");
    EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST(ExecSql, WithoutATableReturnsTheFirstColumnOrTheStatementsOutcome) {
    RecordingUi ui;
    ScratchDatabase db;
    db.admin().exec("INSERT INTO tandro.ctr (id_ctr, numero, obs) VALUES (1, 'A-1', NULL)");
    OpenDatabase(ui, db.settings());

    struct Case {
        const char* statement;
        std::string expected;
    };
    const Case cases[] = {
        {"select numero from tandro.ctr where id_ctr=2", ""},             // lower-case SELECT, no row
        {"SELECT numero, obs FROM tandro.ctr WHERE id_ctr=1", "A-1"},     // first column of the row
        {"UPDATE tandro.ctr SET obs='visto' WHERE id_ctr=1", "1"},        // no row to fetch
        {"UPDATE tandro.ctr SET obs='nada' WHERE id_ctr=99", "1"},        // touched no row, still done
        {"SELECT obs FROM tandro.ctr", "visto"},                          // the UPDATE took effect
        {"SELECT NULL", ""},                                               // NULL reads as empty
        {"SELECT repeat('x', 100)", std::string(79, 'x')},                // 79 characters at most
        {"SELECT repeat('é', 100)", [] { std::string s; for (int i = 0; i < 79; ++i) s += "é"; return s; }()},
        {"SELECT 'Comunicação' || chr(8364)", "Comunicação€"},            // texts arrive exactly
        {"SELECT 1234567890123.45::numeric(15,2), 'x'", "1234567890123.45"},
        {"INSERT INTO tandro.ctr (id_ctr) VALUES (7) RETURNING id_ctr", "7"}, // a row from a non-SELECT
        {"  SELECT 5 WHERE false", "1"}, // "SELECT" must open the statement to count as one
    };
    for (const Case& c : cases) EXPECT_EQ(ExecSql(ui, nullptr, c.statement), c.expected) << c.statement;
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes[0].caption << ": " << ui.boxes[0].text;
    EXPECT_EQ(db.program_connections(), 0) << "a statement without a table leaves no connection behind";
}

TEST(ExecSql, ARefusedStatementShowsTheDatabasesOwnMessageWithTheStatement) {
    RecordingUi ui;
    ScratchDatabase db;
    OpenDatabase(ui, db.settings());

    for (const char* statement : {"SELECT * FROM tandro.nada", "UPDATE tandro.nada SET a=1", "SELECT 1/0"}) {
        ui.boxes.clear();
        EXPECT_EQ(ExecSql(ui, nullptr, statement), "") << statement;
        ASSERT_EQ(ui.boxes.size(), 1u) << statement;
        const auto& box = ui.boxes[0];
        EXPECT_EQ(box.caption, "Erro SQL (90)");
        EXPECT_EQ(box.icon, BoxIcon::Stop);
        const std::string tail = std::string("|Comando SQL: ") + statement;
        ASSERT_GT(box.text.size(), tail.size());
        EXPECT_EQ(box.text.substr(box.text.size() - tail.size()), tail);
        const char* own = std::string(statement) == "SELECT 1/0" ? "division by zero"
                                                                 : "relation \"tandro.nada\" does not exist";
        EXPECT_NE(box.text.find(own), std::string::npos) << box.text;
    }
    EXPECT_EQ(db.program_connections(), 0);
}

TEST(ExecSql, AnUnreachableDatabaseIsAnSqlErrorWithAnEmptyResult) {
    RecordingUi ui;
    ScratchDatabase db;
    DatabaseSettings wrong = db.settings();
    wrong.password = "not-the-password";
    OpenDatabase(ui, wrong);
    ui.boxes.clear();

    EXPECT_EQ(ExecSql(ui, nullptr, "UPDATE tandro.ctr SET obs='x'"), "");

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Erro SQL (90)");
    EXPECT_NE(ui.boxes[0].text.find("password authentication failed"), std::string::npos);
}
