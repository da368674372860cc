// The sample builder's network and sales, read back from the tables: the same seed gives the same tables,
// every CNPJ and CPF is valid, the network has the shape the flows need, and sales typed at two
// installations of one representative never share an order number and are well formed.
#include "documents.h"
#include "sample_tables.h"
#include "settings/settings_files.h"
#include "work_folder.h"

#include <map>
#include <set>

namespace orvan::testing {
namespace {

using namespace tables;
namespace fs = std::filesystem;

// Every table file below the folder, by its path relative to the folder, as the bytes of its records and
// memos in physical order.
std::map<std::string, std::string> DumpTables(const fs::path& folder) {
    // The layouts a table file may have; a file is matched to one by its file name alone, and as
    // the loop below never stops early, the last definition with that name wins.
    static const store::TableDef* const kDefs[] = {
        &kProduto,  &kAcessorio,     &kFormapag, &kClientes, &kSocios,      &kEmpresa, &kMunicip,
        &kVendedor, &kRepresentante, &kSupxven,  &kRex,      &kPedcon,      &kPedicon, &kVestocfg,
        &kPortador, &kAuxiliar,      &kVendas,   &kVendasI,  &kPedacessorio};
    std::map<std::string, std::string> dump;
    // The walk order of the iterator is unspecified, but the map keeps its keys sorted, so two
    // dumps of equal tables compare equal whatever order the files were found in.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".tps") continue;
        const store::TableDef* def = nullptr;
        for (const store::TableDef* d : kDefs)
            if (fs::path(d->path).filename() == entry.path().filename()) def = d;
        // A file with no known layout is reported and left out of the dump, so it also goes
        // missing from the file count the seed test checks.
        if (!def) {
            ADD_FAILURE() << "a table of no known layout: " << entry.path();
            continue;
        }
        store::Table table(*def);
        table.set_name(entry.path().string());
        EXPECT_EQ(table.open(store::AccessMode::ReadOnly), 0) << entry.path();
        std::string bytes;
        table.set_physical();
        while (table.next() == 0) {
            // Each record adds its raw bytes and then each memo ended by a NUL, so memo boundaries
            // take part in the comparison: memos "ab" and "c" give "ab\0c\0", which differs from
            // "a\0bc\0".
            bytes.append(reinterpret_cast<const char*>(table.buffer()), def->layout().record_size);
            for (size_t m = 0; m < def->layout().memos.size(); ++m) bytes += table.memo(m) + '\0';
        }
        // The key is the path relative to the folder with forward slashes, such as
        // "matriz/dados/produto.tps", which is how the seed test names the files it checks.
        dump[fs::relative(entry.path(), folder).generic_string()] = bytes;
    }
    return dump;
}

// A network with sales typed at representative 4's installation, as tables.
std::map<std::string, std::string> NetworkWithSales(const fs::path& folder, uint64_t seed) {
    // The three builds of the seed test share one folder, so each starts by clearing the last one;
    // otherwise an earlier build's files would end up in the next dump.
    fs::remove_all(folder);
    sample::NetworkReport network;
    EXPECT_TRUE(sample::BuildNetwork(SampleOptions(folder, seed), network)) << network.error;
    // The package has to come before the sales: without dados/produto.tps an installation refuses
    // sales, as the command-line tests show.
    GivePackage(folder / "matriz", folder / "rep04", 4);
    // The fields are given by position: folder, 6 orders, 3 new clients, the seed, and the shared
    // day.
    sample::SalesOptions sales{folder / "rep04", 6, 3, seed, kSampleToday};
    sample::SalesReport added;
    EXPECT_TRUE(sample::AddSales(sales, added)) << added.error;
    return DumpTables(folder);
}

TEST(Sample, TheSameSeedGivesTheSameTablesAndAnotherSeedOthers) {
    WorkFolder work;
    const fs::path folder = work.path() / "rede";
    std::map<std::string, std::string> first = NetworkWithSales(folder, 7);
    std::map<std::string, std::string> again = NetworkWithSales(folder, 7);
    std::map<std::string, std::string> other = NetworkWithSales(folder, 8);

    ASSERT_EQ(first.size(), 29u); // 14 + 2 at the head office, 1 per installation and 9 more at rep04
    for (const auto& [file, bytes] : first) {
        // Only the head office's tables must hold records; a table at an installation may be
        // empty.
        if (file.starts_with("matriz/")) {
            EXPECT_FALSE(bytes.empty()) << file;
        }
        // A file missing from the second build reads back through operator[] as an empty string,
        // so it counts as a difference rather than stopping the test.
        EXPECT_TRUE(again[file] == bytes) << file << " differs between two builds with one seed";
    }
    // Under seed 8 only these files must change; the other files are not required to differ.
    for (const char* file :
         {"matriz/dados/produto.tps", "matriz/dados/clientes.tps", "matriz/dados/represen.tps",
          "matriz/dados/pedcon.tps", "rep04/dados/pedidos.tps"})
        EXPECT_NE(other[file], first[file]) << file << " is the same under another seed";
}

TEST(Sample, DocumentCheckDigits) {
    // The check digits come from the base number and the branch: base 12345678 with branch 1 is
    // written 0001 and ends in 95.
    EXPECT_EQ(sample::FormatCnpj(12345678, 1), "12.345.678/0001-95");
    EXPECT_EQ(sample::FormatCnpj(11222333, 1), "11.222.333/0001-81");
    EXPECT_EQ(sample::FormatCpf(123456789), "123.456.789-09");
    EXPECT_EQ(sample::FormatCpf(529982247), "529.982.247-25");
    // The same base with branch 0002 is valid with its own digits 76, while unpunctuated text, a
    // CPF of one repeated digit and a CPF written with a slash are each refused.
    struct Case {
        const char* text;
        bool cnpj;
        bool valid;
    } cases[] = {
        {"12.345.678/0001-95", true, true}, {"12.345.678/0001-96", true, false},
        {"12.345.678/0002-76", true, true}, {"12345678000195", true, false},
        {"123.456.789-09", false, true},    {"123.456.789-00", false, false},
        {"111.111.111-11", false, false},   {"123.456.789/09", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cnpj ? sample::ValidCnpj(c.text) : sample::ValidCpf(c.text), c.valid) << c.text;
}

// Each test gets a fresh network with the default seed 7 in a work folder of its own.
class SampleNetwork : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sample::BuildNetwork(SampleOptions(dir), report)) << report.error; }

    fs::path Dados(const std::string& file) const { return dir / "matriz/dados" / file; }

    // Members are initialized in the order they are declared, so work has to come before dir,
    // whose initializer calls work.path().
    WorkFolder work;
    fs::path dir = work.path() / "rede";
    sample::NetworkReport report;
};

TEST_F(SampleNetwork, EveryDocumentIsValidAndEveryClientsUnique) {
    std::set<std::string> documents;
    auto clients = ReadRows<Client>(kClientes, Dados("clientes.tps"));
    // 200 clients is what the shared options build.
    ASSERT_EQ(clients.size(), 200u);
    for (const auto& row : clients) {
        std::string document = row.record.CGCPF.str();
        // A formatted CNPJ such as "12.345.678/0001-95" has 18 characters and a formatted CPF has
        // 14, so the length picks the check, and PESSO must then be 1 for a company and 0 for a
        // person.
        EXPECT_TRUE(document.size() == 18 ? sample::ValidCnpj(document) : sample::ValidCpf(document))
            << document;
        EXPECT_TRUE(documents.insert(document).second) << document << " twice";
        EXPECT_EQ(row.record.PESSO, document.size() == 18 ? 1 : 0) << document;
        // Every memo of every client must hold text.
        for (const std::string& memo : row.memos) EXPECT_FALSE(memo.empty()) << "client " << row.record.ID;
    }
    int partners = 0;
    for (const Partner& p : ReadRecords<Partner>(kSocios, Dados("socios.tps"))) {
        EXPECT_TRUE(sample::ValidCpf(p.CPF.view())) << p.CPF.str();
        ++partners;
    }
    EXPECT_GT(partners, 0);
    for (const Seller& s : ReadRecords<Seller>(kVendedor, Dados("vendedor.tps")))
        EXPECT_TRUE(sample::ValidCpf(s.CGCPF.view())) << s.CGCPF.str();
    for (const Company& c : ReadRecords<Company>(kEmpresa, Dados("empresa.tps")))
        EXPECT_TRUE(sample::ValidCnpj(c.CNPJ.view())) << c.CNPJ.str();
}

TEST_F(SampleNetwork, HeadOfficeAndInstallationsAreConfiguredAlike) {
    // at(0) throws when the table is empty, so an empty table fails the test instead of reading
    // past the end; only the first record is checked.
    Settings head = ReadRecords<Settings>(kVestocfg, Dados("vestocfg.tps")).at(0);
    EXPECT_EQ(head.ADMINISTRADOR, 1);
    EXPECT_EQ(head.SENHA_USUARIO.str(), "pxlvoqremta");
    // The head office's data folder is matriz/gestao, where the carrier and portfolio tables are
    // read later on.
    EXPECT_EQ(head.PASTA_DADOS.str(), (dir / "matriz" / "gestao").string());
    EXPECT_EQ(head.FTP_SERVER.str(), "127.0.0.1:2121");
    EXPECT_FALSE(head.VERSAO.blank());
    EXPECT_EQ(ReadSetting((dir / "matriz/orvan.cfg").string(), "Orvan", "Empresa", ""), "1");
    EXPECT_GT(fs::file_size(dir / "matriz/logo2.wmf"), 0u);
    EXPECT_FALSE(fs::exists(dir / "matriz/tandro.cfg")); // no database given

    std::map<int, Representative> reps;
    for (const Representative& r : ReadRecords<Representative>(kRepresentante, Dados("represen.tps")))
        reps[r.ID] = r;
    // The size is checked first because reps[n] below would otherwise quietly make an empty
    // representative for a missing ID.
    ASSERT_EQ(reps.size(), 4u);
    // Representative 1 has points A and B and records B as its last one, 2 is the supervisor, and
    // 3 alone has communication turned off.
    EXPECT_EQ(reps[1].ULT_PONTO_INSTALACAO.str(), "B");
    EXPECT_EQ(reps[2].TIPO.str(), "S");
    EXPECT_EQ(reps[3].LIB_COMUNICA, 0);
    for (int n : {1, 2, 4}) EXPECT_EQ(reps[n].LIB_COMUNICA, 1) << n;
    for (int n : {2, 3, 4}) EXPECT_TRUE(reps[n].ULT_PONTO_INSTALACAO.blank()) << n;

    struct Expected {
        const char* folder;
        int representative;
        const char* point;
    } expected[] = {{"rep01A", 1, "A"}, {"rep01B", 1, "B"}, {"rep02", 2, ""}, {"rep04", 4, ""}};
    ASSERT_EQ(report.installations.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(report.installations[i].folder, dir / e.folder);
        for (const char* sub : {"dados", "tmp", "bkp"}) EXPECT_TRUE(fs::is_directory(dir / e.folder / sub));
        Settings s = ReadRecords<Settings>(kVestocfg, dir / e.folder / "dados/vestocfg.tps").at(0);
        EXPECT_EQ(s.ADMINISTRADOR, 0) << e.folder;
        EXPECT_EQ(s.ID_REPRESENTANTE, e.representative) << e.folder;
        EXPECT_EQ(s.PONTO_INSTALACAO.str(), e.point) << e.folder;
        EXPECT_EQ(s.SENHA_USUARIO.raw(), reps[e.representative].SENHA.raw()) << e.folder; // all 20 characters
        EXPECT_EQ(s.FTP_SERVER.str(), head.FTP_SERVER.str());
        EXPECT_EQ(s.FTP_USER.str(), head.FTP_USER.str());
        EXPECT_EQ(s.FTP_SENHA.str(), head.FTP_SENHA.str());
    }
    // Representative 3, whose communication is off, gets no installation folder.
    EXPECT_FALSE(fs::exists(dir / "rep03"));
}

TEST_F(SampleNetwork, TablesAgreeWithEachOther) {
    std::map<int, int> seller_rep;
    for (const Seller& s : ReadRecords<Seller>(kVendedor, Dados("vendedor.tps"))) {
        seller_rep[s.ID] = s.ID_REPRESENTANTE;
        EXPECT_EQ(s.SIT_ATUAL, 1);
    }
    // The supervisor sees its own sellers and one of another representative.
    std::set<int> linked;
    // Every link belongs to supervisor 2, and every linked seller must exist, since
    // seller_rep[seller] below would otherwise add a seller with representative 0.
    for (const SupervisorLink& l : ReadRecords<SupervisorLink>(kSupxven, Dados("supxven.tps"))) {
        EXPECT_EQ(l.ID_SUPERVISOR, 2);
        ASSERT_TRUE(seller_rep.count(l.ID_VENDEDOR)) << l.ID_VENDEDOR;
        linked.insert(l.ID_VENDEDOR);
    }
    int own = 0, others = 0;
    // own counts representative 2's sellers that are linked and others counts linked sellers of
    // other representatives; with 2 and 1 this agrees with "linked to sellers 21 22 11" in the
    // command-line output.
    for (auto [seller, rep] : seller_rep)
        if (rep == 2) own += linked.count(seller) ? 1 : 0;
    for (int seller : linked) others += seller_rep[seller] != 2 ? 1 : 0;
    EXPECT_EQ(own, 2);
    EXPECT_EQ(others, 1);

    std::set<int> clients, products;
    for (const Client& c : ReadRecords<Client>(kClientes, Dados("clientes.tps"))) {
        clients.insert(c.ID);
        EXPECT_TRUE(seller_rep.count(c.VENDE)) << "client " << c.ID << " of seller " << c.VENDE;
        // A client whose ID ends in 7, such as 17 or 207, is inactive; 18 is active.
        EXPECT_EQ(c.SIT_ATUAL, c.ID % 10 == 7 ? 0 : 1) << "client " << c.ID;
    }
    for (const Product& p : ReadRecords<Product>(kProduto, Dados("produto.tps"))) {
        products.insert(p.ID);
        EXPECT_EQ(p.SIT_ATUAL, 1);
        EXPECT_GT(p.PRECO.units(), 0);
    }
    for (const PaymentForm& f : ReadRecords<PaymentForm>(kFormapag, Dados("formapag.tps")))
        EXPECT_EQ(f.SIT_ATUAL, 1);
    std::set<std::string> deleted;
    for (const Deletion& d : ReadRecords<Deletion>(kRex, Dados("rex.tps"))) {
        deleted.insert(d.TABELA.str());
        EXPECT_EQ(d.SIT_ATUAL, 1) << d.TABELA.str();
        // Depending on the table name, the ternary checks the deleted ID against the set of
        // products or of clients, so a deleted record must not still be present.
        if (d.TABELA == "produto" || d.TABELA == "cliente") {
            EXPECT_FALSE((d.TABELA == "produto" ? products : clients).count(d.ID_REGISTRO)) << d.TABELA.str();
        }
    }
    EXPECT_TRUE(deleted.count("produto") && deleted.count("cliente"));

    Company company = ReadRecords<Company>(kEmpresa, Dados("empresa.tps")).at(0);
    EXPECT_EQ(company.ID_EMPRESA, 1);
    EXPECT_NE(company.ID_EMP_GERENCIAL, 0);

    // Consultation orders: for every seller of a representative some pass the send's date rules and some
    // do not (invoiced more than 60 days ago, or cancelled more than 360 days ago).
    const int32_t today = store::day_number(kSampleToday);
    std::map<int, std::pair<int, int>> kept_dropped;
    std::set<int> numbers;
    for (const ConsultOrder& o : ReadRecords<ConsultOrder>(kPedcon, Dados("pedcon.tps"))) {
        EXPECT_TRUE(numbers.insert(o.NUMERO).second);
        EXPECT_TRUE(clients.count(o.ID_CLIENTE));
        // Differences are in days from the shared day: an invoice 61 days old drops the order
        // while one 60 days old keeps it, and a cancelled order (SITUACAO 4) drops only when it
        // was placed more than 360 days ago.
        bool dropped = (o.SITUACAO == 4 && today - store::day_number(o.DATA_PEDIDO.civil()) > 360) ||
                       (!o.DATA_FATUR.empty() && today - store::day_number(o.DATA_FATUR.civil()) > 60);
        (dropped ? kept_dropped[o.ID_VENDEDOR].second : kept_dropped[o.ID_VENDEDOR].first)++;
    }
    for (auto [seller, rep] : seller_rep) {
        // Sellers with representative 0 are not required to have both kinds.
        if (rep == 0) continue;
        EXPECT_GT(kept_dropped[seller].first, 0) << seller;
        EXPECT_GT(kept_dropped[seller].second, 0) << seller;
    }
    for (const ConsultItem& i : ReadRecords<ConsultItem>(kPedicon, Dados("pedicon.tps"))) {
        EXPECT_TRUE(numbers.count(i.NUM_PEDIDO));
        EXPECT_TRUE(products.count(i.ID_PRODUTO));
    }

    // Carriers and the portfolios (TIPO "CAR") in the data folder.
    EXPECT_EQ(ReadRecords<BankCarrier>(kPortador, dir / "matriz/gestao/portador.tps").size(), 6u);
    int portfolios = 0;
    for (const CodedDescription& c :
         ReadRecords<CodedDescription>(kAuxiliar, dir / "matriz/gestao/auxiliar.tps"))
        portfolios += c.TIPO == "CAR" ? 1 : 0;
    EXPECT_EQ(portfolios, 4);
}

TEST_F(SampleNetwork, TextsAreWindows1252WithAccents) {
    // The record is value-initialized, so if no municipality has the code its name stays empty and
    // the comparison below fails.
    Municipality sao_paulo{};
    for (const Municipality& m : ReadRecords<Municipality>(kMunicip, Dados("municip.tps")))
        if (m.CODIGO == 3550308) sao_paulo = m;
    // The accented letter is a single byte here rather than a multi-byte UTF-8 sequence.
    EXPECT_EQ(sao_paulo.NOME.str(), "S\xE3o Paulo");
    EXPECT_EQ(sao_paulo.ESTADO.str(), "SP");
}

// Sales at the two installations of representative 1, typed twice at A.
class SampleSales : public SampleNetwork {
  protected:
    void SetUp() override {
        SampleNetwork::SetUp();
        // Both points of representative 1 get the package before any sales are typed.
        for (const char* point : {"rep01A", "rep01B"}) GivePackage(dir / "matriz", dir / point, 1);
    }

    // Every call uses seed 5 and the shared day.
    sample::SalesReport Add(const char* folder, int orders, int new_clients) {
        sample::SalesReport added;
        EXPECT_TRUE(sample::AddSales({dir / folder, orders, new_clients, 5, kSampleToday}, added))
            << added.error;
        return added;
    }
};

TEST_F(SampleSales, OrderNumbersAreUniqueAcrossInstallationsAndOrdersWellFormed) {
    sample::SalesReport a = Add("rep01A", 12, 4);
    sample::SalesReport b = Add("rep01B", 12, 4);
    sample::SalesReport a2 = Add("rep01A", 3, 0);
    // Each point numbers from its own range: 1000001 at A and 1100001 at B.
    EXPECT_EQ(a.order_numbers.front(), 1000001);
    EXPECT_EQ(b.order_numbers.front(), 1100001);
    // The 12 orders typed first at A took numbers 1000001 to 1000012, so the next is 1000013 with
    // ID 13.
    EXPECT_EQ(a2.order_numbers.front(), 1000013); // continued from the highest number there
    EXPECT_EQ(a2.order_ids.front(), 13);

    // This set is shared by both folders, so a number used at both installations is caught.
    std::set<int> numbers;
    for (const char* folder : {"rep01A", "rep01B"}) {
        const fs::path dados = dir / folder / "dados";
        std::map<int, Product> products;
        for (const Product& p : ReadRecords<Product>(kProduto, dados / "produto.tps")) products[p.ID] = p;
        std::set<int> accessories, sellers, clients;
        for (const Accessory& x : ReadRecords<Accessory>(kAcessorio, dados / "acessori.tps"))
            accessories.insert(x.ID_ACESSORIO);
        for (const Seller& s : ReadRecords<Seller>(kVendedor, dados / "vendedor.tps")) sellers.insert(s.ID);
        for (const Client& c : ReadRecords<Client>(kClientes, dados / "clientes.tps")) clients.insert(c.ID);

        std::set<int> orders;
        std::set<int> ordered_clients;
        for (const Order& o : ReadRecords<Order>(kVendas, dados / "pedidos.tps")) {
            EXPECT_TRUE(numbers.insert(o.NUMER).second) << "order number " << o.NUMER << " twice";
            EXPECT_TRUE(orders.insert(o.ID).second);
            EXPECT_EQ(o.SITUA, 2);
            EXPECT_TRUE(clients.count(o.CLIEN)) << o.CLIEN;
            EXPECT_TRUE(sellers.count(o.VENDE)) << o.VENDE;
            EXPECT_GT(static_cast<double>(o.TOTAL), 0);
            ordered_clients.insert(o.CLIEN);
        }
        std::map<int, int> item_product;
        std::set<std::pair<int, int>> order_products;
        for (const OrderItem& i : ReadRecords<OrderItem>(kVendasI, dados / "peditens.tps")) {
            EXPECT_TRUE(orders.count(i.ID_VENDA)) << "item " << i.ID_VENDASI;
            EXPECT_TRUE(products.count(i.PRODU)) << "product " << i.PRODU;
            // A pair of order and product can be inserted only once, so a product listed twice in
            // one order fails.
            EXPECT_TRUE(order_products.insert({i.ID_VENDA, i.PRODU}).second) << "a product twice in an order";
            EXPECT_TRUE(item_product.insert({i.ID_VENDASI, i.PRODU}).second);
        }
        int item_accessories = 0;
        for (const ItemAccessory& x : ReadRecords<ItemAccessory>(kPedacessorio, dados / "pedacess.tps")) {
            // ASSERT because products[item_product[...]] below would otherwise add empty entries
            // for an unknown item.
            ASSERT_TRUE(item_product.count(x.ID_VENDASI)) << "accessory of no item";
            EXPECT_TRUE(accessories.count(x.ID_ACESSORIO));
            // Accessories go only on items whose product allows them.
            EXPECT_TRUE(products[item_product[x.ID_VENDASI]].PERMITE_ACESSORIOS == "S");
            ++item_accessories;
        }
        EXPECT_GT(item_accessories, 0) << folder;

        // New clients: from 900000 on, valid documents of their own, each with an order.
        const sample::SalesReport& added = std::string(folder) == "rep01A" ? a : b;
        ASSERT_EQ(added.new_clients.size(), 4u);
        EXPECT_TRUE(added.head_office_read);
        std::set<std::string> documents;
        // Document numbers must be unique within the installation, new clients included.
        for (const Client& c : ReadRecords<Client>(kClientes, dados / "clientes.tps"))
            EXPECT_TRUE(documents.insert(c.CGCPF.str()).second) << c.CGCPF.str() << " twice in " << folder;
        int matching = 0;
        for (size_t k = 0; k < added.new_clients.size(); ++k) {
            const sample::NewClient& c = added.new_clients[k];
            // New client IDs run on from 900000 in the order they were added.
            EXPECT_EQ(c.id, 900000 + static_cast<int>(k));
            EXPECT_TRUE(c.document.size() == 18 ? sample::ValidCnpj(c.document)
                                                : sample::ValidCpf(c.document));
            EXPECT_TRUE(ordered_clients.count(c.id)) << c.id;
            if (c.head_office_client) ++matching;
        }
        // Exactly one new client at each installation reuses a head-office client's document.
        EXPECT_EQ(matching, 1) << folder;
    }

    // A matching client carries the document of a head-office client that its installation lacked.
    std::map<int, std::string> head_office;
    for (const Client& c : ReadRecords<Client>(kClientes, Dados("clientes.tps")))
        head_office[c.ID] = c.CGCPF.str();
    for (const sample::NewClient& c : a.new_clients)
        if (c.head_office_client) {
            // head_office_client holds the head-office client's ID when it is not zero, and that
            // client's document must be the new client's.
            EXPECT_EQ(head_office[c.head_office_client], c.document);
            int holders = 0;
            for (const Client& local : ReadRecords<Client>(kClientes, dir / "rep01A/dados/clientes.tps"))
                holders += local.CGCPF == c.document ? 1 : 0;
            EXPECT_EQ(holders, 1); // only the new client
        }
}

} // namespace
} // namespace orvan::testing
