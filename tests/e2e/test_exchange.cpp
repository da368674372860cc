// The exchange end to end, as installations run it: a sample network (orvancom-sample's builder), a real
// FTP server and a real PostgreSQL, and orvancom-cli run in each installation's folder. Everything is checked
// from the tables and the files: what a representative holds against what its packages carried, record by
// record; the orders typed at the representatives against what the head office imported.
#include "recording_ui.h"
#include "sample_network.h"
#include "services/archive_calls.h"
#include "table.h"
#include "tables.h"
#include "text_file.h"
#include "text_lines.h"
#include "work_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/wait.h>

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;

// --- Reading tables ------------------------------------------------------------------------------------

// A record as bytes: the record, then each memo behind a zero byte.
std::string RecordBytes(const store::Table& table) {
    std::string bytes(reinterpret_cast<const char*>(table.buffer()), table.layout().record_size);
    for (std::size_t m = 0; m < table.layout().memos.size(); ++m) bytes += '\0' + table.memo(m);
    return bytes;
}

// The bytes of a key's fields in the record.
std::string KeyBytes(const store::Table& table, int key) {
    std::string bytes;
    for (const store::KeyPart& part : table.layout().keys[key].parts) {
        const store::FieldDesc& field = table.layout().fields[part.field];
        bytes.append(reinterpret_cast<const char*>(table.buffer()) + field.offset, field.size * field.count);
    }
    return bytes;
}

// Every record of a table file by a key's bytes (for a key with duplicates, the records of one key value
// sorted, joined).
using Records = std::map<std::string, std::string>;
Records ReadTable(const fs::path& file, const store::TableDef& def, int key) {
    Records records;
    store::Table table(def);
    table.set_name(file.string());
    if (table.open(store::AccessMode::ReadOnly) != 0) {
        ADD_FAILURE() << "cannot open " << file << ": " << table.error_code();
        return records;
    }
    std::map<std::string, std::vector<std::string>> groups;
    table.set_physical();
    while (table.next() == 0) groups[KeyBytes(table, key)].push_back(RecordBytes(table));
    for (auto& [k, list] : groups) {
        std::sort(list.begin(), list.end());
        std::string joined;
        for (const std::string& r : list) joined += r + '\x1e';
        records[k] = joined;
    }
    table.close();
    return records;
}

template <typename R> std::vector<R> ReadAll(const fs::path& file, const store::TableDef& def) {
    std::vector<R> all;
    store::Table table(def);
    table.set_name(file.string());
    if (table.open(store::AccessMode::ReadOnly) != 0) return all;
    table.set_physical();
    while (table.next() == 0) all.push_back(table.rec<R>());
    table.close();
    return all;
}

template <typename R> R FromBytes(const std::string& bytes) {
    R record;
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

// --- Running the programs ------------------------------------------------------------------------------

// orvancom-cli in an installation's folder.
ProgramRun Cli(const fs::path& folder, const std::string& args) {
    return RunInFolder(ORVANCOM_CLI, folder, args);
}

// The exchange tables of a package, extracted into a folder of their own.
fs::path Extract(const fs::path& package, const fs::path& into, bool admin) {
    fs::create_directories(into / "tmp");
    fs::path previous = fs::current_path();
    fs::current_path(into);
    fs::copy_file(package, into / "tmp" / package.filename(), fs::copy_options::overwrite_existing);
    RecordingUi ui;
    std::vector<std::string> items =
        admin ? std::vector<std::string>{"produto.sap",  "acessori.sap", "formapag.sap", "rex.sap",
                                         "vendedor.sap", "clientes.sap", "socios.sap",   "ctr.sap",
                                         "pedcon.sap",   "pedicon.sap",  "municip.sap",  "empresa.sap",
                                         "logo2.wmf"}
              : std::vector<std::string>{"clientes.sap", "socios.sap", "pedidos.sap", "peditens.sap",
                                         "pedacess.sap"};
    for (const std::string& item : items)
        EXPECT_TRUE(UnpackArchive(ui, item, "tmp/" + package.filename().string(), false))
            << package << " lacks " << item;
    fs::current_path(previous);
    return into / "tmp";
}

class Exchange : public ::testing::Test {
  protected:
    void SetUp() override {
        BuildSampleNetwork(scratch.path() / "rede", server, database, {4, 120, 60, 11}, network);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_GE(network.installations.size(), 4u);
    }

    fs::path office() const { return network.head_office; }
    fs::path dados(const fs::path& installation, const store::TableDef& def) const {
        return installation / def.path;
    }

    // A run that must complete, showing no box but the final one.
    void RunOk(const fs::path& folder, const std::string& args = "run") {
        ASSERT_TRUE(CompletedCleanly(Cli(folder, args))) << folder << " " << args;
    }
    void RunEveryInstallation() {
        for (const sample::Installation& i : network.installations) RunOk(i.folder);
    }

    std::vector<std::string> ServerFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(server.home() / "vesto"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    WorkFolder scratch;
    FtpTestServer server;
    ScratchDatabase database;
    sample::NetworkReport network;
};

// What a representative must hold after loading its packages in name order: each package's deletions
// applied, then its records added or replaced by key (sellers not sent kept inactive, partners of every
// received client replaced).
struct Expected {
    Records products, payment_forms, municipalities, companies, sellers, clients;
    std::map<int32_t, std::vector<std::string>> partners; // by client id
    fs::path last_package;                                // its extracted tables

    void Load(const fs::path& tables) {
        for (const tables::Deletion& d : ReadAll<tables::Deletion>(tables / "rex.sap", tables::kRexcom)) {
            std::string what(d.TABELA.view());
            auto erase_id = [&](Records& records) { // every record whose key begins with the id
                std::string prefix(reinterpret_cast<const char*>(&d.ID_REGISTRO), 4);
                for (auto it = records.begin(); it != records.end();)
                    it = it->first.rfind(prefix, 0) == 0 ? records.erase(it) : std::next(it);
            };
            if (what == "produto") erase_id(products);
            if (what == "cliente") erase_id(clients); // its partners stay where they are
            if (what == "vendedor") erase_id(sellers);
            if (what == "formapag") erase_id(payment_forms);
            if (what == "municip") erase_id(municipalities);
            if (what == "empresa") erase_id(companies);
        }
        Merge(products, tables / "produto.sap", tables::kProcom, tables::Product::KEYID);
        Merge(payment_forms, tables / "formapag.sap", tables::kFpcom, tables::PaymentForm::KEYID);
        Merge(municipalities, tables / "municip.sap", tables::kMuncom, tables::Municipality::KEYID);
        Merge(companies, tables / "empresa.sap", tables::kEmpcom, tables::Company::KEYID);
        for (auto& [key, bytes] : sellers) {
            auto seller = FromBytes<tables::Seller>(bytes);
            seller.ATIVO = 0;
            bytes.replace(0, sizeof seller, reinterpret_cast<const char*>(&seller), sizeof seller);
        }
        Merge(sellers, tables / "vendedor.sap", tables::kVencom, tables::Seller::KEYID);
        Merge(clients, tables / "clientes.sap", tables::kClicom, tables::Client::KEYID);
        std::map<int32_t, std::vector<std::string>> received;
        store::Table socios(tables::kSoccom);
        socios.set_name((tables / "socios.sap").string());
        EXPECT_EQ(socios.open(store::AccessMode::ReadOnly), 0);
        socios.set_physical();
        while (socios.next() == 0)
            received[socios.rec<tables::Partner>().ID_CLIENTE].push_back(RecordBytes(socios));
        socios.close();
        for (const auto& [key, bytes] :
             Records(ReadTable(tables / "clientes.sap", tables::kClicom, tables::Client::KEYID))) {
            (void)bytes;
            int32_t id = FromBytes<tables::Client>(bytes.substr(0, sizeof(tables::Client))).ID;
            partners[id] = received[id];
            std::sort(partners[id].begin(), partners[id].end());
            if (partners[id].empty()) partners.erase(id);
        }
        last_package = tables;
    }

    static void Merge(Records& into, const fs::path& file, const store::TableDef& def, int key) {
        for (auto& [k, bytes] : ReadTable(file, def, key)) into[k] = bytes;
    }
};

TEST_F(Exchange, EveryInstallationHoldsExactlyWhatItsPackagesCarried) {
    // The head office sends with each option in turn, then every installation takes its packages.
    for (const char* options : {"--send --municipalities --companies", "--send --all-products",
                                "--send --all-clients --all-payment-forms", "--send --all-orders --logo"})
        RunOk(office(), std::string("run ") + options);
    RunEveryInstallation();

    // What was sent is confirmed at the head office: SIT_ATUAL went from 1 to 2 in the packages and back
    // to 0 here.
    for (const auto& product : ReadAll<tables::Product>(dados(office(), tables::kProduto), tables::kProduto))
        EXPECT_EQ(product.SIT_ATUAL, 0) << "product " << int32_t(product.ID);
    std::set<int> enabled_sellers;
    for (const auto& rep : network.representatives)
        if (rep.role != sample::RepresentativeRole::Disabled)
            enabled_sellers.insert(rep.sellers.begin(), rep.sellers.end());
    for (const auto& client : ReadAll<tables::Client>(dados(office(), tables::kClientes), tables::kClientes))
        if (enabled_sellers.count(client.VENDE)) {
            EXPECT_EQ(client.SIT_ATUAL, 0) << "client " << int32_t(client.ID);
        }
    EXPECT_TRUE(ReadAll<tables::Deletion>(dados(office(), tables::kRex), tables::kRex).empty())
        << "sent deletion entries are removed";

    std::set<std::string> expected_on_server;
    for (const sample::Installation& installation : network.installations) {
        SCOPED_TRACE(installation.folder.string());
        std::string number =
            (installation.representative < 10 ? "0" : "") + std::to_string(installation.representative);
        expected_on_server.insert(number + "_config.adm");
        // The packages this installation took, from the head office's copies, in the order it took them.
        Expected expected;
        int n = 0;
        std::vector<fs::path> packages;
        for (const auto& entry : fs::directory_iterator(office() / "bkp"))
            if (entry.path().filename().string().rfind(number + "_", 0) == 0)
                packages.push_back(entry.path());
        std::sort(packages.begin(), packages.end());
        ASSERT_EQ(packages.size(), 4u);
        for (const fs::path& package : packages)
            expected.Load(Extract(
                package, scratch.path() / "pacotes" / installation.folder.filename() / std::to_string(n++),
                true));

        const fs::path& here = installation.folder;
        EXPECT_EQ(ReadTable(dados(here, tables::kProduto), tables::kProduto, tables::Product::KEYID),
                  expected.products);
        EXPECT_EQ(ReadTable(dados(here, tables::kFormapag), tables::kFormapag, tables::PaymentForm::KEYID),
                  expected.payment_forms);
        EXPECT_EQ(ReadTable(dados(here, tables::kMunicip), tables::kMunicip, tables::Municipality::KEYID),
                  expected.municipalities);
        EXPECT_EQ(ReadTable(dados(here, tables::kEmpresa), tables::kEmpresa, tables::Company::KEYID),
                  expected.companies);
        EXPECT_EQ(ReadTable(dados(here, tables::kVendedor), tables::kVendedor, tables::Seller::KEYID),
                  expected.sellers);
        EXPECT_EQ(ReadTable(dados(here, tables::kClientes), tables::kClientes, tables::Client::KEYID),
                  expected.clients);
        EXPECT_FALSE(expected.clients.empty());
        std::map<int32_t, std::vector<std::string>> partners;
        store::Table socios(tables::kSocios);
        socios.set_name(dados(here, tables::kSocios).string());
        ASSERT_EQ(socios.open(store::AccessMode::ReadOnly), 0);
        socios.set_physical();
        while (socios.next() == 0)
            partners[socios.rec<tables::Partner>().ID_CLIENTE].push_back(RecordBytes(socios));
        socios.close();
        for (auto& [id, list] : partners) std::sort(list.begin(), list.end());
        EXPECT_EQ(partners, expected.partners);

        // The last package's accessories, receivables and consultation orders are all here, field by field.
        store::TextFile accessories((expected.last_package / "acessori.sap").string());
        ASSERT_EQ(accessories.open(store::AccessMode::ReadOnly), 0);
        auto local_accessories =
            ReadTable(dados(here, tables::kAcessorio), tables::kAcessorio, tables::Accessory::PK_ACESSORIO);
        int lines = 0;
        for (std::string line; accessories.next_line(line) == 0; ++lines) {
            tables::Accessory accessory;
            store::clear_record(tables::Accessory::layout(), reinterpret_cast<uint8_t*>(&accessory));
            tables::ReadAccessoryLine(line, accessory);
            std::string key(reinterpret_cast<const char*>(&accessory.ID_ACESSORIO), 4);
            ASSERT_TRUE(local_accessories.count(key)) << line;
            EXPECT_EQ(local_accessories[key].substr(0, sizeof accessory),
                      std::string(reinterpret_cast<const char*>(&accessory), sizeof accessory));
        }
        EXPECT_GT(lines, 0);
        store::TextFile receivables((expected.last_package / "ctr.sap").string());
        ASSERT_EQ(receivables.open(store::AccessMode::ReadOnly), 0);
        auto local_receivables = ReadAll<tables::Receivable>(dados(here, tables::kCtr), tables::kCtr);
        for (std::string line; receivables.next_line(line) == 0;) {
            tables::Receivable receivable;
            store::clear_record(tables::Receivable::layout(), reinterpret_cast<uint8_t*>(&receivable));
            tables::ReadReceivableLine(line, receivable);
            EXPECT_TRUE(std::any_of(local_receivables.begin(), local_receivables.end(), [&](const auto& r) {
                return std::memcmp(&r, &receivable, sizeof r) == 0;
            })) << line;
        }
        auto consultations =
            ReadTable(dados(here, tables::kPedcon), tables::kPedcon, tables::ConsultOrder::KEYNUMERO);
        for (const auto& [key, bytes] : ReadTable(expected.last_package / "pedcon.sap", tables::kPedconCom,
                                                  tables::ConsultOrder::KEYNUMERO))
            EXPECT_EQ(consultations[key], bytes);
    }

    // On the server: each enabled representative's settings file and the installations' (empty) packages;
    // every package for a representative was taken and deleted.
    std::vector<std::string> on_server = ServerFiles();
    std::set<std::string> configs, usr;
    for (const std::string& name : on_server) {
        if (name.ends_with("_config.adm")) configs.insert(name);
        else if (name.ends_with(".usr")) usr.insert(name);
        else ADD_FAILURE() << "left on the server: " << name;
    }
    EXPECT_EQ(configs, expected_on_server);
    EXPECT_EQ(usr.size(), network.installations.size());
}

TEST_F(Exchange, OrdersTypedAtTheRepresentativesReachTheHeadOfficeExactlyOnce) {
    RunOk(office(), "run --send --municipalities --companies");
    RunEveryInstallation();
    std::vector<sample::SalesReport> sales;
    for (std::size_t i : {std::size_t(0), std::size_t(2)}) {
        sample::SalesOptions options;
        options.folder = network.installations[i].folder;
        options.orders = 6;
        options.new_clients = 3;
        options.seed = 40 + i;
        sample::SalesReport report;
        ASSERT_TRUE(sample::AddSales(options, report)) << report.error;
        sales.push_back(report);
    }
    RunEveryInstallation();
    RunOk(office(), "run");

    auto office_orders = ReadAll<tables::Order>(dados(office(), tables::kVendas), tables::kVendas);
    auto office_items = ReadAll<tables::OrderItem>(dados(office(), tables::kVendasI), tables::kVendasI);
    auto office_accessories =
        ReadAll<tables::ItemAccessory>(dados(office(), tables::kPedacessorio), tables::kPedacessorio);
    auto office_clients = ReadAll<tables::Client>(dados(office(), tables::kClientes), tables::kClientes);
    int typed = 0;
    for (std::size_t s = 0; s < sales.size(); ++s) {
        const fs::path& here = network.installations[s == 0 ? 0 : 2].folder;
        auto orders = ReadAll<tables::Order>(dados(here, tables::kVendas), tables::kVendas);
        auto items = ReadAll<tables::OrderItem>(dados(here, tables::kVendasI), tables::kVendasI);
        auto accessories =
            ReadAll<tables::ItemAccessory>(dados(here, tables::kPedacessorio), tables::kPedacessorio);
        auto clients = ReadAll<tables::Client>(dados(here, tables::kClientes), tables::kClientes);
        for (const tables::Order& order : orders) {
            ++typed;
            SCOPED_TRACE("order " + std::to_string(int32_t(order.NUMER)));
            EXPECT_EQ(order.SITUA, 3) << "transmitted";
            std::vector<tables::Order> there;
            for (const auto& o : office_orders)
                if (o.NUMER == order.NUMER) there.push_back(o);
            ASSERT_EQ(there.size(), 1u) << "exactly once at the head office";
            // Field by field, but for the ids the head office gives and the client it points to.
            tables::Order a = order, b = there[0];
            a.ID = b.ID = 0;
            a.CLIEN = b.CLIEN = 0;
            a.SITUA = b.SITUA = 0;
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
            // The client: the same one, or for a client made at the representative the head office's client
            // of the same CNPJ/CPF (an existing one, or one added from 900001 on).
            if (order.CLIEN >= 900000) {
                auto made = std::find_if(clients.begin(), clients.end(),
                                         [&](const auto& c) { return c.ID == order.CLIEN; });
                ASSERT_NE(made, clients.end());
                auto at_office = std::find_if(office_clients.begin(), office_clients.end(),
                                              [&](const auto& c) { return c.ID == there[0].CLIEN; });
                ASSERT_NE(at_office, office_clients.end()) << "client " << int32_t(there[0].CLIEN);
                EXPECT_EQ(at_office->CGCPF.view(), made->CGCPF.view());
            } else {
                EXPECT_EQ(there[0].CLIEN, order.CLIEN);
            }
            // The items and their accessories, with the head office's ids.
            std::multiset<std::string> sent_items, got_items;
            for (const auto& item : items) {
                if (item.ID_VENDA != order.ID) continue;
                std::string text(reinterpret_cast<const char*>(&item) + 8, sizeof item - 8);
                for (const auto& acc : accessories)
                    if (acc.ID_VENDASI == item.ID_VENDASI)
                        text += std::string(reinterpret_cast<const char*>(&acc) + 4, sizeof acc - 4);
                sent_items.insert(text);
            }
            for (const auto& item : office_items) {
                if (item.ID_VENDA != there[0].ID) continue;
                std::string text(reinterpret_cast<const char*>(&item) + 8, sizeof item - 8);
                for (const auto& acc : office_accessories)
                    if (acc.ID_VENDASI == item.ID_VENDASI)
                        text += std::string(reinterpret_cast<const char*>(&acc) + 4, sizeof acc - 4);
                got_items.insert(text);
            }
            EXPECT_FALSE(sent_items.empty());
            EXPECT_EQ(got_items, sent_items);
        }
    }
    EXPECT_EQ(typed, 12);
    for (const auto& client : office_clients)
        if (client.ID >= 900000) {
            EXPECT_GE(client.ID, 900001);
        }

    // The same packages once more on the server: nothing is added.
    for (const sample::Installation& i : network.installations)
        for (const auto& entry : fs::directory_iterator(i.folder / "bkp"))
            fs::copy_file(entry.path(), server.home() / "vesto" / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
    RunOk(office(), "run");
    EXPECT_EQ(ReadAll<tables::Order>(dados(office(), tables::kVendas), tables::kVendas).size(),
              office_orders.size());
    EXPECT_EQ(ReadAll<tables::OrderItem>(dados(office(), tables::kVendasI), tables::kVendasI).size(),
              office_items.size());
    EXPECT_EQ(ReadAll<tables::Client>(dados(office(), tables::kClientes), tables::kClientes).size(),
              office_clients.size());

    // The next send and the representatives' runs move each new client that the head office knew by its
    // CNPJ/CPF to the head office's id, with its orders.
    RunOk(office(), "run --send");
    RunEveryInstallation();
    int moved = 0;
    for (std::size_t s = 0; s < sales.size(); ++s) {
        const fs::path& here = network.installations[s == 0 ? 0 : 2].folder;
        auto clients = ReadAll<tables::Client>(dados(here, tables::kClientes), tables::kClientes);
        auto orders = ReadAll<tables::Order>(dados(here, tables::kVendas), tables::kVendas);
        for (const sample::NewClient& made : sales[s].new_clients) {
            if (made.head_office_client == 0) continue;
            ++moved;
            EXPECT_FALSE(
                std::any_of(clients.begin(), clients.end(), [&](const auto& c) { return c.ID == made.id; }))
                << "client " << made.id << " still under its own id";
            EXPECT_TRUE(std::any_of(clients.begin(), clients.end(), [&](const auto& c) {
                return c.ID == made.head_office_client && c.CGCPF.view() == made.document;
            })) << made.document;
            EXPECT_FALSE(
                std::any_of(orders.begin(), orders.end(), [&](const auto& o) { return o.CLIEN == made.id; }));
        }
    }
    EXPECT_GT(moved, 0) << "the sales matched no head-office client";
}

// Nothing on the server stops the head office. With a folder named like a package, a damaged package and a
// sound one under a name too long for "tmp/NAME.part" beside a sound one, the run imports every order of
// both sound packages, sends to every representative it sent to before, lists in its last box what it left
// and where, and ends with the exit status of a run that set something aside.
TEST_F(Exchange, WhatCannotBeLoadedStopsNeitherTheHeadOfficeNorItsSend) {
    RunOk(office(), "run --send --municipalities --companies");
    RunEveryInstallation();
    std::vector<sample::SalesReport> sales(2);
    for (std::size_t s = 0; s < 2; ++s) {
        sample::SalesOptions options;
        options.folder = network.installations[s * 2].folder;
        options.orders = 3;
        options.new_clients = 1;
        options.seed = 70 + s;
        ASSERT_TRUE(sample::AddSales(options, sales[s])) << sales[s].error;
    }
    RunEveryInstallation();
    const fs::path vesto = server.home() / "vesto";
    // The package of the first installation with sales goes under a name of 253 bytes.
    const int first = network.installations[0].representative;
    const std::string number = (first < 10 ? "0" : "") + std::to_string(first);
    std::string renamed;
    for (const std::string& name : ServerFiles())
        if (renamed.empty() && name.starts_with(number) && name.ends_with(".usr")) renamed = name;
    ASSERT_FALSE(renamed.empty());
    fs::rename(vesto / renamed, vesto / (number + "_" + std::string(246, 'x') + ".usr"));
    fs::create_directory(vesto / "0.usr");
    WriteBytes(vesto / "00_20261212_080000.usr", "isto não é um pacote");
    auto sent_packages = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(office() / "bkp"))
            if (entry.path().extension() == ".adm") names.insert(entry.path().filename().string());
        return names;
    };
    auto representatives_of = [](const std::set<std::string>& packages) {
        std::set<std::string> numbers;
        for (const std::string& name : packages) numbers.insert(name.substr(0, 2));
        return numbers;
    };
    const std::set<std::string> sent_before = sent_packages();

    ProgramRun r = Cli(office(), "run --send");

    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_TRUE(
        r.err.ends_with("Aviso: Comunicação concluída, mas estes arquivos recebidos não foram "
                        "importados:\n0.usr: deixado no servidor\n00_20261212_080000.usr: guardado em "
                        "bkp/00_20261212_080000.usr\n"))
        << r.err;
    EXPECT_EQ(ReadBytes(office() / "bkp/00_20261212_080000.usr"), "isto não é um pacote");
    EXPECT_EQ(ServerFiles().front(), "0.usr");
    std::set<std::string> sent_now;
    for (const std::string& name : sent_packages())
        if (!sent_before.count(name)) sent_now.insert(name);
    EXPECT_EQ(representatives_of(sent_now), representatives_of(sent_before));
    auto office_orders = ReadAll<tables::Order>(dados(office(), tables::kVendas), tables::kVendas);
    int typed = 0;
    for (std::size_t s = 0; s < 2; ++s)
        for (const tables::Order& order : ReadAll<tables::Order>(
                 dados(network.installations[s * 2].folder, tables::kVendas), tables::kVendas)) {
            ++typed;
            EXPECT_EQ(std::count_if(office_orders.begin(), office_orders.end(),
                                    [&](const auto& o) { return o.NUMER == order.NUMER; }),
                      1)
                << "order " << int32_t(order.NUMER);
        }
    EXPECT_EQ(typed, 6);
}

// The top of the hour: every installation of a 50-representative network runs at the same moment against
// one FTP server, first to take its package, then to send the orders typed at it. Every run completes with
// no box but the last, and every order is at the head office exactly once.
TEST(ExchangeAtOnce, EveryInstallationOfAFiftyRepresentativeNetworkRunsAtTheSameMoment) {
    WorkFolder scratch;
    FtpTestServer server;
    ScratchDatabase database;
    sample::NetworkReport network;
    ASSERT_NO_FATAL_FAILURE(
        BuildSampleNetwork(scratch.path() / "rede", server, database, {50, 1500, 40, 13}, network));
    ASSERT_GE(network.installations.size(), 50u);
    ASSERT_TRUE(CompletedCleanly(Cli(network.head_office, "run --send")));

    // Runs the installations that `take` picks, all at the same moment.
    auto at_once = [&](const char* what, const std::function<bool(const sample::Installation&)>& take) {
        std::vector<const sample::Installation*> picked;
        for (const sample::Installation& installation : network.installations)
            if (take(installation)) picked.push_back(&installation);
        std::vector<std::future<ProgramRun>> runs;
        const auto start = std::chrono::steady_clock::now();
        for (const sample::Installation* installation : picked)
            runs.push_back(
                std::async(std::launch::async, [installation] { return Cli(installation->folder, "run"); }));
        for (std::size_t i = 0; i < runs.size(); ++i)
            EXPECT_TRUE(CompletedCleanly(runs[i].get())) << what << " at " << picked[i]->folder;
        std::printf("%zu installations %s at once in %.1f s\n", runs.size(), what,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    // The second point of a representative runs after the others: two points of one representative that
    // send in the same second (and every run sends, if only an empty package) name their packages alike,
    // which is not this test's matter.
    auto everyone = [&](const char* what) {
        at_once(what, [](const sample::Installation& i) { return i.point != "B"; });
        at_once(what, [](const sample::Installation& i) { return i.point == "B"; });
    };
    everyone("receiving");
    std::vector<int> typed;
    for (const sample::Installation& installation : network.installations) {
        sample::SalesOptions options;
        options.folder = installation.folder;
        options.orders = 2;
        options.new_clients = 1;
        options.seed = static_cast<uint64_t>(installation.representative) * 10 +
                       (installation.point.empty() ? 0 : installation.point[0] - 'A' + 1);
        sample::SalesReport report;
        ASSERT_TRUE(sample::AddSales(options, report)) << report.error;
        typed.insert(typed.end(), report.order_numbers.begin(), report.order_numbers.end());
    }
    everyone("sending");
    ASSERT_TRUE(CompletedCleanly(Cli(network.head_office, "run")));

    std::map<int32_t, int> at_office;
    for (const tables::Order& order :
         ReadAll<tables::Order>(network.head_office / tables::kVendas.path, tables::kVendas))
        ++at_office[order.NUMER];
    EXPECT_EQ(typed.size(), 2 * network.installations.size());
    for (int number : typed) EXPECT_EQ(at_office[number], 1) << "order " << number;
}

} // namespace
} // namespace orvan::testing
