// The keyed record store on real SQLite files: every operation and its error codes, keyset cursors under
// changes made while they walk, buffered writing, locks, broken keys and structure conversion.
#include "cp1252.h"
#include "table.h"
#include "upgrade.h"
#include "work_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace orvan::store;
using orvan::testing::WorkFolder;

// A small layout with every field type, a memo and keys of every kind.
#define ITEM_FIELDS(F)                                                                                       \
    F(ID, Long)                                                                                              \
    F(CODE, String<8>)                                                                                       \
    F(NAME, String<20>)                                                                                      \
    F(PRICE, Decimal<5, 2>)                                                                                  \
    F(DAY, Date)                                                                                             \
    F(RATE, Real)                                                                                            \
    F(GROUP, Byte)                                                                                           \
    F(TAGS, std::array<String<4>, 2>)                                                                        \
    F(NOTE, CString<10>)
#define ITEM_KEYS(K)                                                                                         \
    K(KEYID, kUniquePrimary, "ID")                                                                           \
    K(KEYCODE, kUnique, "CODE")                                                                              \
    K(KEYNAME, kDuplicates, "NAME")                                                                          \
    K(KEYGROUP_DAY, kDuplicates, "GROUP", "-DAY")
ORVAN_RECORD(Item, 68, ITEM_FIELDS, ITEM_KEYS);
ORVAN_LAYOUT(Item, ITEM_FIELDS, ITEM_KEYS, "MEMO")

namespace orvan::testing {
namespace {

constexpr TableDef kItems{"items", "ITM", "items.tps", &Item::layout};

// Fills the buffer with a record of the given id.
void set_item(Table& t, int32_t id, std::string_view name = "", int group = 0) {
    t.clear();
    Item& r = t.rec<Item>();
    r.ID = id;
    r.CODE = "C" + std::to_string(id);
    r.NAME = name.empty() ? "name " + std::to_string(id) : std::string(name);
    r.GROUP = static_cast<Byte>(group);
}

std::vector<int32_t> walk(Table& t, bool forward = true) {
    std::vector<int32_t> ids;
    while ((forward ? t.next() : t.previous()) == kOk) ids.push_back(t.rec<Item>().ID);
    EXPECT_EQ(t.error_code(), kRecordNotAvailable);
    return ids;
}

struct StoreTest : ::testing::Test {
    WorkFolder folder;
    Table table{kItems};
    void SetUp() override {
        UpgradeRegistry::instance().clear();
        ASSERT_EQ(table.create(), kOk);
        ASSERT_EQ(table.open(), kOk) << table.error_text();
    }
    void add_items(std::initializer_list<int32_t> ids) {
        for (int32_t id : ids) {
            set_item(table, id);
            ASSERT_EQ(table.add(), kOk) << id << table.error_text();
        }
    }
};

} // namespace

TEST(StoreFiles, OpenCreateCloseRemoveAndTheirCodes) {
    WorkFolder folder;
    Table t(kItems);
    EXPECT_EQ(t.open(), kFileNotFound);
    EXPECT_EQ(t.remove(), kFileNotFound);
    EXPECT_EQ(t.add(), kFileNotOpen);
    EXPECT_EQ(t.next(), kFileNotOpen);
    ASSERT_EQ(t.create(), kOk);
    EXPECT_FALSE(t.is_open());
    ASSERT_EQ(t.open(), kOk);
    EXPECT_EQ(t.open(), kAlreadyOpen);
    EXPECT_TRUE(t.is_open());
    EXPECT_EQ(t.create(), kAlreadyOpen);
    EXPECT_EQ(t.remove(), kAlreadyOpen);
    set_item(t, 1);
    ASSERT_EQ(t.add(), kOk);
    EXPECT_EQ(t.close(), kOk);
    // A closed table is one file, nothing beside it.
    EXPECT_FALSE(std::filesystem::exists("items.tps-journal"));
    EXPECT_FALSE(std::filesystem::exists("items.tps-wal"));
    // Create replaces an existing file with an empty table.
    ASSERT_EQ(t.create(), kOk);
    ASSERT_EQ(t.open(AccessMode::ReadOnly), kOk);
    EXPECT_EQ(t.count(), 0);
    set_item(t, 2);
    EXPECT_EQ(t.add(), kAccessDenied);
    t.close();
    EXPECT_EQ(t.remove(), kOk);
    EXPECT_FALSE(std::filesystem::exists("items.tps"));
    EXPECT_STREQ(t.error_text().c_str(), "No error");
}

TEST_F(StoreTest, EveryFieldTypeRoundTrips) {
    table.clear();
    Item& r = table.rec<Item>();
    r.ID = -7;
    r.CODE = "X1";
    r.NAME = "Comunica\xE7\xE3o \x80";
    r.PRICE = -123.45;
    r.DAY.set({2008, 10, 15});
    r.RATE = 0.1;
    r.GROUP = 200;
    r.TAGS[0] = "ab";
    r.TAGS[1] = "\xE9t\xE9";
    r.NOTE = "z\xE3o";
    table.memo(0) = std::string("linha 1\r\nlinha 2 \xE7", 18);
    std::vector<uint8_t> written(table.buffer(), table.buffer() + sizeof(Item));
    ASSERT_EQ(table.add(), kOk);

    table.clear();
    table.rec<Item>().ID = -7;
    ASSERT_EQ(table.get(Item::KEYID), kOk);
    EXPECT_EQ(std::vector<uint8_t>(table.buffer(), table.buffer() + sizeof(Item)), written);
    EXPECT_EQ(table.memo(0), std::string("linha 1\r\nlinha 2 \xE7", 18));
    EXPECT_EQ(table.count(), 1);

    // Another program sees the texts as UTF-8 and the numbers as numbers.
    table.close();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("items.tps", &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "SELECT NAME, PRICE, DAY, TAGS_2, NOTE, CODE FROM ITM", -1, &stmt, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "Comunicação €");
    EXPECT_DOUBLE_EQ(sqlite3_column_double(stmt, 1), -123.45);
    EXPECT_EQ(sqlite3_column_int(stmt, 2), 20081015);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)), "été");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 4)), "zão");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 5)), "X1"); // no padding blanks
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST_F(StoreTest, PhysicalOrderForwardAndBackward) {
    add_items({30, 10, 20});
    EXPECT_EQ(table.next(), kRecordNotAvailable); // nothing set yet
    ASSERT_EQ(table.set_physical(), kOk);
    EXPECT_EQ(walk(table), (std::vector<int32_t>{30, 10, 20}));
    EXPECT_EQ(walk(table, false), (std::vector<int32_t>{10, 30})); // back from the last one read
}

TEST_F(StoreTest, KeyOrderPositioningAndReadingBackwards) {
    // Duplicates keep the order they were added in; the day sorts descending within a group.
    struct Row {
        int32_t id;
        int group;
        int day;
    } rows[] = {{1, 2, 20080101}, {2, 1, 20080301}, {3, 2, 20080201}, {4, 1, 20080301}, {5, 1, 20080101}};
    for (const Row& row : rows) {
        set_item(table, row.id, "", row.group);
        table.rec<Item>().DAY.set_yyyymmdd(row.day);
        ASSERT_EQ(table.add(), kOk);
    }
    ASSERT_EQ(table.set_key_first(Item::KEYGROUP_DAY), kOk);
    EXPECT_EQ(walk(table), (std::vector<int32_t>{2, 4, 5, 3, 1}));
    ASSERT_EQ(table.set_key_last(Item::KEYGROUP_DAY), kOk);
    EXPECT_EQ(walk(table, false), (std::vector<int32_t>{1, 3, 5, 4, 2}));

    // Positioned at values: the first record not below them.
    table.clear();
    table.rec<Item>().GROUP = 1;
    table.rec<Item>().DAY.set_yyyymmdd(20080201);
    ASSERT_EQ(table.set_key(Item::KEYGROUP_DAY), kOk);
    EXPECT_EQ(walk(table), (std::vector<int32_t>{5, 3, 1}));
    table.rec<Item>().ID = 3;
    ASSERT_EQ(table.set_key(Item::KEYID), kOk);
    EXPECT_EQ(walk(table), (std::vector<int32_t>{3, 4, 5}));
    table.rec<Item>().ID = 99;
    ASSERT_EQ(table.set_key(Item::KEYID), kOk);
    EXPECT_EQ(table.next(), kRecordNotAvailable);
    EXPECT_EQ(table.set_key(17), kBadKey);
}

TEST_F(StoreTest, TextKeysIgnoreTrailingBlanks) {
    add_items({1, 2});
    table.clear();
    table.rec<Item>().CODE = "C2      ";
    ASSERT_EQ(table.get(Item::KEYCODE), kOk);
    EXPECT_EQ(table.rec<Item>().ID, 2);
    table.rec<Item>().CODE = "C";
    EXPECT_EQ(table.get(Item::KEYCODE), kRecordNotFound);
}

TEST_F(StoreTest, UniqueKeysRefuseDuplicatesButNotBlankTexts) {
    add_items({1, 2});
    set_item(table, 1);
    table.rec<Item>().CODE = "new";
    EXPECT_EQ(table.add(), kDuplicateKey); // same ID
    set_item(table, 3);
    table.rec<Item>().CODE = "C1";
    EXPECT_EQ(table.add(), kDuplicateKey); // same CODE
    EXPECT_STREQ(table.error_text().c_str(), "Creates duplicate key");
    for (int32_t id : {4, 5}) {
        set_item(table, id);
        table.rec<Item>().CODE = "";
        EXPECT_EQ(table.add(), kOk) << "blank CODE " << id;
    }
    // An update that would duplicate a key is refused and leaves the record as it was.
    table.rec<Item>().ID = 2;
    ASSERT_EQ(table.get(Item::KEYID), kOk);
    table.rec<Item>().CODE = "C1";
    EXPECT_EQ(table.update(), kDuplicateKey);
    ASSERT_EQ(table.get(Item::KEYID), kOk);
    EXPECT_TRUE(table.rec<Item>().CODE == "C2");
    EXPECT_EQ(table.count(), 4);
}

// A REAL holding NaN cannot be stored; the refusal is the driver's own error, never a duplicate key, and a
// true duplicate after it is still one.
TEST_F(StoreTest, UnstorableRealIsNotADuplicateKey) {
    add_items({1});
    set_item(table, 2);
    table.rec<Item>().RATE = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(table.add(), kDriverError);
    EXPECT_NE(table.error_text().find("RATE"), std::string::npos) << table.error_text();
    EXPECT_NE(table.driver_code(), 0);
    set_item(table, 1);
    EXPECT_EQ(table.add(), kDuplicateKey);
    EXPECT_EQ(table.count(), 1);
}

TEST_F(StoreTest, UpdateAndEraseActOnTheCurrentRecord) {
    EXPECT_EQ(table.update(), kRecordNotAvailable);
    EXPECT_EQ(table.erase(), kRecordNotAvailable);
    add_items({1, 2, 3});
    ASSERT_EQ(table.set_physical(), kOk);
    ASSERT_EQ(table.next(), kOk);
    table.rec<Item>().NAME = "changed";
    ASSERT_EQ(table.update(), kOk);
    ASSERT_EQ(table.next(), kOk);
    ASSERT_EQ(table.erase(), kOk);
    EXPECT_EQ(table.erase(), kRecordNotAvailable);
    EXPECT_EQ(walk(table), (std::vector<int32_t>{3})); // the walk goes on after an erase
    table.rec<Item>().ID = 1;
    ASSERT_EQ(table.get(Item::KEYID), kOk);
    EXPECT_TRUE(table.rec<Item>().NAME == "changed");
    table.rec<Item>().ID = 2;
    EXPECT_EQ(table.get(Item::KEYID), kRecordNotFound);
    EXPECT_EQ(table.count(), 2);
}

// An update writes the fields this program changed since it read (or added) the record: a change another
// program made meanwhile to another field stays, one to the same field is overwritten.
TEST_F(StoreTest, UpdateWritesTheFieldsThisProgramChanged) {
    add_items({1, 2});
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open("items.tps", &other), SQLITE_OK);
    table.rec<Item>().ID = 1;
    ASSERT_EQ(table.get(Item::KEYID), kOk);
    ASSERT_EQ(sqlite3_exec(other, "UPDATE ITM SET NAME = 'by the other', \"GROUP\" = 3, MEMO = 'its memo'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    table.rec<Item>().GROUP = 5;
    table.memo(0) = "this memo";
    ASSERT_EQ(table.update(), kOk);
    ASSERT_EQ(table.get(Item::KEYID), kOk);
    EXPECT_TRUE(table.rec<Item>().NAME == "by the other");
    EXPECT_EQ(table.rec<Item>().GROUP, 5);
    EXPECT_EQ(table.memo(0), "this memo");

    // After an add the record as written is what later changes are measured from; a clash of a unique key
    // is refused as ever, and an update that changes nothing still finds a record deleted meanwhile.
    set_item(table, 3);
    ASSERT_EQ(table.add(), kOk);
    ASSERT_EQ(sqlite3_exec(other, "UPDATE ITM SET NAME = 'renamed' WHERE ID = 3", nullptr, nullptr, nullptr),
              SQLITE_OK);
    table.rec<Item>().CODE = "C2";
    EXPECT_EQ(table.update(), kDuplicateKey);
    table.rec<Item>().CODE = "C3b";
    ASSERT_EQ(table.update(), kOk);
    ASSERT_EQ(table.get(Item::KEYID), kOk);
    EXPECT_TRUE(table.rec<Item>().NAME == "renamed");
    ASSERT_EQ(sqlite3_exec(other, "DELETE FROM ITM WHERE ID = 3", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(table.update(), kRecordNotAvailable);
    sqlite3_close(other);
}

TEST_F(StoreTest, RecordsAreReadAgainByTheirPlace) {
    EXPECT_EQ(table.position(), 0);
    add_items({1, 2, 3});
    std::vector<int64_t> places;
    ASSERT_EQ(table.set_key_first(Item::KEYID), kOk);
    while (table.next() == kOk) places.push_back(table.position());
    ASSERT_EQ(places.size(), 3u);
    // The cursor stays where it was; the record read again is the current one, for update and erase.
    ASSERT_EQ(table.set_key_first(Item::KEYID), kOk);
    ASSERT_EQ(table.next(), kOk);
    ASSERT_EQ(table.reget(places[2]), kOk);
    EXPECT_EQ(table.rec<Item>().ID, 3);
    table.rec<Item>().NAME = "again";
    ASSERT_EQ(table.update(), kOk);
    ASSERT_EQ(table.reget(places[1]), kOk);
    ASSERT_EQ(table.erase(), kOk);
    EXPECT_EQ(table.reget(places[1]), kRecordNotFound);
    EXPECT_EQ(walk(table), (std::vector<int32_t>{3}));
    ASSERT_EQ(table.reget(places[2]), kOk);
    EXPECT_TRUE(table.rec<Item>().NAME == "again");
}

TEST_F(StoreTest, WalkThatMovesEachRecordOutOfItsKeyVisitsEveryRecordOnce) {
    // Three records under name "old", interleaved with others; each one read is renamed "zz new", which
    // moves it further along the key being walked.
    for (int32_t id = 1; id <= 6; ++id) {
        set_item(table, id, id % 2 ? "old" : (id < 4 ? "a" : "p"));
        ASSERT_EQ(table.add(), kOk);
    }
    table.clear();
    table.rec<Item>().NAME = "old";
    ASSERT_EQ(table.set_key(Item::KEYNAME), kOk);
    std::vector<int32_t> visited;
    while (table.next() == kOk && table.rec<Item>().NAME == "old") {
        visited.push_back(table.rec<Item>().ID);
        table.rec<Item>().NAME = "zz new";
        ASSERT_EQ(table.update(), kOk);
    }
    EXPECT_EQ(visited, (std::vector<int32_t>{1, 3, 5}));
    table.rec<Item>().NAME = "zz new";
    ASSERT_EQ(table.set_key(Item::KEYNAME), kOk);
    EXPECT_EQ(walk(table), (std::vector<int32_t>{1, 3, 5}));
}

TEST_F(StoreTest, BufferedWritesReachOthersOnFlush) {
    Table other(kItems);
    ASSERT_EQ(other.open(), kOk);
    ASSERT_EQ(table.begin_buffered(), kOk);
    add_items({1, 2});
    set_item(table, 2);
    EXPECT_EQ(table.add(), kDuplicateKey); // refused alone: the stretch goes on
    add_items({3});
    EXPECT_EQ(table.count(), 3); // this table sees its own writes
    EXPECT_EQ(other.count(), 0);
    ASSERT_EQ(table.flush(), kOk);
    EXPECT_EQ(other.count(), 3);
    EXPECT_EQ(table.flush(), kOk); // nothing pending
    // Close ends a buffered stretch by writing it.
    ASSERT_EQ(table.begin_buffered(), kOk);
    add_items({4});
    ASSERT_EQ(table.close(), kOk);
    EXPECT_EQ(other.count(), 4);
}

// A buffered stretch holds the file for writing from its start, before it writes anything: another
// program's write waits for the flush, so none can come between the stretch's reads and its writes.
TEST_F(StoreTest, BufferedStretchHoldsTheFileForWritingFromItsStart) {
    add_items({1});
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open("items.tps", &other), SQLITE_OK);
    ASSERT_EQ(table.begin_buffered(), kOk);
    table.rec<Item>().ID = 1;
    ASSERT_EQ(table.get(Item::KEYID), kOk);
    EXPECT_EQ(sqlite3_exec(other, "UPDATE ITM SET NAME = 'other' WHERE ID = 1", nullptr, nullptr, nullptr),
              SQLITE_BUSY);
    table.rec<Item>().NAME = "this";
    ASSERT_EQ(table.update(), kOk);
    ASSERT_EQ(table.flush(), kOk);
    EXPECT_EQ(sqlite3_exec(other, "UPDATE ITM SET NAME = 'other' WHERE ID = 2", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    ASSERT_EQ(table.get(Item::KEYID), kOk);
    EXPECT_TRUE(table.rec<Item>().NAME == "this");
}

TEST_F(StoreTest, AnotherProcessReadsAndWritesWhileThisOneWalks) {
    for (int32_t id = 1; id <= 300; ++id) {
        set_item(table, id * 2);
        ASSERT_EQ(table.add(), kOk);
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other program: adds odd ids, renames even ones and reads what it wrote.
        Table t(kItems);
        bool good = t.open() == kOk;
        for (int32_t id = 1; good && id <= 300; ++id) {
            set_item(t, id * 2 - 1);
            good = t.add() == kOk;
            t.rec<Item>().ID = id * 2;
            good = good && t.get(Item::KEYID) == kOk;
            t.rec<Item>().NAME = "seen by the other";
            good = good && t.update() == kOk;
            t.rec<Item>().ID = id * 2 - 1;
            good = good && t.get(Item::KEYID) == kOk;
        }
        good = good && t.count() == 600 && t.close() == kOk;
        _exit(good ? 0 : 1);
    }
    // This program walks the ids meanwhile, slowly enough for the other one to get in between.
    std::vector<int32_t> ids;
    ASSERT_EQ(table.set_key_first(Item::KEYID), kOk);
    int rc;
    while ((rc = table.next()) == kOk) {
        ids.push_back(table.rec<Item>().ID);
        if (ids.size() % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(rc, kRecordNotAvailable) << table.error_text() << " after " << ids.size();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Strictly ascending: nothing read twice; every record that was there from the start was read.
    for (std::size_t i = 1; i < ids.size(); ++i) ASSERT_LT(ids[i - 1], ids[i]);
    std::set<int32_t> seen(ids.begin(), ids.end());
    for (int32_t id = 2; id <= 600; id += 2) EXPECT_TRUE(seen.count(id)) << id;
    EXPECT_EQ(table.count(), 600);
}

// A walk reads records ahead of its cursor in batches; a change made between two reads, while records after
// the cursor are already read, must show in the rest of the walk as it would without read-ahead: made by
// this table, by another connection of this program, or by another program.
TEST_F(StoreTest, ChangeBetweenTwoReadsOfABatchShowsInTheRestOfTheWalk) {
    enum class By { ThisTable, OtherConnection, OtherProgram };
    struct Case {
        const char* name;
        By by;
        std::function<bool(Table&)> change;   // on a table open on the file, the cursor after id 50
        std::vector<int32_t> physical, by_id; // the walk's ids from the start, in each order
        std::vector<std::string> names;       // the NAME of each record of the walk by id, "" for the default
    };
    auto rename = [](int32_t id, const char* name) {
        return [id, name](Table& t) {
            t.rec<Item>().ID = id;
            if (t.get(Item::KEYID) != kOk) return false;
            t.rec<Item>().NAME = name;
            return t.update() == kOk;
        };
    };
    auto add = [](int32_t id) {
        return [id](Table& t) {
            set_item(t, id);
            return t.add() == kOk;
        };
    };
    auto erase = [](int32_t id) {
        return [id](Table& t) {
            t.rec<Item>().ID = id;
            return t.get(Item::KEYID) == kOk && t.erase() == kOk;
        };
    };
    const std::vector<int32_t> all = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    auto without = [&](int32_t id) {
        std::vector<int32_t> ids;
        for (int32_t i : all)
            if (i != id) ids.push_back(i);
        return ids;
    };
    std::vector<int32_t> with_55_last = all, with_55_in_order = all;
    with_55_last.push_back(55);
    with_55_in_order.insert(with_55_in_order.begin() + 5, 55);
    std::vector<std::string> renamed_60(all.size(), "");
    renamed_60[5] = "renamed";
    const Case cases[] = {
        {"this table adds a record", By::ThisTable, add(55), with_55_last, with_55_in_order, {}},
        {"another connection adds one", By::OtherConnection, add(55), with_55_last, with_55_in_order, {}},
        {"another program adds one", By::OtherProgram, add(55), with_55_last, with_55_in_order, {}},
        {"this table erases the next record", By::ThisTable, erase(60), without(60), without(60), {}},
        {"another connection erases it", By::OtherConnection, erase(60), without(60), without(60), {}},
        {"another program erases it", By::OtherProgram, erase(60), without(60), without(60), {}},
        {"this table changes the next record", By::ThisTable, rename(60, "renamed"), all, all, renamed_60},
        {"another connection changes it", By::OtherConnection, rename(60, "renamed"), all, all, renamed_60},
        {"another program changes it", By::OtherProgram, rename(60, "renamed"), all, all, renamed_60},
    };
    for (const Case& c : cases) {
        for (bool by_id : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (by_id ? ", walking by id" : ", in physical order"));
            ASSERT_EQ(table.close(), kOk);
            ASSERT_EQ(table.create(), kOk);
            ASSERT_EQ(table.open(), kOk);
            add_items({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
            ASSERT_EQ(by_id ? table.set_key_first(Item::KEYID) : table.set_physical(), kOk);
            std::vector<int32_t> ids;
            std::vector<std::string> names;
            auto read = [&] {
                ids.push_back(table.rec<Item>().ID);
                std::string name = table.rec<Item>().NAME.str();
                names.push_back(name == "name " + std::to_string(table.rec<Item>().ID) ? "" : name);
            };
            // Batches of 1, 2 and 4 records: after the fifth record the batch holds 60 and 70 already.
            while (ids.size() < 5 && table.next() == kOk) read();
            ASSERT_EQ(ids.back(), 50);
            if (c.by == By::ThisTable) {
                ASSERT_TRUE(c.change(table)); // its get moves the current record, never the cursor
            } else if (c.by == By::OtherConnection) {
                Table other(kItems);
                ASSERT_EQ(other.open(), kOk);
                ASSERT_TRUE(c.change(other));
            } else {
                pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    Table other(kItems);
                    _exit(other.open() == kOk && c.change(other) ? 0 : 1);
                }
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            while (table.next() == kOk) read();
            EXPECT_EQ(table.error_code(), kRecordNotAvailable);
            EXPECT_EQ(ids, by_id ? c.by_id : c.physical);
            if (!c.names.empty()) {
                EXPECT_EQ(names, c.names);
            }
        }
    }
}

// A walk that updates or erases every record it reads keeps reading ahead (the change is behind its cursor)
// and meets every record once; an update that moves a record along the key walked is met where it went.
TEST_F(StoreTest, WalksThatChangeEachRecordTheyReadMeetEveryRecordOnce) {
    for (int32_t id = 1; id <= 300; ++id) {
        set_item(table, id, "n" + std::to_string(1000 + id));
        ASSERT_EQ(table.add(), kOk);
    }
    // By id, each record renamed: the id key stays as it was.
    ASSERT_EQ(table.set_key_first(Item::KEYID), kOk);
    std::vector<int32_t> ids;
    while (table.next() == kOk) {
        ids.push_back(table.rec<Item>().ID);
        table.rec<Item>().NAME = "seen";
        ASSERT_EQ(table.update(), kOk);
    }
    ASSERT_EQ(ids.size(), 300u);
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], static_cast<int32_t>(i + 1));

    // By name, the first record of each hundred moved past the others: met again at its new place only.
    for (int32_t id = 1; id <= 300; ++id) {
        table.rec<Item>().ID = id;
        ASSERT_EQ(table.get(Item::KEYID), kOk);
        table.rec<Item>().NAME = "n" + std::to_string(1000 + id);
        ASSERT_EQ(table.update(), kOk);
    }
    ASSERT_EQ(table.set_key_first(Item::KEYNAME), kOk);
    std::vector<std::string> names;
    while (table.next() == kOk) {
        names.push_back(table.rec<Item>().NAME.str());
        if (table.rec<Item>().ID % 100 == 1 && names.back()[0] == 'n') {
            table.rec<Item>().NAME = "z" + names.back();
            ASSERT_EQ(table.update(), kOk);
        }
    }
    ASSERT_EQ(names.size(), 303u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"zn1001", "zn1101", "zn1201"}));

    // In physical order every record erased as it is read: the table ends empty.
    ASSERT_EQ(table.set_physical(), kOk);
    int erased = 0;
    while (table.next() == kOk) {
        ASSERT_EQ(table.erase(), kOk);
        ++erased;
    }
    EXPECT_EQ(erased, 300);
    EXPECT_EQ(table.count(), 0);
}

TEST(StoreOpen, LockedFileGives32AndRecoverWaitsForTheLock) {
    WorkFolder folder;
    Table t(kItems);
    ASSERT_EQ(t.create(), kOk);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open("items.tps", &holder), SQLITE_OK);
    // Another program holding the file for itself alone.
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(t.send("Recover=0"), kOk);
    EXPECT_EQ(t.open(), kFileLocked);
    EXPECT_FALSE(t.is_open());
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_close(holder);
    });
    ASSERT_EQ(t.send("Recover=10"), kOk);
    EXPECT_EQ(t.open(), kOk);
    release.join();
}

TEST(StoreOpen, WrongLayoutBrokenKeysAndForeignFiles) {
    WorkFolder folder;
    Table t(kItems);
    ASSERT_EQ(t.create(), kOk);
    // Another layout under the same file and prefix.
    Table other(Item::layout(), "OTHER", "items.tps");
    EXPECT_EQ(other.open(), kLayoutMismatch);
    EXPECT_STREQ(other.error_text().c_str(), "Invalid record declaration");

    // A dropped index: the keys must be rebuilt, after which the table opens.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("items.tps", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP INDEX KEYNAME", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(t.open(), kKeysNeedRebuilding);
    ASSERT_EQ(t.build_keys(), kOk);
    ASSERT_EQ(t.open(), kOk);
    set_item(t, 1, "same");
    ASSERT_EQ(t.add(), kOk);
    t.close();

    // Rebuilding a unique key over duplicate values fails with 40.
    ASSERT_EQ(sqlite3_open("items.tps", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP INDEX KEYID; INSERT INTO ITM (ID, CODE) VALUES (1, 'other')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(t.build_keys(), kDuplicateKey);
    EXPECT_EQ(t.open(), kKeysNeedRebuilding);

    // Not a database at all: the driver's error, with its code and message.
    orvan::testing::WriteBytes("junk.tps", std::string(4096, 'x'));
    Table junk(Item::layout(), "ITM", "junk.tps");
    EXPECT_EQ(junk.open(), kDriverError);
    EXPECT_EQ(junk.driver_code(), SQLITE_NOTADB);
    EXPECT_EQ(junk.error_text(), "file is not a database");
}

// The structure-upgrade facility converts a file written under an older layout.
#define OLD_ITEM_FIELDS(F)                                                                                   \
    F(ID, Long)                                                                                              \
    F(OLDNAME, String<10>)                                                                                   \
    F(PRICE, Real)                                                                                           \
    F(GONE, Long)
#define OLD_ITEM_KEYS(K) K(KEYID, kUniquePrimary, "ID")
ORVAN_RECORD(OldItem, 26, OLD_ITEM_FIELDS, OLD_ITEM_KEYS);
ORVAN_LAYOUT(OldItem, OLD_ITEM_FIELDS, OLD_ITEM_KEYS)

TEST(StoreUpgrade, OlderStructureIsConvertedByName) {
    WorkFolder folder;
    UpgradeRegistry& registry = UpgradeRegistry::instance();
    registry.clear();
    registry.using_file("items", "itm", 1);
    {
        Table old(OldItem::layout(), "ITM", "items.tps", "items");
        ASSERT_EQ(old.create(), kOk);
        ASSERT_EQ(old.open(), kOk);
        for (int32_t id : {7, 3}) {
            old.clear();
            old.rec<OldItem>().ID = id;
            old.rec<OldItem>().OLDNAME = "n\xE3o " + std::to_string(id);
            old.rec<OldItem>().PRICE = id + 0.5;
            old.rec<OldItem>().GONE = 99;
            ASSERT_EQ(old.add(), kOk);
        }
    }
    registry.using_file("items", "itm", 2)
        .alternate_field_name("itm:NAME", "itm:OLDNAME")
        .set_if_new("itm:GROUP", "4")
        .set_if_new("itm:NOTE", "new")
        .set_if_new("itm:RATE", "0.01")
        .set_if_new("itm:CODE", kNumbered);
    Table t(kItems);
    EXPECT_EQ(t.open(), kLayoutMismatch);
    ASSERT_EQ(t.upgrade(), kOk);
    ASSERT_EQ(t.open(), kOk);
    ASSERT_EQ(t.set_physical(), kOk);
    std::vector<std::string> seen;
    while (t.next() == kOk) {
        const Item& r = t.rec<Item>();
        seen.push_back(std::to_string(r.ID) + "|" + r.CODE.str() + "|" + r.NAME.str() + "|" + r.PRICE.text() +
                       "|" + std::to_string(r.GROUP) + "|" + r.NOTE.str() + "|" +
                       std::to_string(double(r.RATE)));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"7|1|n\xE3o 7|7.50|4|new|0.010000",
                                              "3|2|n\xE3o 3|3.50|4|new|0.010000"}));
    t.close();
    // Once converted, the file is current: a second conversion leaves it alone.
    ASSERT_EQ(t.upgrade(), kOk);
    EXPECT_EQ(t.open(), kOk);
    EXPECT_EQ(t.count(), 2);
    t.close();
    Table missing(Item::layout(), "ITM", "missing.tps", "items");
    EXPECT_EQ(missing.upgrade(), kFileNotFound);
    registry.clear();
}

} // namespace orvan::testing
