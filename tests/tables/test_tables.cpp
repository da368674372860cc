// Every table of the program as a real file: created, opened, a record written and read back whole, and
// the structure-upgrade registrations that start-up and every run make.
#include "tables.h"
#include "upgrade.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace orvan::tables;
using orvan::store::Table;
using orvan::store::UpgradeRegistry;
using orvan::testing::WorkFolder;

namespace {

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
    RegisterLocalTables();
    RegisterExchangeTables();
    for (const TableDef* def : kAllTables) {
        SCOPED_TRACE(std::string(def->path));
        Table t(*def);
        ASSERT_EQ(t.create(), 0) << t.error_text();
        ASSERT_EQ(t.open(), 0) << t.error_text();
        // A record whose every byte is a value a field can hold: digits in every position.
        t.clear();
        for (const auto& f : t.layout().fields)
            for (std::size_t i = 0; i < std::size_t(f.size) * f.count; ++i) {
                uint8_t* p = t.buffer() + f.offset + i;
                switch (f.kind) {
                case orvan::store::FieldKind::Decimal:
                    *p = (i % f.size == 0) ? 0x01 : 0x23;
                    break;
                case orvan::store::FieldKind::Date:
                    *p = (i % 4 == 0) ? 15 : (i % 4 == 1) ? 10 : (i % 4 == 2) ? 0xD8 : 7;
                    break;
                case orvan::store::FieldKind::Real:
                    *p = i % 8 == 7 ? 0x3F : 0x11;
                    break;
                case orvan::store::FieldKind::CString:
                    *p = (i + 1) % f.size == 0 ? 0 : 'a' + i % 26;
                    break;
                default:
                    *p = static_cast<uint8_t>('A' + i % 26);
                }
            }
        for (std::size_t m = 0; m < t.layout().memos.size(); ++m)
            t.memo(m) = "memo \xE7 " + std::to_string(m);
        std::vector<uint8_t> written(t.buffer(), t.buffer() + t.layout().record_size);
        ASSERT_EQ(t.add(), 0) << t.error_text();
        t.close();
        ASSERT_EQ(t.open(), 0) << t.error_text();
        t.clear();
        ASSERT_EQ(t.set_physical(), 0);
        ASSERT_EQ(t.next(), 0);
        EXPECT_EQ(std::vector<uint8_t>(t.buffer(), t.buffer() + t.layout().record_size), written);
        for (std::size_t m = 0; m < t.layout().memos.size(); ++m)
            EXPECT_EQ(t.memo(m), "memo \xE7 " + std::to_string(m));
        EXPECT_EQ(t.next(), orvan::store::kRecordNotAvailable);
    }
    UpgradeRegistry::instance().clear();
}

TEST(Tables, Registrations) {
    RegisterLocalTables();
    RegisterExchangeTables();
    const UpgradeRegistry& r = UpgradeRegistry::instance();
    ASSERT_NE(r.find("clientes"), nullptr);
    EXPECT_EQ(r.find("clientes")->version, 3);
    EXPECT_EQ(r.find("clientes")->defaults.at("ATIVO"), "1");
    EXPECT_EQ(r.find("produto")->former_names.at("CATEG"), "TIPO");
    EXPECT_EQ(r.find("produto")->former_names.at("ST"), "CT");
    EXPECT_EQ(r.find("vendas_i")->former_names.at("ID_VENDA"), "ID");
    EXPECT_EQ(r.find("vestocfg")->defaults.at("FTP_USER"), kDefaultFtpUser);
    EXPECT_EQ(r.find("prazopag")->version, 0);
    for (const char* label : {"vdacom", "vdicom", "pedacom", "clicom", "soccom", "muncom", "empcom", "cfgcom",
                              "procom", "fpcom", "vencom", "rexcom", "pedcon_com", "pedicon_com"}) {
        ASSERT_NE(r.find(label), nullptr) << label;
        EXPECT_EQ(r.find(label)->version, 104) << label;
    }
    EXPECT_EQ(r.find("vdicom")->former_names.at("ID_VENDA"), "ID");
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
    for (int32_t client : {old_id, 12, old_id, 900004, old_id}) {
        orders.clear();
        orders.rec<Order>().ID = ++number;
        orders.rec<Order>().NUMER = 1000 + number;
        orders.rec<Order>().CLIEN = client;
        ASSERT_EQ(orders.add(), 0);
    }
    orders.clear();
    orders.rec<Order>().CLIEN = old_id;
    ASSERT_EQ(orders.set_key(Order::KEYCLIEN), 0);
    std::vector<int32_t> moved;
    while (orders.next() == 0 && orders.rec<Order>().CLIEN == old_id) {
        moved.push_back(orders.rec<Order>().ID);
        orders.rec<Order>().CLIEN = new_id;
        ASSERT_EQ(orders.update(), 0);
    }
    EXPECT_EQ(moved, (std::vector<int32_t>{1, 3, 5}));
    orders.clear();
    orders.rec<Order>().CLIEN = new_id;
    ASSERT_EQ(orders.set_key(Order::KEYCLIEN), 0);
    std::vector<int32_t> now;
    while (orders.next() == 0 && orders.rec<Order>().CLIEN == new_id)
        now.push_back(orders.rec<Order>().ID);
    EXPECT_EQ(now, (std::vector<int32_t>{1, 3, 5}));
}

// The sqlite3 command-line tool reads a clients table the program wrote: named columns, accents, numbers.
TEST(Tables, SqliteCommandLineReadsAClientsTable) {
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
    t.memo(CLIENT_MEMO_OBS) = "Cliente \x93" "especial\x94";
    ASSERT_EQ(t.add(), 0);
    t.close();
    FILE* out = popen("sqlite3 -header -separator '|' dados/clientes.tps "
                      "'SELECT ID, NOME, MUNIC, LIMCRED, PRINC_PRODU_2, OBS FROM CLI'",
                      "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buf[256];
    while (fgets(buf, sizeof buf, out))
        text += buf;
    EXPECT_EQ(pclose(out), 0);
    EXPECT_EQ(text, "ID|NOME|MUNIC|LIMCRED|PRINC_PRODU_2|OBS\n"
                    "900001|João da Conceição|São Paulo|1500.5|Calçados|Cliente “especial”\n");
}
