// The head office's receive against a real FTP server: the representatives' ".usr" packages (built here
// with the writer library) imported in name order with new order, item and client ids; packages that are
// bad input kept in bkp/ while the others go on; and an import killed at many points and run again, which
// must end with every order exactly once and whole.
#include "common/file_errors.h"
#include "common/log.h"
#include "cp1252.h"
#include "flow_fixture.h"
#include "flows/flows.h"
#include "services/archive_calls.h"
#include "services/archive_hooks.h"
#include "status/exchange_record.h"

#include <csignal>
#include <map>
#include <set>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvan::testing {
namespace {

// What a representative sends, as its own machine numbers it.
struct RepItem {
    int32_t id;
    int32_t product;
    std::vector<int32_t> accessories;
};
struct RepOrder {
    int32_t id;
    int32_t numer;
    int32_t client;
    std::vector<RepItem> items;
};
struct RepClient {
    int32_t id;
    std::string cgcpf;
    std::vector<std::string> partners;
};
struct RepPackage {
    std::vector<RepOrder> orders{};
    std::vector<RepClient> clients{};
    bool with_partners_table = true;
    bool with_accessories_table = true;
};

// An order as the head office holds it: its fields, its items by product with their accessories.
struct HeldOrder {
    int32_t id = 0;
    int32_t client = 0;
    std::map<int32_t, std::set<int32_t>> accessories_by_product;
};

class HeadOfficeReceive : public FlowTest {
  protected:
    void SetUp() override {
        InstallArchiveHooks(ui);
        tables::RegisterExchangeTables();
        Configure(true);
    }

    // Writes the exchange tables of a package into pkg/ and packs them into vesto()/NAME.
    void Upload(const std::string& name, const RepPackage& p) {
        std::filesystem::remove_all("pkg");
        std::filesystem::create_directory("pkg");
        auto table = [](const store::TableDef& def, const char* file) {
            auto t = std::make_unique<store::Table>(def);
            t->set_name(std::string("pkg/") + file);
            EXPECT_EQ(t->create(), 0);
            EXPECT_EQ(t->open(), 0);
            t->begin_buffered();
            return t;
        };
        auto vdacom = table(tables::kVdacom, "pedidos.sap"), vdicom = table(tables::kVdicom, "peditens.sap"),
             pedacom = table(tables::kPedacom, "pedacess.sap"),
             clicom = table(tables::kClicom, "clientes.sap"), soccom = table(tables::kSoccom, "socios.sap");
        for (const RepOrder& o : p.orders) {
            Add<Order>(*vdacom, [&](Order& r) {
                r.ID = o.id;
                r.NUMER = o.numer;
                r.CLIEN = o.client;
                r.SITUA = 2;
                r.TOTAL = o.numer * 1.5;
                r.OBS = utf8_to_cp1252("Pedido número " + std::to_string(o.numer));
            });
            for (const RepItem& i : o.items) {
                Add<OrderItem>(*vdicom, [&](OrderItem& r) {
                    r.ID_VENDASI = i.id;
                    r.ID_VENDA = o.id;
                    r.PRODU = i.product;
                    r.QTD = 3;
                });
                for (int32_t a : i.accessories)
                    Add<ItemAccessory>(*pedacom, [&](ItemAccessory& r) {
                        r.ID_VENDASI = i.id;
                        r.ID_ACESSORIO = a;
                        r.VALOR = 2.5;
                    });
            }
        }
        for (const RepClient& c : p.clients) {
            clicom->clear();
            clicom->rec<Client>().ID = c.id;
            clicom->rec<Client>().CGCPF = c.cgcpf;
            clicom->rec<Client>().RAZAO = "Cliente do representante " + std::to_string(c.id);
            clicom->memo(0) = "banco " + std::to_string(c.id);
            clicom->memo(2) = utf8_to_cp1252("observação");
            EXPECT_EQ(clicom->add(), 0);
            for (const std::string& partner : c.partners)
                Add<Partner>(*soccom, [&](Partner& r) {
                    r.ID_CLIENTE = c.id;
                    r.NOME = partner;
                });
        }
        for (auto* t : {&vdacom, &vdicom, &pedacom, &clicom, &soccom}) {
            EXPECT_EQ((*t)->flush(), 0);
            (*t)->close();
        }
        std::string archive = (vesto() / name).string();
        std::vector<std::string> files = {"pkg/pedidos.sap", "pkg/peditens.sap", "pkg/clientes.sap"};
        if (p.with_partners_table) files.push_back("pkg/socios.sap");
        if (p.with_accessories_table) files.push_back("pkg/pedacess.sap");
        for (const std::string& file : files) ASSERT_TRUE(PackFiles(ui, file, archive)) << file;
    }

    // The head office's local records added before a run: orders with ids up to `last_order` and items up to
    // `last_item`, and clients.
    void AddLocalOrder(int32_t id, int32_t numer, int32_t first_item, int items) {
        Add<Order>(run->table(tables::kVendas), [&](Order& r) {
            r.ID = id;
            r.NUMER = numer;
        });
        for (int i = 0; i < items; ++i)
            Add<OrderItem>(run->table(tables::kVendasI), [&](OrderItem& r) {
                r.ID_VENDASI = first_item + i;
                r.ID_VENDA = id;
                r.PRODU = 100 + i;
            });
    }
    void AddLocalClient(int32_t id, const char* cgcpf) {
        Add<Client>(run->table(tables::kClientes), [&](Client& r) {
            r.ID = id;
            r.CGCPF = cgcpf;
        });
    }

    // Every local order by number.
    std::map<int32_t, HeldOrder> Held() {
        std::map<int32_t, std::pair<int32_t, int32_t>> item_of; // item id: order id, product
        for (const OrderItem& i : All<OrderItem>(run->table(tables::kVendasI)))
            item_of[i.ID_VENDASI] = {i.ID_VENDA, i.PRODU};
        std::map<int32_t, HeldOrder> by_id;
        for (const Order& o : All<Order>(run->table(tables::kVendas))) by_id[o.ID] = {o.ID, o.CLIEN, {}};
        for (const auto& [item, owner] : item_of)
            if (by_id.contains(owner.first)) by_id[owner.first].accessories_by_product[owner.second];
        for (const ItemAccessory& a : All<ItemAccessory>(run->table(tables::kPedacessorio))) {
            auto owner = item_of.find(a.ID_VENDASI);
            if (owner != item_of.end() && by_id.contains(owner->second.first))
                by_id[owner->second.first].accessories_by_product[owner->second.second].insert(
                    a.ID_ACESSORIO);
        }
        std::map<int32_t, HeldOrder> by_number;
        for (const Order& o : All<Order>(run->table(tables::kVendas))) by_number[o.NUMER] = by_id[o.ID];
        return by_number;
    }

    // Records that point to a record that is not there: items without their order, accessories without their
    // item, partners without their client.
    Lines Orphans() {
        std::set<int32_t> orders, items, clients;
        for (const Order& o : All<Order>(run->table(tables::kVendas))) orders.insert(o.ID);
        for (const Client& c : All<Client>(run->table(tables::kClientes))) clients.insert(c.ID);
        Lines orphans;
        for (const OrderItem& i : All<OrderItem>(run->table(tables::kVendasI))) {
            items.insert(i.ID_VENDASI);
            if (!orders.contains(i.ID_VENDA)) orphans.push_back("item " + std::to_string(i.ID_VENDASI));
        }
        for (const ItemAccessory& a : All<ItemAccessory>(run->table(tables::kPedacessorio)))
            if (!items.contains(a.ID_VENDASI))
                orphans.push_back("accessory of " + std::to_string(a.ID_VENDASI));
        for (const Partner& p : All<Partner>(run->table(tables::kSocios)))
            if (!clients.contains(p.ID_CLIENTE))
                orphans.push_back("partner of " + std::to_string(p.ID_CLIENTE));
        return orphans;
    }

    // The held order as a package order should arrive: items by product with their accessories.
    static std::map<int32_t, std::set<int32_t>> Expected(const RepOrder& o) {
        std::map<int32_t, std::set<int32_t>> items;
        for (const RepItem& i : o.items) items[i.product].insert(i.accessories.begin(), i.accessories.end());
        return items;
    }

    std::string Log() const { return cp1252_to_utf8(ReadBytes(kLogFileName)); }

    // Packs the tables now in pkg/ (after Upload and changes made to them) as vesto()/NAME.
    void Repack(const std::string& name) {
        std::filesystem::remove(vesto() / name);
        for (const char* file : {"pkg/pedidos.sap", "pkg/peditens.sap", "pkg/clientes.sap", "pkg/socios.sap"})
            ASSERT_TRUE(PackFiles(ui, file, (vesto() / name).string())) << file;
    }

    // Runs SQL on a table file of pkg/ as any program could.
    static void ChangeTable(const std::string& file, const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(("pkg/" + file).c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << error;
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // The box of a package kept aside, and the reasons it gives.
    static std::string Kept(const std::string& name, const std::string& reason) {
        return "Aviso: O arquivo " + name + " não foi importado (" + reason +
               "); uma cópia foi guardada em bkp/" + name + ".";
    }
    static constexpr const char* kDamaged = "o arquivo está danificado ou não é um pacote";
    static constexpr const char* kNotExtracted = "falta um item do pacote ou ele não pôde ser descompactado";
    static constexpr const char* kTableRefused = "uma tabela do pacote não foi aceita";
};

TEST_F(HeadOfficeReceive, WithoutPackagesThereIsNothingToReceive) {
    Connect();
    ReceiveUserPackages(*run);
    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(ui.actions, Lines{"Recebendo e atualizando arquivos..."});
    EXPECT_EQ(ui.history, (Lines{"Recebendo lista de arquivos...", "Não há arquivo para ser recebido."}));
    EXPECT_EQ(Boxes(), Lines{});
}

// Packages are handled in name order; orders get the ids after the head office's last ones, items the ids
// after its last item, accessories follow their items, and every field else comes as sent.
TEST_F(HeadOfficeReceive, ImportsPackagesInNameOrderWithNewOrderAndItemIds) {
    Connect();
    AddLocalOrder(10, 100, 50, 2); // last order id 10, last item id 51
    Upload("03_20081015_090000.usr", {.orders = {{7, 301, 120, {{70, 5, {1, 2}}, {71, 6, {}}}}}});
    Upload("01_20081016_080000.usr",
           {.orders = {{7, 101, 120, {{70, 5, {3}}}}, {8, 102, 121, {{80, 5, {4, 5}}}}}});

    ReceiveUserPackages(*run);

    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Boxes(), Lines{});
    std::string server_name = server.address();
    EXPECT_EQ(ui.history,
              (Lines{"Recebendo lista de arquivos...",
                     "Recebendo arquivo 01_20081016_080000.usr de " + server_name + "...",
                     "Testando o arquivo 01_20081016_080000.usr...",
                     "Descompactando o arquivo 01_20081016_080000.usr...", "Atualizando tabela de pedidos...",
                     "Excluindo arquivo 01_20081016_080000.usr em " + server_name + "...",
                     "Recebendo arquivo 03_20081015_090000.usr de " + server_name + "...",
                     "Testando o arquivo 03_20081015_090000.usr...",
                     "Descompactando o arquivo 03_20081015_090000.usr...", "Atualizando tabela de pedidos...",
                     "Excluindo arquivo 03_20081015_090000.usr em " + server_name + "..."}));
    EXPECT_EQ(ServerFiles(), Lines{});
    EXPECT_EQ(LocalFiles("bkp"), Lines{});
    for (const std::string& file : LocalFiles("tmp")) EXPECT_FALSE(file.ends_with(".usr")) << file;

    std::vector<Order> orders = All<Order>(run->table(tables::kVendas));
    ASSERT_EQ(orders.size(), 4u);
    std::vector<std::pair<int32_t, int32_t>> numbered; // id, number
    for (const Order& o : orders) numbered.emplace_back(o.ID, o.NUMER);
    EXPECT_EQ(numbered,
              (std::vector<std::pair<int32_t, int32_t>>{{10, 100}, {11, 101}, {12, 102}, {13, 301}}));
    EXPECT_EQ(orders[1].CLIEN, 120);
    EXPECT_EQ(orders[3].TOTAL, 301 * 1.5);
    EXPECT_EQ(orders[3].OBS.view(), utf8_to_cp1252("Pedido número 301"));

    std::vector<std::tuple<int32_t, int32_t, int32_t>> items; // id, order id, product
    for (const OrderItem& i : All<OrderItem>(run->table(tables::kVendasI)))
        if (i.ID_VENDA != 10) items.emplace_back(i.ID_VENDASI, i.ID_VENDA, i.PRODU);
    EXPECT_EQ(items, (std::vector<std::tuple<int32_t, int32_t, int32_t>>{
                         {52, 11, 5}, {53, 12, 5}, {54, 13, 5}, {55, 13, 6}}));
    std::vector<std::pair<int32_t, int32_t>> accessories; // item id, accessory
    for (const ItemAccessory& a : All<ItemAccessory>(run->table(tables::kPedacessorio)))
        accessories.emplace_back(a.ID_VENDASI, a.ID_ACESSORIO);
    EXPECT_EQ(accessories,
              (std::vector<std::pair<int32_t, int32_t>>{{52, 3}, {53, 4}, {53, 5}, {54, 1}, {54, 2}}));

    std::string log = Log();
    for (const char* line :
         {"Recebendo arquivo 01_20081016_080000.usr de ", "Pedido # 101 recebido pela comunicação",
          "Pedido # 102 recebido pela comunicação", "Pedido # 301 recebido pela comunicação",
          "Excluindo arquivo 03_20081015_090000.usr em "})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// A package received again, or an order whose number the head office has, adds nothing for that order; it
// is still logged as received and the package leaves the server. A package may lack its accessories.
TEST_F(HeadOfficeReceive, AnOrderNumberAlreadyPresentAddsNothing) {
    Connect();
    AddLocalOrder(4, 700, 9, 1);
    RepPackage p{.orders = {{1, 700, 120, {{1, 5, {}}, {2, 6, {}}}}, {2, 701, 120, {{3, 5, {}}}}}};
    p.with_accessories_table = false;
    Upload("02_20261212_080000.usr", p);

    ReceiveUserPackages(*run);

    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Boxes(), Lines{});
    EXPECT_EQ(ServerFiles(), Lines{});
    auto held = Held();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[700].id, 4);
    EXPECT_EQ(held[700].accessories_by_product.size(), 1u) << "the head office's own item only";
    EXPECT_EQ(held[701].id, 5);
    EXPECT_EQ(held[701].accessories_by_product, (std::map<int32_t, std::set<int32_t>>{{5, {}}}));
    std::string log = Log();
    EXPECT_NE(log.find("Pedido # 700 recebido pela comunicação"), std::string::npos);
    EXPECT_NE(log.find("Pedido # 701 recebido pela comunicação"), std::string::npos);
}

// Clients that a representative created (ids from 900000 on, its first being 900000 itself): matched by
// CNPJ/CPF with a head-office client, which is marked changed; without CNPJ/CPF or not in the package, the
// order has no client; otherwise added from 900001 on (the head office's highest id being 1500) with its
// partners and memos. A second order of a client added so finds it by its CNPJ like any head-office client,
// and marks it changed too.
TEST_F(HeadOfficeReceive, RepresentativeClientsAreMatchedByCnpjOrAddedFrom900001) {
    Connect();
    AddLocalClient(1500, "11.111.111/0001-11");
    AddLocalClient(17, "");
    RepPackage p;
    p.clients = {{900004, "11.111.111/0001-11", {"Sócio da matriz"}},
                 {900005, "", {"Sem CNPJ"}},
                 {900006, "22.222.222/0001-22", {"Ana", "Bruno"}},
                 {900007, "333.333.333-33", {}},
                 {900000, "44.444.444/0001-44", {}}};
    p.orders = {{1, 801, 900004, {}}, {2, 802, 900005, {}}, {3, 803, 900006, {}}, {4, 804, 900007, {}},
                {5, 805, 900006, {}}, {6, 806, 120, {}},    {7, 807, 900099, {}}, {8, 808, 900000, {}}};
    Upload("05_20261212_080000.usr", p);

    ReceiveUserPackages(*run);

    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Boxes(), Lines{});
    auto held = Held();
    std::map<int32_t, int32_t> client_of;
    for (const auto& [numer, order] : held) client_of[numer] = order.client;
    EXPECT_EQ(client_of, (std::map<int32_t, int32_t>{{801, 1500},
                                                     {802, 0},
                                                     {803, 900001},
                                                     {804, 900002},
                                                     {805, 900001},
                                                     {806, 120},
                                                     {807, 0},
                                                     {808, 900003}}));

    std::map<int32_t, std::pair<std::string, int>> clients; // id: CNPJ/CPF, SIT_ATUAL
    store::Table& local = run->table(tables::kClientes);
    for (const Client& c : All<Client>(local)) clients[c.ID] = {c.CGCPF.str(), c.SIT_ATUAL};
    EXPECT_EQ(clients, (std::map<int32_t, std::pair<std::string, int>>{{17, {"", 0}},
                                                                       {1500, {"11.111.111/0001-11", 1}},
                                                                       {900001, {"22.222.222/0001-22", 1}},
                                                                       {900002, {"333.333.333-33", 0}},
                                                                       {900003, {"44.444.444/0001-44", 0}}}));
    local.clear();
    local.rec<Client>().ID = 900001;
    ASSERT_EQ(local.get(Client::KEYID), 0);
    EXPECT_EQ(local.memo(0), "banco 900006");
    EXPECT_EQ(local.memo(2), utf8_to_cp1252("observação"));
    std::vector<std::pair<int32_t, std::string>> partners;
    for (const Partner& s : All<Partner>(run->table(tables::kSocios)))
        partners.emplace_back(s.ID_CLIENTE, s.NOME.str());
    EXPECT_EQ(partners, (std::vector<std::pair<int32_t, std::string>>{{900001, "Ana"}, {900001, "Bruno"}}));
}

// Bad input in one run: a file that is no archive, a package without socios.sap, one whose orders table is
// no table, one whose order number does not fit its field, and one good package. Each bad one is reported,
// kept aside in bkp/ (as it came) with its reason and removed from the server; the good one is imported;
// nothing else changes, and the run goes on (no FALHA: the send follows).
TEST_F(HeadOfficeReceive, BadPackagesAreReportedAndKeptWhileTheOthersAreImported) {
    Connect();
    AddLocalOrder(1, 100, 1, 1);
    RepOrder order{1, 901, 120, {{1, 5, {7}}}};
    WriteBytes(vesto() / "01_20261212_080000.usr", "não é um pacote");
    RepPackage no_partners{.orders = {order}};
    no_partners.with_partners_table = false;
    Upload("02_20261212_080000.usr", no_partners);
    // A table file of garbage in place of the orders.
    Upload("03_20261212_080000.usr", {.orders = {order}});
    std::filesystem::remove(vesto() / "03_20261212_080000.usr");
    WriteBytes("pkg/pedidos.sap", std::string(8192, 'x'));
    for (const char* file : {"pkg/pedidos.sap", "pkg/peditens.sap", "pkg/clientes.sap", "pkg/socios.sap"})
        ASSERT_TRUE(PackFiles(ui, file, (vesto() / "03_20261212_080000.usr").string()));
    // An order number beyond the 32 bits of its field, which the store would cut to 901.
    Upload("04_20261212_080000.usr", {.orders = {order}});
    std::filesystem::remove(vesto() / "04_20261212_080000.usr");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open("pkg/pedidos.sap", &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "UPDATE VDACOM SET NUMER = 4294968197", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    for (const char* file : {"pkg/pedidos.sap", "pkg/peditens.sap", "pkg/clientes.sap", "pkg/socios.sap"})
        ASSERT_TRUE(PackFiles(ui, file, (vesto() / "04_20261212_080000.usr").string()));
    Upload("05_20261212_080000.usr", {.orders = {order}});
    std::map<std::string, std::string> sent;
    for (const std::string& name : ServerFiles()) sent[name] = ReadBytes(vesto() / name);

    ReceiveUserPackages(*run);

    EXPECT_FALSE(ui.ended);
    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Boxes(), (Lines{"Erro: Erro (2) ao testar o arquivo: tmp/01_20261212_080000.usr",
                              Kept("01_20261212_080000.usr", kDamaged),
                              "Erro: Erro (6) na descompactação do arquivo: socios.sap",
                              Kept("02_20261212_080000.usr", kNotExtracted),
                              "Erro: Erro (90) ao abrir o arquivo: tmp/pedidos.sap",
                              Kept("03_20261212_080000.usr", kTableRefused),
                              "Erro: Erro (36) ao abrir o arquivo: tmp/pedidos.sap",
                              Kept("04_20261212_080000.usr", kTableRefused)}));
    EXPECT_EQ(run->set_aside, (Lines{"01_20261212_080000.usr: guardado em bkp/01_20261212_080000.usr",
                                     "02_20261212_080000.usr: guardado em bkp/02_20261212_080000.usr",
                                     "03_20261212_080000.usr: guardado em bkp/03_20261212_080000.usr",
                                     "04_20261212_080000.usr: guardado em bkp/04_20261212_080000.usr"}));
    EXPECT_EQ(ServerFiles(), Lines{});
    EXPECT_EQ(LocalFiles("bkp"), (Lines{"01_20261212_080000.usr", "02_20261212_080000.usr",
                                        "03_20261212_080000.usr", "04_20261212_080000.usr"}));
    for (const std::string& name : LocalFiles("bkp")) EXPECT_EQ(ReadBytes("bkp/" + name), sent[name]) << name;
    auto held = Held();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[100].accessories_by_product.size(), 1u);
    EXPECT_EQ(held[901].id, 2);
    EXPECT_EQ(held[901].accessories_by_product, Expected(order));
    EXPECT_EQ(Orphans(), Lines{});
}

// A received table is data and nothing else. A file that carries code (a view, a trigger, a virtual table),
// an index of its own, the table under another name or with fewer columns (which opening would have
// converted), or a value its field cannot hold (a byte past 255, an infinite amount, a decimal past its
// digits, a text longer than its field) is refused: the package is kept aside with its box, none of its
// orders is imported, and the sound package after them is, without FALHA.
TEST_F(HeadOfficeReceive, ReceivedTablesThatAreNotPlainDataAreRefusedAndKeptAside) {
    Connect();
    struct Case {
        const char* file;
        const char* sql;
        int code; // of the box "Erro (code) ao abrir o arquivo"
    } const cases[] = {
        {"pedidos.sap", "CREATE VIEW V AS SELECT * FROM VDACOM", 36},
        {"pedidos.sap", "CREATE TRIGGER T AFTER UPDATE ON VDACOM BEGIN SELECT 1; END", 36},
        {"peditens.sap", "CREATE VIRTUAL TABLE F USING fts5(x)", 36},
        {"clientes.sap", "CREATE INDEX X ON CLICOM (RAZAO)", 36},
        {"pedidos.sap", "ALTER TABLE VDACOM RENAME TO PEDIDOS", 47},
        {"pedidos.sap", "ALTER TABLE VDACOM DROP COLUMN OBS", 47},
        {"pedidos.sap", "UPDATE VDACOM SET TIPOV = 256", 36},
        {"pedidos.sap", "UPDATE VDACOM SET TOTAL = 9e999", 36},
        {"peditens.sap", "UPDATE VDICOM SET QTD = -9e999", 36},
        {"peditens.sap", "UPDATE VDICOM SET VALOR_ACESSORIOS = 1e11", 36}, // 13 digits, 2 of them decimals
        {"pedidos.sap", "UPDATE VDACOM SET OBS = printf('%.51c', 'x')", 36},
        {"pedidos.sap", "UPDATE VDACOM SET PED_V = 'um texto'", 36},
    };
    Lines boxes, bkp;
    int numer = 1000;
    for (const Case& c : cases) {
        const std::string name = std::to_string(numer) + "_20261212_080000.usr";
        Upload(name, {.orders = {{1, numer++, 120, {{1, 5, {7}}}}}});
        ChangeTable(c.file, c.sql);
        Repack(name);
        boxes.push_back("Erro: Erro (" + std::to_string(c.code) + ") ao abrir o arquivo: tmp/" + c.file);
        boxes.push_back(Kept(name, kTableRefused));
        bkp.push_back(name);
    }
    RepOrder sound{1, 901, 120, {{1, 5, {7}}}};
    Upload("99_20261212_080000.usr", {.orders = {sound}});

    ReceiveUserPackages(*run);

    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Boxes(), boxes);
    EXPECT_EQ(LocalFiles("bkp"), bkp);
    EXPECT_EQ(ServerFiles(), Lines{});
    auto held = Held();
    ASSERT_EQ(held.size(), 1u) << "only the sound package's order";
    EXPECT_EQ(held[901].accessories_by_product, Expected(sound));
}

// What a package holds is looked at before anything of it is extracted: an item whose recorded size passes
// the limit per item (a deflate bomb: a few bytes that would inflate to 4 GiB) and a package with two items
// of one name are kept aside without a single item taken out; the sound package after them is imported.
TEST_F(HeadOfficeReceive, PackagesAreCheckedBeforeAnythingIsExtracted) {
    Connect();
    RepOrder order{1, 901, 120, {{1, 5, {7}}}};
    // The first item's header records its size at byte 22 (after the signature and 18 header bytes).
    Upload("01_20261212_080000.usr", {.orders = {order}});
    std::string bomb = ReadBytes(vesto() / "01_20261212_080000.usr");
    ASSERT_EQ(bomb.substr(40, 11), "pedidos.sap");
    bomb.replace(22, 4, "\xf0\xff\xff\xff");
    WriteBytes(vesto() / "01_20261212_080000.usr", bomb);
    // Two packages one after the other make one package with every item twice.
    Upload("02_20261212_080000.usr", {.orders = {order}});
    std::string twice = ReadBytes(vesto() / "02_20261212_080000.usr");
    WriteBytes(vesto() / "02_20261212_080000.usr", twice + twice);
    Upload("03_20261212_080000.usr", {.orders = {order}});

    ReceiveUserPackages(*run);

    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Boxes(),
              (Lines{Kept("01_20261212_080000.usr",
                          "o item pedidos.sap tem 4096 MB, mais que o limite de 1024 MB por item"),
                     Kept("02_20261212_080000.usr", "o pacote tem dois itens chamados pedidos.sap")}));
    Lines unpacked;
    for (const std::string& line : ui.history)
        if (line.starts_with("Descompactando o arquivo ")) unpacked.push_back(line);
    EXPECT_EQ(unpacked, Lines{"Descompactando o arquivo 03_20261212_080000.usr..."});
    EXPECT_EQ(LocalFiles("bkp"), (Lines{"01_20261212_080000.usr", "02_20261212_080000.usr"}));
    EXPECT_EQ(Held()[901].accessories_by_product, Expected(order));
}

// A representative's package never replaces the head office's logo, which goes out in every package the
// head office sends: its logo2.wmf is not taken out, and the package is imported all the same.
TEST_F(HeadOfficeReceive, TheHeadOfficesLogoStaysItsOwn) {
    Connect();
    WriteBytes("tmp/logo2.wmf", "o logotipo da matriz");
    RepOrder order{1, 901, 120, {{1, 5, {7}}}};
    Upload("01_20261212_080000.usr", {.orders = {order}});
    WriteBytes("pkg/logo2.wmf", "o logotipo de outro");
    ASSERT_TRUE(PackFiles(ui, "pkg/logo2.wmf", (vesto() / "01_20261212_080000.usr").string()));

    ReceiveUserPackages(*run);

    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Boxes(), Lines{});
    EXPECT_EQ(ReadBytes("tmp/logo2.wmf"), "o logotipo da matriz");
    EXPECT_EQ(Held()[901].accessories_by_product, Expected(order));
}

// An entry of the listing that the server does not hand over as a file (a folder named like a package) is
// reported once and left where it is; a package whose name is too long for "tmp/NAME.part" or has accented
// letters (whose bytes the libraries would see converted) is downloaded, tested and imported under a name
// of the program's own; the run goes on.
TEST_F(HeadOfficeReceive, EntriesThatCannotBeDownloadedAreLeftAndOddNamesAreImported) {
    Connect();
    std::filesystem::create_directory(vesto() / "0.usr");
    const std::string long_name = "01_" + std::string(246, 'x') + ".usr"; // 253 bytes: ".part" passes 255
    const std::string accented_name = "02_pedido_ação.usr";
    RepOrder first{1, 901, 120, {{1, 5, {7}}}}, second{1, 902, 120, {{1, 6, {}}}};
    // Packed under plain names (the writer's buffers hold 126 characters), then named so on the server.
    Upload("a.usr", {.orders = {first}});
    std::filesystem::rename(vesto() / "a.usr", vesto() / long_name);
    Upload("b.usr", {.orders = {second}});
    std::filesystem::rename(vesto() / "b.usr", vesto() / accented_name);

    ReceiveUserPackages(*run);

    EXPECT_EQ(run->FALHA, 0);
    const std::string left =
        "Erro ao receber arquivo (0.usr) do servidor|O servidor não entrega 0.usr como "
        "arquivo (uma pasta, ou um arquivo que não existe mais). Ele foi deixado no servidor.";
    EXPECT_EQ(Boxes(), Lines{"Erro: " + left});
    EXPECT_NE(Log().find(left), std::string::npos);
    EXPECT_EQ(run->set_aside, Lines{"0.usr: deixado no servidor"});
    EXPECT_EQ(ServerFiles(), Lines{"0.usr"});
    auto held = Held();
    EXPECT_EQ(held[901].accessories_by_product, Expected(first));
    EXPECT_EQ(held[902].accessories_by_product, Expected(second));
    for (const std::string& file : LocalFiles("tmp")) EXPECT_FALSE(file.ends_with(".usr")) << file;
}

// The record of exchanges notes, per installation, the last package received, what it carried and whether
// it was imported or kept aside.
TEST_F(HeadOfficeReceive, TheRecordOfExchangesNotesEachInstallationsLastPackage) {
    Connect();
    RepOrder first{1, 901, 120, {{1, 5, {7}}}}, second{2, 902, 120, {{2, 6, {}}}};
    Upload("07B_20261212_080000.usr", {.orders = {first}});
    Upload("07B_20261212_090000.usr", {.orders = {first, second}});
    WriteBytes(vesto() / "03_20261212_080000.usr", "não é um pacote");

    ReceiveUserPackages(*run);

    std::vector<InstallationRecord> record = ReadExchangeRecord();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[0].representative, 3);
    EXPECT_EQ(record[0].received, "03_20261212_080000.usr");
    EXPECT_FALSE(record[0].imported) << "kept aside";
    EXPECT_EQ(record[1].representative, 7);
    EXPECT_EQ(record[1].point, "B");
    EXPECT_EQ(record[1].received, "07B_20261212_090000.usr") << "the later of the two";
    EXPECT_EQ(record[1].orders, 2);
    EXPECT_TRUE(record[1].imported);
}

// When the package cannot be kept (bkp/ is a file here), it stays on the server for the next run.
TEST_F(HeadOfficeReceive, APackageThatCannotBeKeptStaysOnTheServer) {
    Connect();
    WriteBytes(vesto() / "01_20261212_080000.usr", "não é um pacote");
    std::filesystem::remove("bkp");
    WriteBytes("bkp", "");

    ReceiveUserPackages(*run);

    EXPECT_EQ(run->FALHA, 1);
    EXPECT_EQ(Boxes(), (Lines{"Erro: Erro (2) ao testar o arquivo: tmp/01_20261212_080000.usr",
                              "Erro: Erro ao copiar o arquivo (01_20261212_080000.usr) para bkp/"}));
    EXPECT_EQ(ServerFiles(), Lines{"01_20261212_080000.usr"});
    EXPECT_FALSE(std::filesystem::exists("tmp/01_20261212_080000.usr"));
}

// ---- An import cut short ----------------------------------------------------------------------------------

// Where the import is killed: after this many of its commits (each order commits its tables one by one:
// partners, clients, accessories, items, and the order itself), the point described.
struct KillPoint {
    int commits;
    const char* after;
    int orders_whole; // the package's orders at the head office after the kill
    bool leftovers;   // records of the order being written are left without what they belong to
};
void PrintTo(const KillPoint& point, std::ostream* out) {
    *out << point.commits << " commits, " << point.after;
}

// The run's window in the process that is killed: it stops the process when the import has made the given
// number of commits, for the test to kill it there.
class StopAtCommit : public RecordingUi {
  public:
    explicit StopAtCommit(int stop_at) : stop_at_(stop_at) {}
    void add_history(std::string_view line) override {
        RecordingUi::add_history(line);
        if (line == "Atualizando tabela de pedidos...") commits_ = -1; // its own catching up comes next
    }
    void process_events() override {
        if (commits_ >= -1 && ++commits_ == stop_at_) raise(SIGSTOP);
    }

  private:
    int stop_at_;
    int commits_ = -2; // not importing yet
};

class KilledImport : public HeadOfficeReceive, public ::testing::WithParamInterface<KillPoint> {
  protected:
    static constexpr int kOrders = 60;

    // Sixty orders of one to three items with up to two accessories each; every fourth order belongs to one
    // of three clients created on the representative's machine, with two partners each.
    static RepPackage ManyOrders() {
        RepPackage p;
        int32_t item_id = 1;
        for (int n = 1; n <= kOrders; ++n) {
            RepOrder o{n, 5000 + n, n % 4 == 0 ? 900100 + n % 3 : 120, {}};
            for (int i = 0; i <= n % 3; ++i) {
                RepItem item{item_id++, 10 + i, {}};
                for (int a = 0; a < (n + i) % 3; ++a) item.accessories.push_back(200 + a);
                o.items.push_back(item);
            }
            p.orders.push_back(o);
        }
        for (int c = 0; c < 3; ++c)
            p.clients.push_back({900100 + c,
                                 "44.444.444/000" + std::to_string(c) + "-44",
                                 {"Sócio A" + std::to_string(c), "Sócio B" + std::to_string(c)}});
        return p;
    }

    // The head office's own records, with no table of the run open (the import runs in another process).
    void AddHeadOfficeRecords() {
        store::Table orders(tables::kVendas), items(tables::kVendasI), clients(tables::kClientes);
        for (store::Table* t : {&orders, &items, &clients}) ASSERT_TRUE(OpenChecked(ui, *t));
        Add<Order>(orders, [](Order& r) {
            r.ID = 3;
            r.NUMER = 3;
        });
        Add<OrderItem>(items, [](OrderItem& r) {
            r.ID_VENDASI = 8;
            r.ID_VENDA = 3;
        });
        Add<Client>(clients, [](Client& r) {
            r.ID = 1500;
            r.CGCPF = "11.111.111/0001-11";
        });
    }

    // The run of another process: its own tables, its own connection. Never returns.
    [[noreturn]] void ImportInThisProcess(int stop_at) {
        StopAtCommit child_ui(stop_at);
        InstallArchiveHooks(child_ui);
        RunTables child_tables;
        if (!child_tables.open(child_ui)) _exit(2);
        RunOptions child_options;
        RunContext c(child_ui, child_options, &child_tables);
        c.clock = FixedNow;
        if (ReadSettings(c.settings) != 0) _exit(3);
        c.server = server.address();
        c.session = OpenFtpSession(child_ui, "Comunicação");
        c.connection = ConnectFtp(c.session, c.server, "vendas", "segredo");
        if (!c.connection || !FtpChangeFolder(c.connection, "vesto")) _exit(4);
        ReceiveUserPackages(c);
        _exit(c.FALHA ? 5 : 0);
    }
};

TEST_P(KilledImport, RunAgainEveryOrderIsThereOnceAndWhole) {
    const KillPoint point = GetParam();
    const RepPackage package = ManyOrders();
    Upload("07_20261212_080000.usr", package);
    AddHeadOfficeRecords();

    SCOPED_TRACE(point.after);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) ImportInThisProcess(point.commits);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the import ended before the point (status " << status << ")";
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(ServerFiles(), Lines{"07_20261212_080000.usr"});

    // What the cut left: orders that are there are whole (leftovers of the order being written may remain).
    Connect();
    std::map<int32_t, const RepOrder*> sent;
    for (const RepOrder& o : package.orders) sent[o.numer] = &o;
    int present = 0;
    for (const auto& [numer, order] : Held()) {
        if (numer == 3) continue;
        ++present;
        EXPECT_EQ(order.accessories_by_product, Expected(*sent.at(numer)))
            << "order " << numer << " after the kill";
    }
    EXPECT_EQ(present, point.orders_whole);
    EXPECT_EQ(!Orphans().empty(), point.leftovers);

    // Run again: the package is imported whole.
    ReceiveUserPackages(*run);
    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Boxes(), Lines{});
    EXPECT_EQ(ServerFiles(), Lines{});
    auto held = Held();
    EXPECT_EQ(held.size(), package.orders.size() + 1);
    std::set<int32_t> ids;
    for (const RepOrder& o : package.orders) {
        ASSERT_TRUE(held.contains(o.numer)) << o.numer;
        EXPECT_EQ(held[o.numer].accessories_by_product, Expected(o)) << "order " << o.numer;
        ids.insert(held[o.numer].id);
    }
    EXPECT_EQ(ids.size(), package.orders.size());
    EXPECT_EQ(Orphans(), Lines{});

    // Each representative client once, under its own new id, with its two partners, and its orders on it.
    std::map<std::string, int32_t> client_by_cnpj;
    for (const Client& c : All<Client>(run->table(tables::kClientes))) {
        EXPECT_FALSE(client_by_cnpj.contains(c.CGCPF.str())) << c.CGCPF.str();
        client_by_cnpj[c.CGCPF.str()] = c.ID;
    }
    EXPECT_EQ(client_by_cnpj.size(), 4u);
    std::map<int32_t, int> partners;
    for (const Partner& s : All<Partner>(run->table(tables::kSocios))) ++partners[s.ID_CLIENTE];
    EXPECT_EQ(partners, (std::map<int32_t, int>{{900001, 2}, {900002, 2}, {900003, 2}}));
    for (const RepOrder& o : package.orders) {
        int32_t expected =
            o.client == 120 ? 120
                            : client_by_cnpj.at("44.444.444/000" + std::to_string(o.client - 900100) + "-44");
        EXPECT_EQ(held[o.numer].client, expected) << o.numer;
    }
}

// Orders are numbered 1 to 60 in the package, each new one making five commits: order n's commit j is
// number 5(n-1)+j. Orders 4, 8 and 12 bring new clients; order 16 one added before.
INSTANTIATE_TEST_SUITE_P(
    AtEveryKindOfPoint, KilledImport,
    ::testing::Values(
        KillPoint{1, "order 1: partners committed (it has none)", 0, false},
        KillPoint{3, "order 1: accessories committed, not its items nor itself", 0, true},
        KillPoint{4, "order 1: items and accessories committed, not the order", 0, true},
        KillPoint{5, "order 1 committed", 1, false},
        KillPoint{16, "order 4: the partners of its new client committed, not the client", 3, true},
        KillPoint{17, "order 4: its new client committed, not its items", 3, false},
        KillPoint{19, "order 4: items committed, not the order", 3, true},
        KillPoint{39, "order 8: items committed, not the order", 7, true},
        KillPoint{79, "order 16 (a client added before): items committed, not the order", 15, true},
        KillPoint{299, "order 60: items committed, not the order", 59, true},
        KillPoint{300, "every order committed, the package still on the server", 60, false}));

} // namespace
} // namespace orvan::testing
