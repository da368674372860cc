// The representative's send against a real FTP server: what goes into the ".usr" package (read back with
// the reader library), the copy in bkp/, the upload, the orders marked as transmitted (only those that went
// out, also when the sales application finishes an order while the run works), and a failed upload.
#include "common/log.h"
#include "cp1252.h"
#include "flow_fixture.h"
#include "flows/flows.h"
#include "services/archive_calls.h"
#include "services/archive_hooks.h"
#include "vornel.h"

#include <map>
#include <thread>

namespace orvan::testing {
namespace {

constexpr const char* kPackage = "05A_20261212_103000.usr"; // representative 5, point A, at the fixed moment

class RepresentativeSend : public FlowTest {
  protected:
    using FlowTest::FlowTest;

    void SetUp() override {
        InstallArchiveHooks(ui);
        tables::RegisterExchangeTables();
        Configure(false, 5, "A", "senha");
        Connect();
    }

    void AddClient(int32_t id, const char* cgcpf, const char* memo = "") {
        store::Table& clients = run->table(tables::kClientes);
        clients.clear();
        clients.rec<Client>().ID = id;
        clients.rec<Client>().CGCPF = cgcpf;
        clients.rec<Client>().RAZAO = "Cliente " + std::to_string(id);
        clients.memo(2) = memo;
        ASSERT_EQ(clients.add(), 0);
    }
    void AddPartner(int32_t client, const char* name) {
        Add<Partner>(run->table(tables::kSocios), [&](Partner& p) {
            p.ID_CLIENTE = client;
            p.NOME = name;
        });
    }
    static void AddOrderTo(store::Table& orders, int32_t id, int32_t numer, uint8_t situa) {
        Add<Order>(orders, [&](Order& o) {
            o.ID = id;
            o.NUMER = numer;
            o.SITUA = situa;
            o.CLIEN = 900000;
            o.TOTAL = 10.5 * id;
        });
    }
    void AddOrder(int32_t id, int32_t numer, uint8_t situa) {
        AddOrderTo(run->table(tables::kVendas), id, numer, situa);
    }
    void AddItem(int32_t id, int32_t order, int32_t product) {
        Add<OrderItem>(run->table(tables::kVendasI), [&](OrderItem& i) {
            i.ID_VENDASI = id;
            i.ID_VENDA = order;
            i.PRODU = product;
            i.QTD = 2;
        });
    }
    void AddAccessory(int32_t item, int32_t accessory) {
        Add<ItemAccessory>(run->table(tables::kPedacessorio), [&](ItemAccessory& a) {
            a.ID_VENDASI = item;
            a.ID_ACESSORIO = accessory;
            a.VALOR = 1.25;
        });
    }

    // SITUA of every local order, by id.
    std::map<int32_t, int> Situations() {
        std::map<int32_t, int> situa;
        for (const Order& o : All<Order>(run->table(tables::kVendas))) situa[o.ID] = o.SITUA;
        return situa;
    }

    // The names of the items of an archive, in the order they are stored.
    static Lines ItemNames(const std::string& archive) {
        Lines names;
        VNL_ITEM_RECORD record{};
        for (;;) {
            char name[100] = "", directory[100] = "";
            if (VNL_GETNEXTITEM(name, directory, archive.c_str(), &record) != VNL_OK) break;
            names.emplace_back(record.ITEM_FILE_NAME);
        }
        VNL_RESETDLL();
        return names;
    }

    // The uploaded package unpacked into tmp/, each exchange table read whole.
    struct Unpacked {
        std::vector<Client> clients;
        std::vector<std::string> client_memos;
        std::vector<Partner> partners;
        std::vector<Order> orders;
        std::vector<OrderItem> items;
        std::vector<ItemAccessory> accessories;
    };
    Unpacked Unpack(const std::string& name) {
        std::filesystem::copy_file(vesto() / name, "tmp/" + name);
        for (const char* item : {"clientes.sap", "socios.sap", "pedidos.sap", "peditens.sap", "pedacess.sap"})
            EXPECT_TRUE(UnpackArchive(ui, item, "tmp/" + name, false)) << item;
        Unpacked u;
        store::Table clicom(tables::kClicom), soccom(tables::kSoccom), vdacom(tables::kVdacom),
            vdicom(tables::kVdicom), pedacom(tables::kPedacom);
        for (store::Table* t : {&clicom, &soccom, &vdacom, &vdicom, &pedacom})
            EXPECT_EQ(t->open(), 0) << t->name();
        clicom.set_physical();
        while (clicom.next() == 0) {
            u.clients.push_back(clicom.rec<Client>());
            u.client_memos.push_back(clicom.memo(2));
        }
        u.partners = All<Partner>(soccom);
        u.orders = All<Order>(vdacom);
        u.items = All<OrderItem>(vdicom);
        u.accessories = All<ItemAccessory>(pedacom);
        return u;
    }
};

TEST_F(RepresentativeSend, PacksLocalClientsAndFinishedOrdersUploadsKeepsAndConfirms) {
    AddClient(1500, "11.111.111/0001-11");          // the head office's: not sent
    AddClient(900000, "22.222.222/0001-22", "bom"); // created here: sent with its partners and memos
    AddClient(900003, "");
    AddPartner(1500, "Sócio da matriz");
    AddPartner(900000, "Ana");
    AddPartner(900000, "Bruno");
    AddOrder(1, 501, 2);
    AddOrder(2, 502, 1); // being typed
    AddOrder(3, 503, 3); // sent before
    AddOrder(4, 504, 2);
    AddItem(10, 1, 7);
    AddItem(11, 1, 8);
    AddItem(12, 2, 7);
    AddItem(13, 4, 9);
    AddAccessory(10, 1);
    AddAccessory(10, 2);
    AddAccessory(12, 3);
    AddAccessory(13, 4);

    SendUserPackage(*run);

    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Boxes(), Lines{});
    EXPECT_EQ(ui.actions, Lines{"Preparando e transmitindo arquivos..."});
    EXPECT_EQ(ui.history,
              (Lines{"Preparando arquivo de clientes...", "Preparando arquivo de pedidos...",
                     "Compactando arquivos para transmissão...",
                     "Transferindo arquivo " + std::string(kPackage) + " para " + server.address() + "...",
                     "Confirmando dados transmitidos..."}));
    EXPECT_EQ(ServerFiles(), Lines{kPackage});
    EXPECT_EQ(LocalFiles("bkp"), Lines{kPackage});
    EXPECT_EQ(ReadBytes(std::string("bkp/") + kPackage), ReadBytes(vesto() / kPackage));
    EXPECT_EQ(LocalFiles("tmp"), Lines{});
    EXPECT_EQ(Situations(), (std::map<int32_t, int>{{1, 3}, {2, 1}, {3, 3}, {4, 3}}));
    std::string log = cp1252_to_utf8(ReadBytes(kLogFileName));
    for (const char* line : {"Pedido # 501 gerado para transmissão", "Pedido # 504 gerado para transmissão",
                             "Transferindo arquivo 05A_20261212_103000.usr para "})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    for (const char* line : {"Pedido # 502", "Pedido # 503"})
        EXPECT_EQ(log.find(line), std::string::npos) << line;

    EXPECT_EQ(
        ItemNames(std::string("bkp/") + kPackage),
        (Lines{"clientes.sap", "socios.sap", "pedidos.sap", "peditens.sap", "pedacess.sap", "recibos.txt"}));
    Unpacked u = Unpack(kPackage);
    ASSERT_EQ(u.clients.size(), 2u);
    EXPECT_EQ(u.clients[0].ID, 900000);
    EXPECT_EQ(u.clients[0].CGCPF.view(), "22.222.222/0001-22");
    EXPECT_EQ(u.client_memos[0], "bom");
    EXPECT_EQ(u.clients[1].ID, 900003);
    ASSERT_EQ(u.partners.size(), 2u);
    EXPECT_EQ(u.partners[0].ID_CLIENTE, 900000);
    EXPECT_EQ(u.partners[1].NOME.view(), "Bruno");
    ASSERT_EQ(u.orders.size(), 2u);
    EXPECT_EQ(u.orders[0].NUMER, 501);
    EXPECT_EQ(u.orders[0].SITUA, 2) << "sent as it was when written";
    EXPECT_EQ(u.orders[0].TOTAL, 10.5);
    EXPECT_EQ(u.orders[1].NUMER, 504);
    std::vector<int32_t> item_ids, accessory_items;
    for (const OrderItem& i : u.items) item_ids.push_back(i.ID_VENDASI);
    for (const ItemAccessory& a : u.accessories) accessory_items.push_back(a.ID_VENDASI);
    EXPECT_EQ(item_ids, (std::vector<int32_t>{10, 11, 13}));
    EXPECT_EQ(accessory_items, (std::vector<int32_t>{10, 10, 13}));
}

TEST_F(RepresentativeSend, AnEmptyPackageIsStillUploaded) {
    AddClient(1500, "11.111.111/0001-11");
    AddOrder(1, 501, 3);
    SendUserPackage(*run);
    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(ServerFiles(), Lines{kPackage});
    EXPECT_EQ(LocalFiles("bkp"), Lines{kPackage});
    EXPECT_EQ(LocalFiles("tmp"), Lines{});
    Unpacked u = Unpack(kPackage);
    EXPECT_TRUE(u.clients.empty() && u.partners.empty() && u.orders.empty() && u.items.empty() &&
                u.accessories.empty());
}

// A server that will not take the upload of the package.
class RepresentativeUploadRefused : public RepresentativeSend {
  protected:
    RepresentativeUploadRefused()
        : RepresentativeSend([] {
              FtpServerOptions options;
              options.refuse_uploads = {kPackage};
              return options;
          }()) {}
};

TEST_F(RepresentativeUploadRefused, AFailedUploadKeepsTheOrdersForTheNextRunAndTheCopyInBackup) {
    AddOrder(1, 501, 2);
    AddItem(10, 1, 7);

    SendUserPackage(*run);

    EXPECT_EQ(run->FALHA, 1);
    EXPECT_EQ(Boxes(),
              Lines{"Erro: Erro ao transmitir arquivo (" + std::string(kPackage) + ") para servidor"});
    EXPECT_EQ(Situations(), (std::map<int32_t, int>{{1, 2}}));
    EXPECT_EQ(LocalFiles("bkp"), Lines{kPackage});
    EXPECT_EQ(ServerFiles(), Lines{});
    // The note of the upload begun, for the next run to clean up after it on the server.
    EXPECT_EQ(LocalFiles("tmp"), Lines{"envios.pendentes"});
    EXPECT_NE(ReadBytes(kLogFileName)
                  .find("Erro ao transmitir arquivo (" + std::string(kPackage) + ") para servidor"),
              std::string::npos);
    EXPECT_EQ(ui.history.back(),
              "Transferindo arquivo " + std::string(kPackage) + " para " + server.address() + "...");

    // The next run sends the order again, under a name of its own.
    run->FALHA = 0;
    SendUserPackage(*run);
    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(ServerFiles(), Lines{"05A_20261212_103001.usr"});
    EXPECT_EQ(Situations(), (std::map<int32_t, int>{{1, 3}}));
    EXPECT_EQ(Unpack("05A_20261212_103001.usr").orders.size(), 1u);
}

// The sales application finishes an order (SITUA 2) in its own connection after the package was written
// and before the upload: the order is not in the package, so it stays at 2 and goes with the next run.
TEST_F(RepresentativeSend, AnOrderFinishedWhileTheRunWorksWaitsForTheNextRun) {
    struct SalesApplication : RecordingUi {
        void add_history(std::string_view line) override {
            RecordingUi::add_history(line);
            if (!line.starts_with("Transferindo arquivo ")) return;
            std::thread([] {
                store::Table orders(tables::kVendas);
                ASSERT_EQ(orders.open(), 0);
                AddOrderTo(orders, 2, 502, 2);
            }).join();
        }
    } sales_ui;
    RunContext hooked(sales_ui, options, &tables);
    hooked.clock = run->clock;
    hooked.settings = run->settings;
    hooked.server = run->server;
    hooked.connection = run->connection;
    AddOrder(1, 501, 2);

    SendUserPackage(hooked);

    EXPECT_EQ(hooked.FALHA, 0);
    EXPECT_EQ(Situations(), (std::map<int32_t, int>{{1, 3}, {2, 2}}));
    Unpacked u = Unpack(kPackage);
    ASSERT_EQ(u.orders.size(), 1u);
    EXPECT_EQ(u.orders[0].NUMER, 501);
}

// The sales application adds a client and finishes an order for it once the clients were written: the
// order waits for the next run, with its client, since the head office cannot place it without the client.
TEST_F(RepresentativeSend, AnOrderForAClientAddedAfterTheClientsWereWrittenWaitsForTheNextRun) {
    AddClient(900000, "11.222.333/0001-81");
    AddOrder(1, 501, 2); // for client 900000
    ui.on_history = [](const std::string& line) {
        if (line != "Preparando arquivo de pedidos...") return;
        store::Table clients(tables::kClientes), orders(tables::kVendas);
        ASSERT_EQ(clients.open(), 0);
        ASSERT_EQ(orders.open(), 0);
        Add<Client>(clients, [](Client& c) {
            c.ID = 900001;
            c.CGCPF = "123.456.789-09";
        });
        Add<Order>(orders, [](Order& o) {
            o.ID = 2;
            o.NUMER = 502;
            o.SITUA = 2;
            o.CLIEN = 900001;
        });
    };

    SendUserPackage(*run);

    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Situations(), (std::map<int32_t, int>{{1, 3}, {2, 2}}));
    Unpacked u = Unpack(kPackage);
    ASSERT_EQ(u.clients.size(), 1u);
    ASSERT_EQ(u.orders.size(), 1u);
    EXPECT_EQ(u.orders[0].NUMER, 501);
}

} // namespace
} // namespace orvan::testing
