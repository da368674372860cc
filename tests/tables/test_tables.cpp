// Every table of the program as a real file: created, opened, a record written and read back whole, and
// the structure-upgrade registrations that start-up and every run make.
#include "tables.h"
#include "test_platform.h"
#include "upgrade.h"
#include "work_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <functional>

using namespace orvan::tables;
using orvan::store::Table;
using orvan::store::UpgradeRegistry;
using orvan::testing::WorkFolder;

namespace orvan::testing {
namespace {

// Lists 34 definitions, one per table of the program; each must survive create, open, add and a
// read back.
const TableDef* const kAllTables[] = {
    &kAcessorio, &kClientes, &kCtr,     &kEmpresa,       &kFormapag, &kMunicip,   &kPedacessorio,
    &kPedcon,    &kPedicon,  &kProduto, &kRepresentante, &kRex,      &kVestocfg,  &kSocios,
    &kSupxven,   &kVendas,   &kVendasI, &kVendedor,      &kPortador, &kAuxiliar,  &kProcom,
    &kFpcom,     &kRexcom,   &kVencom,  &kClicom,        &kSoccom,   &kPedconCom, &kPediconCom,
    &kMuncom,    &kEmpcom,   &kCfgcom,  &kVdacom,        &kVdicom,   &kPedacom,
};

} // namespace

TEST(Tables, EveryTableStoresAWholeRecord) {
    WorkFolder folder;
    std::filesystem::create_directory("dados");
    std::filesystem::create_directory("tmp");
    // The upgrade registrations are made before any table is created, as at start-up. The registry
    // is shared by every test, so this test clears it again at the end.
    RegisterLocalTables();
    RegisterExchangeTables();
    for (const TableDef* def : kAllTables) {
        SCOPED_TRACE(std::string(def->path));
        Table t(*def);
        ASSERT_EQ(t.create(), 0) << t.error_text();
        ASSERT_EQ(t.open(), 0) << t.error_text();
        // A record whose every byte is a value a field can hold: digits in every position.
        t.clear();
        // Fills each byte of each field, counting i across all of the field's count elements.
        // Decimal gets 0x01 in the first byte of each element and 0x23 in the rest. Date repeats a
        // 4-byte cycle. Real gets 0x3F in every eighth byte and 0x11 elsewhere.
        for (const auto& f : t.layout().fields)
            for (std::size_t i = 0; i < std::size_t(f.size) * f.count; ++i) {
                uint8_t* p = t.buffer() + f.offset + i;
                switch (f.kind) {
                case orvan::store::FieldKind::Decimal: *p = (i % f.size == 0) ? 0x01 : 0x23; break;
                case orvan::store::FieldKind::Date:
                    *p = (i % 4 == 0) ? 15 : (i % 4 == 1) ? 10 : (i % 4 == 2) ? 0xD8 : 7;
                    break;
                case orvan::store::FieldKind::Real: *p = i % 8 == 7 ? 0x3F : 0x11; break;
                // Ends each element with a zero byte and fills the rest with letters. For example,
                // with size 5 and count 2, i=4 and i=9 get 0, i=0..3 get 'a'..'d' and i=5..8 get
                // 'f'..'i'.
                case orvan::store::FieldKind::CString: *p = (i + 1) % f.size == 0 ? 0 : 'a' + i % 26; break;
                default: *p = static_cast<uint8_t>('A' + i % 26);
                }
            }
        for (std::size_t m = 0; m < t.layout().memos.size(); ++m)
            t.memo(m) = "memo \xE7 " + std::to_string(m);
        // The snapshot is taken before add(), so the comparison checks the bytes the test set and
        // not what add left behind.
        std::vector<uint8_t> written(t.buffer(), t.buffer() + t.layout().record_size);
        ASSERT_EQ(t.add(), 0) << t.error_text();
        // Closing and opening again makes the read go through a fresh open of the file.
        t.close();
        ASSERT_EQ(t.open(), 0) << t.error_text();
        t.clear();
        // Starts a walk in stored order. With a single row, the first next() returns it and the
        // second must report kRecordNotAvailable.
        ASSERT_EQ(t.set_physical(), 0);
        ASSERT_EQ(t.next(), 0);
        EXPECT_EQ(std::vector<uint8_t>(t.buffer(), t.buffer() + t.layout().record_size), written);
        for (std::size_t m = 0; m < t.layout().memos.size(); ++m)
            EXPECT_EQ(t.memo(m), "memo \xE7 " + std::to_string(m));
        EXPECT_EQ(t.next(), orvan::store::kRecordNotAvailable);
    }
    UpgradeRegistry::instance().clear();
}

// Only the registry is inspected here, so the test needs no work folder and writes no files.
TEST(Tables, Registrations) {
    RegisterLocalTables();
    RegisterExchangeTables();
    const UpgradeRegistry& r = UpgradeRegistry::instance();
    // find returns a pointer, so it is checked for null before the next lines dereference it.
    ASSERT_NE(r.find("clientes"), nullptr);
    EXPECT_EQ(r.find("clientes")->version, 3);
    EXPECT_EQ(r.find("clientes")->defaults.at("ATIVO"), "1");
    // former_names maps each new field name to the name it had before, for example CATEG to TIPO.
    EXPECT_EQ(r.find("produto")->former_names.at("CATEG"), "TIPO");
    EXPECT_EQ(r.find("produto")->former_names.at("ST"), "CT");
    EXPECT_EQ(r.find("vendas_i")->former_names.at("ID_VENDA"), "ID");
    EXPECT_EQ(r.find("vestocfg")->defaults.at("FTP_USER"), kDefaultFtpUser);
    // prazopag must have a registration, but its version is 0.
    EXPECT_EQ(r.find("prazopag")->version, 0);
    // All 14 exchange tables must be registered with the same version, 104.
    for (const char* label : {"vdacom", "vdicom", "pedacom", "clicom", "soccom", "muncom", "empcom", "cfgcom",
                              "procom", "fpcom", "vencom", "rexcom", "pedcon_com", "pedicon_com"}) {
        ASSERT_NE(r.find(label), nullptr) << label;
        EXPECT_EQ(r.find(label)->version, 104) << label;
    }
    EXPECT_EQ(r.find("vdicom")->former_names.at("ID_VENDA"), "ID");
    UpgradeRegistry::instance().clear();
}

// Tables written under older structures, converted with the registrations that start-up and every run make:
// renamed fields keep their values under the new name, new fields get their registered defaults, and a
// field the old file already had keeps its own value.
TEST(Tables, OlderTablesConvertWithTheRegisteredRules) {
    WorkFolder folder;
    std::filesystem::create_directory("dados");
    std::filesystem::create_directory("tmp");
    RegisterLocalTables();
    RegisterExchangeTables();
    // Each case holds a table definition and an SQL script that builds an older structure at that
    // table's path. It also holds a function that renders one converted row as text, and the
    // expected texts in stored order.
    struct Case {
        const TableDef& def;
        const char* old_table;
        std::function<std::string(const Table&)> fields; // what the converted rows hold, one per row
        std::vector<std::string> rows;
    } cases[] = {
        {kProduto,
         "CREATE TABLE PRO (ID_EMPRESA INTEGER, ID INTEGER, TIPO INTEGER, CT INTEGER);"
         "INSERT INTO PRO VALUES (1, 20, 3, 44)",
         [](const Table& t) {
             // PRO held TIPO=3 and CT=44; after conversion they must read back as CATEG 3 and ST
             // 44, while PERMITE_ACESSORIOS, which PRO lacked, reads "N".
             const Product& r = t.rec<Product>();
             return std::to_string(r.ID) + " categ " + std::to_string(r.CATEG) + " st " +
                    std::to_string(r.ST) + " " + r.PERMITE_ACESSORIOS.str();
         },
         {"20 categ 3 st 44 N"}},
        {kVendasI,
         "CREATE TABLE VDAI (ID INTEGER, PRODU INTEGER, PRUNI REAL);"
         "INSERT INTO VDAI VALUES (70, 5, 3.25); INSERT INTO VDAI VALUES (70, 6, 1.5)",
         [](const Table& t) {
             // The old ID column becomes ID_VENDA. ID_VENDASI, which VDAI lacked, comes out as 1
             // and 2 in row order. VALOR_PRODUTO comes out equal to each row's PRUNI.
             const OrderItem& r = t.rec<OrderItem>();
             return std::to_string(r.ID_VENDASI) + " venda " + std::to_string(r.ID_VENDA) + " produ " +
                    std::to_string(r.PRODU) + " status " + std::to_string(r.STATUS) + " valor " +
                    r.VALOR_PRODUTO.text() + " pruni " + std::to_string(double(r.PRUNI));
         },
         {"1 venda 70 produ 5 status 1 valor 3.2500 pruni 3.250000",
          "2 venda 70 produ 6 status 1 valor 1.5000 pruni 1.500000"}},
        {kVdicom,
         "CREATE TABLE VDICOM (ID_VENDASI INTEGER, ID INTEGER); INSERT INTO VDICOM VALUES (8, 71)",
         [](const Table& t) {
             // On the exchange copy, the old ID also ends up in ID_VENDA, and the ID_VENDASI the
             // file already had keeps its value 8.
             const OrderItem& r = t.rec<OrderItem>();
             return std::to_string(r.ID_VENDASI) + " venda " + std::to_string(r.ID_VENDA);
         },
         {"8 venda 71"}},
        {kVestocfg,
         "CREATE TABLE VESTOCFG (ADMINISTRADOR INTEGER); INSERT INTO VESTOCFG VALUES (1)",
         [](const Table& t) {
             // Only ADMINISTRADOR was in the file; FTP_USER must read kDefaultFtpUser and CD_PRECO
             // 2.
             const Settings& r = t.rec<Settings>();
             return std::to_string(r.ADMINISTRADOR) + " " + r.FTP_USER.str() + " " +
                    std::to_string(r.CD_PRECO);
         },
         {"1 " + std::string(kDefaultFtpUser) + " 2"}},
        {kRepresentante,
         "CREATE TABLE REP (ID INTEGER); INSERT INTO REP VALUES (5)",
         [](const Table& t) { return std::to_string(t.rec<Representative>().CD_PRECO); },
         {"2"}},
        {kFormapag,
         "CREATE TABLE FORPAG (ID INTEGER); INSERT INTO FORPAG VALUES (5)",
         [](const Table& t) { return std::to_string(double(t.rec<PaymentForm>().ARRED)); },
         {"0.010000"}},
        {kVendas,
         "CREATE TABLE VDA (ID INTEGER); INSERT INTO VDA VALUES (5)",
         [](const Table& t) { return std::to_string(t.rec<Order>().EXP_TANDRO); },
         {"1"}},
        {kClientes,
         "CREATE TABLE CLI (ID INTEGER); INSERT INTO CLI VALUES (5)",
         [](const Table& t) { return std::to_string(t.rec<Client>().ATIVO); },
         {"1"}},
        {kVendedor, // ATIVO is already there: it keeps its values
         "CREATE TABLE VEN (ID INTEGER, ATIVO INTEGER); INSERT INTO VEN VALUES (5, 0); INSERT INTO VEN "
         "VALUES (6, 1)",
         [](const Table& t) {
             // Both rows must keep their own ATIVO values, 0 and 1, and not take a default.
             return std::to_string(t.rec<Seller>().ID) + " " + std::to_string(t.rec<Seller>().ATIVO);
         },
         {"5 0", "6 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.def.path));
        sqlite3* db = nullptr;
        // Writes the old structure directly with sqlite3 at the path the definition uses,
        // bypassing Table.
        ASSERT_EQ(sqlite3_open(std::string(c.def.path).c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.old_table, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        Table t(c.def);
        // Until upgrade() converts the file, open refuses it with kLayoutMismatch.
        EXPECT_EQ(t.open(), orvan::store::kLayoutMismatch);
        ASSERT_EQ(t.upgrade(), 0) << t.error_text();
        ASSERT_EQ(t.open(), 0) << t.error_text();
        std::vector<std::string> rows;
        ASSERT_EQ(t.set_physical(), 0);
        while (t.next() == 0) rows.push_back(c.fields(t));
        EXPECT_EQ(rows, c.rows);
    }
    UpgradeRegistry::instance().clear();
}

// A renumbered client: the orders under its old id are moved to the new id while walking VDA:KEYCLIEN at
// the old id, each change moving the order further along the key being walked; all three are moved once.
TEST(Tables, RenumberingWalkMovesEveryOrderOnce) {
    WorkFolder folder;
    std::filesystem::create_directory("dados");
    Table orders(kVendas);
    ASSERT_EQ(orders.create(), 0);
    ASSERT_EQ(orders.open(), 0);
    const int32_t old_id = 900003, new_id = 950000;
    int32_t number = 0;
    // Adds five orders with IDs 1 to 5, so orders 1, 3 and 5 belong to old_id, and orders 2 and 4
    // to other clients.
    for (int32_t client : {old_id, 12, old_id, 900004, old_id}) {
        orders.clear();
        orders.rec<Order>().ID = ++number;
        orders.rec<Order>().NUMER = 1000 + number;
        orders.rec<Order>().CLIEN = client;
        ASSERT_EQ(orders.add(), 0);
    }
    orders.clear();
    orders.rec<Order>().CLIEN = old_id;
    // Positions on KEYCLIEN at the CLIEN value in the buffer. The loop stops at the first row
    // whose client is no longer old_id.
    ASSERT_EQ(orders.set_key(Order::KEYCLIEN), 0);
    std::vector<int32_t> moved;
    while (orders.next() == 0 && orders.rec<Order>().CLIEN == old_id) {
        moved.push_back(orders.rec<Order>().ID);
        // new_id 950000 sorts after old_id 900003, so each update moves the current row further
        // along the key being walked. The expected list {1, 3, 5} checks that no moved row is met
        // a second time.
        orders.rec<Order>().CLIEN = new_id;
        ASSERT_EQ(orders.update(), 0);
    }
    EXPECT_EQ(moved, (std::vector<int32_t>{1, 3, 5}));
    orders.clear();
    orders.rec<Order>().CLIEN = new_id;
    // A second walk at new_id confirms that all three orders now sit under the new id.
    ASSERT_EQ(orders.set_key(Order::KEYCLIEN), 0);
    std::vector<int32_t> now;
    while (orders.next() == 0 && orders.rec<Order>().CLIEN == new_id) now.push_back(orders.rec<Order>().ID);
    EXPECT_EQ(now, (std::vector<int32_t>{1, 3, 5}));
}

// The sqlite3 command-line tool reads a clients table the program wrote: named columns, accents, numbers.
TEST(Tables, SqliteCommandLineReadsAClientsTable) {
    // The test runs the sqlite3 command line through popen with shell quoting.
    if (kWindows) GTEST_SKIP() << "the sqlite3 command line is the Linux one";
    WorkFolder folder;
    std::filesystem::create_directory("dados");
    Table t(kClientes);
    ASSERT_EQ(t.create(), 0);
    ASSERT_EQ(t.open(), 0);
    t.clear();
    Client& c = t.rec<Client>();
    c.ID = 900001;
    c.NOME = "Jo\xE3o da Concei\xE7\xE3o";
    c.MUNIC = "S\xE3o Paulo";
    c.LIMCRED = 1500.5;
    c.PRINC_PRODU[1] = "Cal\xE7"
                       "ados";
    // The name, town, product and memo are written as single-byte accented and quote characters;
    // the expected output spells them as multibyte characters.
    t.memo(CLIENT_MEMO_OBS) = "Cliente \x93"
                              "especial\x94";
    ASSERT_EQ(t.add(), 0);
    t.close();
    // PRINC_PRODU[1] appears as column PRINC_PRODU_2, because element i is stored as column i+1.
    // The file is dados/clientes.tps and the table is CLI.
    FILE* out = popen("sqlite3 -header -separator '|' dados/clientes.tps "
                      "'SELECT ID, NOME, MUNIC, LIMCRED, PRINC_PRODU_2, OBS FROM CLI'",
                      "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buf[256];
    while (fgets(buf, sizeof buf, out)) text += buf;
    // pclose returns 0 only when sqlite3 exited with status 0.
    EXPECT_EQ(pclose(out), 0);
    EXPECT_EQ(text, "ID|NOME|MUNIC|LIMCRED|PRINC_PRODU_2|OBS\n"
                    "900001|João da Conceição|São Paulo|1500.5|Calçados|Cliente “especial”\n");
}

} // namespace orvan::testing
