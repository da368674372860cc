// OpenChecked on real table files: what it repairs silently, the questions and messages it shows, and the
// end of the program after them.
#include "common/file_errors.h"
#include "recording_ui.h"
#include "tables.h"
#include "upgrade.h"
#include "work_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using namespace orvan::tables;
using orvan::BoxAnswer;
using orvan::BoxButtons;
using orvan::BoxIcon;
using orvan::OpenChecked;
using orvan::store::Table;
using orvan::store::UpgradeRegistry;
using orvan::testing::RecordingUi;
using orvan::testing::WorkFolder;

namespace orvan::testing {
namespace {

// Each test works in a fresh WorkFolder entered as the current folder, so the relative "dados"
// paths land there. The upgrade registry is cleared and refilled before each test and cleared
// after, so registrations never carry from one test to the next.
struct OpenCheckedTest : ::testing::Test {
    WorkFolder folder;
    RecordingUi ui;
    void SetUp() override {
        std::filesystem::create_directory("dados");
        UpgradeRegistry::instance().clear();
        RegisterLocalTables();
    }
    void TearDown() override { UpgradeRegistry::instance().clear(); }

    // Writes the SQLite file directly, past Table, to leave it in states the program itself would
    // not. A failed ASSERT here ends only this helper, not the calling test.
    void sql(const char* file, const char* statements) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file, &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    // A clients table with two clients, one without CGCPF.
    void make_clients() {
        // create() and open() give 0 on success. clear() before each record keeps the first
        // client's fields from carrying into the second, whose CGCPF is blank.
        Table t(kClientes);
        ASSERT_EQ(t.create(), 0);
        ASSERT_EQ(t.open(), 0);
        for (int32_t id : {1, 2}) {
            t.clear();
            t.rec<Client>().ID = id;
            t.rec<Client>().CGCPF = id == 1 ? "11.111.111/0001-11" : "";
            ASSERT_EQ(t.add(), 0);
        }
    }
    // The defaults, an exclamation icon with OK alone, are those of the messages that end the
    // program. Callers check the number of boxes themselves, since only the last one is compared
    // here.
    void expect_box(const char* caption, const std::string& text, BoxIcon icon = BoxIcon::Exclamation,
                    BoxButtons buttons = BoxButtons::Ok) {
        // The message is the last box shown (after the key question, when there was one).
        ASSERT_FALSE(ui.boxes.empty());
        EXPECT_EQ(ui.boxes.back().caption, caption);
        EXPECT_EQ(ui.boxes.back().text, text);
        EXPECT_EQ(ui.boxes.back().icon, icon);
        EXPECT_EQ(ui.boxes.back().buttons, buttons);
    }
};

} // namespace

// A second call on the already open table succeeds and shows nothing either.
TEST_F(OpenCheckedTest, MissingTableIsCreatedWithoutAMessage) {
    Table t(kVestocfg);
    ASSERT_TRUE(OpenChecked(ui, t));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_FALSE(ui.ended);
    EXPECT_EQ(t.count(), 0);
    EXPECT_TRUE(OpenChecked(ui, t)); // already open
    EXPECT_TRUE(ui.boxes.empty());
}

// What a creation cut short leaves, a file without any table (empty, or SQLite's header alone), is taken
// for a missing table and made again; a file that holds any table is never replaced.
TEST_F(OpenCheckedTest, AFileWithoutAnyTableIsMadeAgainWithoutAMessage) {
    // Each case starts from a fresh "dados" folder and ends by adding a record with ID 7, to show
    // that the remade table takes records.
    const std::pair<const char*, std::function<void(OpenCheckedTest&)>> cases[] = {
        {"empty file", [](OpenCheckedTest&) { orvan::testing::WriteBytes("dados/clientes.tps", ""); }},
        {"header only",
         [](OpenCheckedTest& f) { f.sql("dados/clientes.tps", "PRAGMA journal_mode = WAL; VACUUM"); }},
        {"creation rolled back",
         [](OpenCheckedTest& f) {
             // The CREATE TABLE is rolled back, so the file SQLite wrote holds no table.
             f.sql("dados/clientes.tps", "PRAGMA journal_mode = WAL; BEGIN; CREATE TABLE CLI (ID); ROLLBACK");
         }},
    };
    for (const auto& [name, prepare] : cases) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all("dados");
        std::filesystem::create_directory("dados");
        prepare(*this);
        Table t(kClientes);
        ASSERT_TRUE(OpenChecked(ui, t));
        EXPECT_TRUE(ui.boxes.empty());
        EXPECT_EQ(t.count(), 0);
        t.clear();
        t.rec<Client>().ID = 7;
        EXPECT_EQ(t.add(), 0);
    }
    // A table made meanwhile by another program is opened as it is: create_missing() leaves it.
    make_clients();
    Table t(kClientes);
    EXPECT_EQ(t.create_missing(), 0);
    ASSERT_TRUE(OpenChecked(ui, t));
    EXPECT_EQ(t.count(), 2);
}

// user_version 2 marks the older structure. The name goes in as the bytes C3 A9 and comes back as
// the single byte E9, so the conversion also changes how the text is stored. ATIVO gets its
// registered default and RAZAO stays blank.
TEST_F(OpenCheckedTest, OlderStructureIsConvertedWithoutAMessage) {
    // The clients table as an older version wrote it: no ATIVO, and the version before the current one.
    sql("dados/clientes.tps", "CREATE TABLE CLI (ID INTEGER, CGCPF TEXT, NOME TEXT);"
                              "INSERT INTO CLI VALUES (5, '22.222.222/0001-22', 'Jos\xC3\xA9');"
                              "INSERT INTO CLI VALUES (6, '', 'Ana');"
                              "PRAGMA user_version = 2;");
    Table t(kClientes);
    ASSERT_TRUE(OpenChecked(ui, t));
    EXPECT_TRUE(ui.boxes.empty());
    t.clear();
    t.rec<Client>().ID = 5;
    ASSERT_EQ(t.get(Client::KEYID), 0);
    const Client& c = t.rec<Client>();
    EXPECT_TRUE(c.NOME == "Jos\xE9");
    EXPECT_TRUE(c.CGCPF == "22.222.222/0001-22");
    EXPECT_EQ(c.ATIVO, 1); // the registered default of a new field
    EXPECT_TRUE(c.RAZAO.blank());
    EXPECT_EQ(t.count(), 2);
}

// Dropping the KEYCGC index is the broken key. The queued Yes answers the one question, and the
// rebuilt index then finds client 1 by its CGCPF.
TEST_F(OpenCheckedTest, BrokenKeysAreRebuiltAfterYes) {
    make_clients();
    sql("dados/clientes.tps", "DROP INDEX KEYCGC");
    ui.answers.push_back(BoxAnswer::Yes);
    Table t(kClientes);
    ASSERT_TRUE(OpenChecked(ui, t));
    expect_box("Invalid Key", "dados/clientes.tps key file is invalid.  Do you want to rebuild the key?",
               BoxIcon::Question, BoxButtons::YesNo);
    EXPECT_EQ(ui.boxes.size(), 1u);
    EXPECT_FALSE(ui.ended);
    t.clear();
    t.rec<Client>().CGCPF = "11.111.111/0001-11";
    EXPECT_EQ(t.get(Client::KEYCGC), 0);
    EXPECT_EQ(t.rec<Client>().ID, 1);
}

// No to the question ends the program with "Invalid Key!" and leaves the table closed.
TEST_F(OpenCheckedTest, NoToTheKeyQuestionEndsTheProgram) {
    make_clients();
    sql("dados/clientes.tps", "DROP INDEX KEYCGC");
    ui.answers.push_back(BoxAnswer::No);
    Table t(kClientes);
    EXPECT_FALSE(OpenChecked(ui, t));
    EXPECT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(ui.ended);
    EXPECT_EQ(ui.final_text, "Invalid Key!");
    EXPECT_FALSE(t.is_open());
}

// The ui is reset for each case. The first case shows two boxes, the key question and then the
// error; the others show only the error.
TEST_F(OpenCheckedTest, MessagesThatEndTheProgram) {
    struct Case {
        const char* name;
        std::function<void(OpenCheckedTest&)> prepare;
        const char* caption;
        std::string text;
        const char* final_text;
        std::size_t boxes;
    } cases[] = {
        {"rebuild fails on duplicates",
         [](OpenCheckedTest& f) {
             f.make_clients();
             // With KEYID dropped and every ID set to 1, rebuilding that key meets two records
             // with the same ID.
             f.sql("dados/clientes.tps", "DROP INDEX KEYID; UPDATE CLI SET ID = 1");
         },
         "Key Rebuild Error",
         "Error: (Creates duplicate key (40)) repairing key for dados/clientes.tps.  Press OK to end this "
         "application.",
         "Error Rebuilding Key!", 2}, // after Yes to the key question
        {"not a table file",
         [](OpenCheckedTest&) { orvan::testing::WriteBytes("dados/clientes.tps", std::string(2048, 'x')); },
         "File Access Error",
         "File (dados/clientes.tps) could not be opened.  Error: file is not a database (26).", "Disk Error",
         1},
        {"no table of this layout to convert",
         [](OpenCheckedTest& f) { f.sql("dados/clientes.tps", "CREATE TABLE A (x); CREATE TABLE B (y)"); },
         "Invalid File",
         "Error: (Invalid record declaration (47)) accessing dados/clientes.tps.  Press OK to end this "
         "application.",
         "Invalid File!", 1},
        {"folder missing, cannot create", [](OpenCheckedTest&) { std::filesystem::remove("dados"); },
         "File Creation Error",
         "Error: (unable to open database file (14)) creating dados/clientes.tps.  Press OK to end this "
         "application.",
         "File Creation Error!", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("dados");
        std::filesystem::create_directory("dados");
        ui = RecordingUi{};
        c.prepare(*this);
        Table t(kClientes);
        EXPECT_FALSE(OpenChecked(ui, t));
        expect_box(c.caption, c.text);
        EXPECT_EQ(ui.boxes.size(), c.boxes);
        EXPECT_TRUE(ui.ended);
        EXPECT_EQ(ui.final_text, c.final_text);
    }
}

// With the third argument false the missing table is not made. The message names error 2, and no
// file is left behind.
TEST_F(OpenCheckedTest, MissingWithoutCreateIsACreationError) {
    Table t(kVestocfg);
    EXPECT_FALSE(OpenChecked(ui, t, false));
    EXPECT_EQ(ui.boxes.size(), 1u);
    expect_box("File Creation Error",
               "Error: (File not found (2)) creating dados/vestocfg.tps.  Press OK to end this application.");
    EXPECT_FALSE(std::filesystem::exists("dados/vestocfg.tps"));
}

// With locking_mode EXCLUSIVE, the lock from BEGIN EXCLUSIVE outlives the COMMIT and holds until
// the connection closes. OpenChecked has to wait it out and then succeed without any box.
TEST_F(OpenCheckedTest, LockedTableIsWaitedFor) {
    make_clients();
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open("dados/clientes.tps", &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    std::thread release([holder] {
        // Beyond all the first attempt waits (two seconds for each of its statements that meet the lock),
        // within the ten seconds of the attempt after "Recover=10".
        std::this_thread::sleep_for(std::chrono::milliseconds(6000));
        sqlite3_close(holder);
    });
    Table t(kClientes);
    EXPECT_TRUE(OpenChecked(ui, t));
    // The thread is joined before the checks, so the holder is closed whatever OpenChecked
    // returned.
    release.join();
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(t.count(), 2);
}

} // namespace orvan::testing
