// The representative's receive flow against a real FTP server, with packages built here the way the head
// office builds them (exchange tables and text files packed in order): a whole load, which packages an
// installation takes, every failure with what it leaves on the server and in tmp/ and bkp/, and input
// from outside that breaks the formats.
#include "common/log.h"
#include "cp1252.h"
#include "flow_fixture.h"
#include "flows/flows.h"
#include "services/archive_calls.h"
#include "text_file.h"
#include "text_lines.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sqlite3.h>
#include <stdlib.h>

namespace orvan::testing {
namespace {

using namespace tables;

// A record of a layout filled by `fill`, added to an open table; the record and its memos come back as
// byte images to compare with what a table holds.
template <typename R>
std::string AddRecord(store::Table& table, const std::function<void(R&)>& fill,
                      std::vector<std::string> memos = {}) {
    table.clear();
    fill(table.rec<R>());
    for (std::size_t i = 0; i < memos.size(); ++i) table.memo(i) = memos[i];
    EXPECT_EQ(table.add(), 0) << table.name() << ": " << table.error_text();
    std::string image(reinterpret_cast<const char*>(table.buffer()), table.layout().record_size);
    for (std::size_t i = 0; i < table.layout().memos.size(); ++i) image += "|" + table.memo(i);
    return image;
}

// Every record of a table (with its memos) as a byte image, sorted: two tables hold the same records when
// their images are equal, whatever their physical order.
std::vector<std::string> Images(store::Table& table) {
    std::vector<std::string> images;
    table.set_physical();
    while (table.next() == 0) {
        std::string image(reinterpret_cast<const char*>(table.buffer()), table.layout().record_size);
        for (std::size_t i = 0; i < table.layout().memos.size(); ++i) image += "|" + table.memo(i);
        images.push_back(image);
    }
    std::sort(images.begin(), images.end());
    return images;
}

std::vector<std::string> Sorted(std::vector<std::string> images) {
    std::sort(images.begin(), images.end());
    return images;
}

// Records as the tests make them: a few fields of each, texts given in UTF-8.
std::function<void(Product&)> AProduct(int32_t id, int32_t company, const char* name) {
    return [=](Product& p) {
        p.ID = id;
        p.ID_EMPRESA = company;
        p.NOME = utf8_to_cp1252(name);
        p.SIT_ATUAL = 2;
    };
}
std::function<void(PaymentForm&)> APaymentForm(int32_t id, const char* description) {
    return [=](PaymentForm& f) {
        f.ID = id;
        f.DESCR = utf8_to_cp1252(description);
        f.ARRED = 0.01;
    };
}
std::function<void(Municipality&)> AMunicipality(int32_t id, const char* name) {
    return [=](Municipality& m) {
        m.ID = id;
        m.COD_RAIS = id; // unique keys of their own
        m.CODIGO = id;
        m.NOME = utf8_to_cp1252(name);
    };
}
std::function<void(Company&)> ACompany(int32_t id, const char* name) {
    return [=](Company& e) {
        e.ID_EMPRESA = id;
        e.NOME = utf8_to_cp1252(name);
        e.DIR_PRODUTOS = "c:\\fotos";
    };
}
std::function<void(Seller&)> ASeller(int32_t id, const char* name) {
    return [=](Seller& v) {
        v.ID = id;
        v.ATIVO = 1;
        v.NOME = utf8_to_cp1252(name);
        v.ID_REPRESENTANTE = 7;
    };
}
std::function<void(Client&)> AClient(int32_t id, const char* cnpj, const char* name) {
    return [=](Client& c) {
        c.ID = id;
        c.CGCPF = cnpj;
        c.NOME = utf8_to_cp1252(name);
    };
}
std::function<void(Partner&)> APartner(int32_t client, const char* name) {
    return [=](Partner& s) {
        s.ID_CLIENTE = client;
        s.NOME = utf8_to_cp1252(name);
        s.VL_QUOTAS = 0.5;
    };
}
std::function<void(Order&)> AnOrder(int32_t id, int32_t client) {
    return [=](Order& o) {
        o.ID = id;
        o.NUMER = 1000 + id;
        o.CLIEN = client;
        o.SITUA = 2;
    };
}
std::function<void(ConsultOrder&)> AConsultOrder(int32_t number, int32_t company, Date ordered, Date invoiced,
                                                 const char* note) {
    return [=](ConsultOrder& o) {
        o.NUMERO = number;
        o.ID_EMPRESA = company;
        o.DATA_PEDIDO = ordered;
        o.DATA_FATUR = invoiced;
        o.OBS = note;
    };
}
std::function<void(ConsultItem&)> AConsultItem(int32_t number, int32_t company, int32_t product,
                                               const char* note) {
    return [=](ConsultItem& it) {
        it.NUM_PEDIDO = number;
        it.ID_EMPRESA = company;
        it.ID_PRODUTO = product;
        it.COMPLE = note;
        it.QTDADE = 2;
    };
}

Date MakeDate(const store::CivilDate& civil) {
    Date d;
    d.set(civil);
    return d;
}

// The exchange tables of a package, with the item name each has in it.
const store::TableDef* const kExchangeTables[] = {&kProcom, &kFpcom,     &kRexcom,     &kVencom, &kClicom,
                                                  &kSoccom, &kPedconCom, &kPediconCom, &kMuncom, &kEmpcom};
std::string ItemOf(const store::TableDef& def) {
    return std::string(def.path.substr(def.path.rfind('/') + 1));
}

// The order in which the head office packs the files and the representative takes them out.
const char* const kItems[] = {"produto.sap",  "acessori.sap", "formapag.sap", "rex.sap",    "vendedor.sap",
                              "clientes.sap", "socios.sap",   "ctr.sap",      "pedcon.sap", "pedicon.sap",
                              "municip.sap",  "empresa.sap",  "logo2.wmf"};

// A package as the head office makes it: the exchange tables and the two text files in a folder of their
// own (outside the installation), packed one by one and put into the server folder.
class PackageBuilder {
  public:
    PackageBuilder() {
        for (const store::TableDef* def : kExchangeTables) {
            auto table = std::make_unique<store::Table>(*def);
            table->set_name(Path(ItemOf(*def)));
            EXPECT_EQ(table->create(), 0);
            EXPECT_EQ(table->open(), 0);
            tables_[def] = std::move(table);
        }
        WriteBytes(Path("acessori.sap"), "");
        WriteBytes(Path("ctr.sap"), "");
        WriteBytes(Path("logo2.wmf"), "logotipo");
    }
    ~PackageBuilder() {
        tables_.clear(); // closed before the folder goes
    }

    template <typename R>
    std::string Add(const store::TableDef& def, const std::function<void(R&)>& fill,
                    std::vector<std::string> memos = {}) {
        return AddRecord<R>(*tables_.at(&def), fill, std::move(memos));
    }
    void Product(int32_t id, int32_t company, const char* name) {
        Add<tables::Product>(kProcom, AProduct(id, company, name));
    }
    void Deletion(const char* table, int32_t id) {
        Add<tables::Deletion>(kRexcom, [&](tables::Deletion& d) {
            d.TABELA = table;
            d.ID_REGISTRO = id;
            d.SIT_ATUAL = 2;
        });
    }
    // Appends raw bytes to one of the text files.
    void Text(const char* item, const std::string& bytes) {
        WriteBytes(Path(item), ReadBytes(Path(item)) + bytes);
    }
    void AccessoryLine(const Accessory& accessory) {
        store::TextFile file(Path("acessori.sap"));
        ASSERT_EQ(file.open(), 0);
        ASSERT_EQ(WriteAccessoryLine(file, accessory), 0);
    }
    void ReceivableLine(const char* number, const char* document, double value, double received) {
        DbReceivable r;
        store::clear_record(DbReceivable::layout(), reinterpret_cast<uint8_t*>(&r));
        r.NUMERO = number;
        r.DOCTO = document;
        r.VALOR = value;
        r.RECBT = received;
        store::TextFile file(Path("ctr.sap"));
        ASSERT_EQ(file.open(), 0);
        ASSERT_EQ(WriteReceivableLine(file, r, Date{}, "Banco", "Simples"), 0);
    }
    // The file of an item holds these bytes instead.
    void Replace(const char* item, std::string bytes) { replaced_[item] = std::move(bytes); }
    // SQL run on a table's file once it is written, as any program could.
    void Sql(const char* item, std::string sql) { sql_[item] = std::move(sql); }
    void Omit(const char* item) { omitted_.insert(item); }

    // Packs the items in order into `name` and puts the package into the server folder.
    void PutOn(const std::filesystem::path& vesto, const std::string& name) {
        for (auto& [def, table] : tables_) table->close();
        for (const auto& [item, bytes] : replaced_) WriteBytes(Path(item), bytes);
        for (const auto& [item, sql] : sql_) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(Path(item).c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(db);
            sqlite3_close(db);
        }
        RecordingUi packer;
        for (const char* item : kItems) {
            if (omitted_.count(item)) continue;
            ASSERT_TRUE(PackFiles(packer, Path(item), Path(name))) << item;
        }
        std::filesystem::copy_file(Path(name), vesto / name);
    }

  private:
    std::string Path(const std::string& item) const { return (folder_ / item).string(); }

    WorkFolder scratch_{false};
    std::filesystem::path folder_ = scratch_.path();
    std::map<const store::TableDef*, std::unique_ptr<store::Table>> tables_;
    std::map<std::string, std::string> replaced_;
    std::map<std::string, std::string> sql_;
    std::set<std::string> omitted_;
};

// A small package that carries one product.
void PutProductPackage(const std::filesystem::path& vesto, const std::string& name, int32_t id,
                       const char* product) {
    PackageBuilder package;
    package.Product(id, 1, product);
    package.PutOn(vesto, name);
}

class RepresentativeReceive : public FlowTest {
  protected:
    void SetUp() override { RegisterExchangeTables(); }

    // Representative 7 at installation point `point` ("" for a single installation), connected, with the
    // configuration the head office published already read, as the driver leaves it.
    void Start(const std::string& point) {
        Configure(false, 7, point);
        Connect();
        store::clear_record(Representative::layout(), reinterpret_cast<uint8_t*>(&run->CFGCOM));
        run->CFGCOM.ID = 7;
        run->CFGCOM.NOME = "Jo\xE3o Sete Representa\xE7\xF5"
                           "es";
        run->CFGCOM.SENHA = "pxlvoqremta";
        run->CFGCOM.LIB_COMUNICA = 1;
        run->CFGCOM.FTP_SERVER = "ftp.matriz";
        ClearRecorded();
    }
    void ClearRecorded() {
        ui.boxes.clear();
        ui.history.clear();
        ui.timeline.clear();
        ui.actions.clear();
    }
    // The flow as the driver calls it, FALHA clear at the start.
    void Receive() {
        run->FALHA = 0;
        ClearRecorded();
        ReceiveAdminPackages(*run);
    }
    bool History(const std::string& line) const {
        return std::find(ui.history.begin(), ui.history.end(), line) != ui.history.end();
    }
    // The packages whose unpacking began, in order.
    std::vector<std::string> Unpacked() const {
        std::vector<std::string> names;
        const std::string prefix = "Descompactando o arquivo ";
        for (const std::string& line : ui.history)
            if (line.rfind(prefix, 0) == 0)
                names.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 3));
        return names;
    }
    std::vector<std::string> ProductNames() {
        std::vector<std::string> names;
        for (const Product& p : All<Product>(run->table(kProduto)))
            names.push_back(std::to_string(p.ID) + "/" + std::to_string(p.ID_EMPRESA) + " " + p.NOME.str());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The box of a package kept aside, and the reasons it gives.
    std::string Notice(const std::string& name, const std::string& reason) const {
        return "Aviso: O arquivo " + name + " não foi importado (" + reason +
               "); uma cópia foi guardada em bkp/" + name + ".";
    }
    static constexpr const char* kDamaged = "o arquivo está danificado ou não é um pacote";
    static constexpr const char* kNotExtracted = "falta um item do pacote ou ele não pôde ser descompactado";
    static constexpr const char* kTableRefused = "uma tabela do pacote não foi aceita";
};

// Holds the write lock of a local table, as another program on the machine may.
class WriteLock {
  public:
    explicit WriteLock(const char* path) {
        EXPECT_EQ(sqlite3_open(path, &db_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~WriteLock() { release(); }
    void release() {
        if (!db_) return;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

  private:
    sqlite3* db_ = nullptr;
};

TEST_F(RepresentativeReceive, APackageIsLoadedIntoEveryLocalTable) {
    Start("");
    const Date today = MakeDate({2026, 12, 12});
    const Date no_date{};
    auto days_ago = [&](int days) { return MakeDate(store::civil_date(DayNumber(now) - days)); };

    // What this machine holds before the load.
    store::Table& products = run->table(kProduto);
    Add<Product>(products, AProduct(1, 1, "Velho"));
    Add<Product>(products, AProduct(2, 1, "Sai da empresa 1"));
    Add<Product>(products, AProduct(2, 2, "Sai da empresa 2"));
    const std::string kept_product = AddRecord<Product>(products, AProduct(3, 1, "Fica"));
    Add<Accessory>(run->table(kAcessorio), [](Accessory& a) { a.ID_ACESSORIO = 5; });
    Add<PaymentForm>(run->table(kFormapag), APaymentForm(1, "Antiga"));
    Add<PaymentForm>(run->table(kFormapag), APaymentForm(9, "Sai"));
    Add<Municipality>(run->table(kMunicip), AMunicipality(1, "Velha"));
    Add<Municipality>(run->table(kMunicip), AMunicipality(8, "Sai"));
    Add<Company>(run->table(kEmpresa), ACompany(1, "Velha"));
    Add<Company>(run->table(kEmpresa), ACompany(4, "Sai"));
    Add<Seller>(run->table(kVendedor), ASeller(1, "Velho"));
    std::string unsent_seller = AddRecord<Seller>(run->table(kVendedor), ASeller(2, "Não enviado"));
    Add<Seller>(run->table(kVendedor), ASeller(6, "Sai"));
    store::Table& clients = run->table(kClientes);
    AddRecord<Client>(clients, AClient(10, "10.000.000/0001-10", "Velho"),
                      {"banco velho", "comercial", "obs"});
    AddRecord<Client>(clients, AClient(900001, "11.111.111/0001-11", "Criado aqui"),
                      {"", "", "novo cliente"});
    Add<Client>(clients, AClient(20, "", "Sem CNPJ antigo"));
    Add<Client>(clients, AClient(30, "30.000.000/0001-30", "Sai"));
    store::Table& partners = run->table(kSocios);
    Add<Partner>(partners, APartner(10, "Sócio velho 1"));
    Add<Partner>(partners, APartner(10, "Sócio velho 2"));
    Add<Partner>(partners, APartner(900001, "Sócio local"));
    Add<Partner>(partners, APartner(20, "Sócio de 20"));
    store::Table& orders = run->table(kVendas);
    for (int32_t id : {1, 2, 3}) Add<Order>(orders, AnOrder(id, 900001));
    Add<Order>(orders, AnOrder(4, 10));
    store::Table& receivables = run->table(kCtr);
    const std::pair<const char*, double> local_receivables[] = {
        {"00000001", 0}, {"00000002", 5}, {"00000003", 5}};
    for (auto [number, balance] : local_receivables)
        Add<Receivable>(receivables, [&](Receivable& r) {
            r.NUMER = number;
            r.DOCTO = "antigo";
            r.VALOR = balance;
            r.SALDO = balance;
        });
    // Local consultation orders with their items, as images.
    store::Table& consult_orders = run->table(kPedcon);
    store::Table& consult_items = run->table(kPedicon);
    auto local_order = [&](int32_t number, int32_t company, Date ordered, Date invoiced, int items) {
        std::vector<std::string> images = {AddRecord<ConsultOrder>(
            consult_orders, AConsultOrder(number, company, ordered, invoiced, "local"))};
        for (int32_t product = 1; product <= items; ++product)
            images.push_back(
                AddRecord<ConsultItem>(consult_items, AConsultItem(number, company, product, "local")));
        return images;
    };
    local_order(100, 1, days_ago(5), today, 3);    // invoiced: stays for the merge
    local_order(200, 1, days_ago(90), no_date, 1); // older than 60 days: stays for the merge
    local_order(500, 1, days_ago(60), no_date, 2); // not invoiced, 60 days: goes, not sent again
    const auto kept_old = local_order(300, 1, days_ago(61), no_date, 1); // not sent again, 61 days: stays
    // The same number in another company: the order stays, its item is one of number 100's and goes with
    // the merge below.
    const auto kept_other = local_order(100, 2, days_ago(5), today, 1);

    // The package, and what each table must hold after it.
    PackageBuilder package;
    const std::pair<const char*, int32_t> deletions[] = {{"produto", 2},  {"produto", 77}, {"formapag", 9},
                                                         {"municip", 8},  {"empresa", 4},  {"vendedor", 6},
                                                         {"cliente", 30}, {"cliente", 31}};
    for (auto [table, id] : deletions) package.Deletion(table, id); // 77 and 31 are not here: passed over
    const std::vector<std::string> want_products = {package.Add<Product>(kProcom, AProduct(1, 1, "Novo")),
                                                    package.Add<Product>(kProcom, AProduct(4, 1, "Outro")),
                                                    kept_product};
    std::vector<std::string> want_accessories;
    for (int32_t id : {5, 6}) {
        Accessory a;
        store::clear_record(Accessory::layout(), reinterpret_cast<uint8_t*>(&a));
        a.ID_ACESSORIO = id;
        a.ID_SUBGRUPO = 3;
        a.DESCRICAO = "Acess\xF3rio " + std::to_string(id);
        a.PRECO = 4.75;
        a.ATIVO = 1;
        a.ID_EMPRESA = 1;
        package.AccessoryLine(a);
        want_accessories.emplace_back(reinterpret_cast<const char*>(&a), sizeof a);
    }
    const std::vector<std::string> want_forms = {
        package.Add<PaymentForm>(kFpcom, APaymentForm(1, "À vista")),
        package.Add<PaymentForm>(kFpcom, APaymentForm(2, "30 dias"))};
    const std::vector<std::string> want_municipalities = {
        package.Add<Municipality>(kMuncom, AMunicipality(1, "Curitiba")),
        package.Add<Municipality>(kMuncom, AMunicipality(2, "Londrina"))};
    const std::vector<std::string> want_companies = {package.Add<Company>(kEmpcom, ACompany(1, "Matriz"))};
    std::vector<std::string> want_sellers = {package.Add<Seller>(kVencom, ASeller(1, "Ana")),
                                             package.Add<Seller>(kVencom, ASeller(3, "Bia"))};
    unsent_seller[offsetof(Seller, ATIVO)] = 0; // not sent: stays, inactive
    want_sellers.push_back(unsent_seller);
    const std::vector<std::string> want_clients = {
        package.Add<Client>(kClicom, AClient(10, "10.000.000/0001-10", "Novo"),
                            {"banco novo", "comercial novo", std::string(3000, 'o')}),
        // The client created here under 900001, known at the head office as 55 now.
        package.Add<Client>(kClicom, AClient(55, "11.111.111/0001-11", "Renumerado"), {"b", "c", "d"}),
        // No CNPJ/CPF: found by its id.
        package.Add<Client>(kClicom, AClient(20, "", "Sem CNPJ novo"))};
    const std::vector<std::string> want_partners = {package.Add<Partner>(kSoccom, APartner(10, "Sócio novo")),
                                                    package.Add<Partner>(kSoccom, APartner(55, "Sócio A")),
                                                    package.Add<Partner>(kSoccom, APartner(55, "Sócio B"))};
    package.ReceivableLine("00000003", "novo", 7.00, 0);
    package.ReceivableLine("00000004", "outro", 3.50, 1.00);
    // Number 100 had 4 local items (3 + 1 of company 2) and order 200 one: each ends with the 2 received
    // ones.
    std::vector<std::string> want_consult_orders = {kept_old[0], kept_other[0]};
    std::vector<std::string> want_consult_items = {kept_old[1]};
    for (int32_t number : {100, 200}) {
        want_consult_orders.push_back(package.Add<ConsultOrder>(
            kPedconCom, AConsultOrder(number, 1, days_ago(number == 100 ? 5 : 90), today, "matriz")));
        for (int32_t product : {number + 1, number + 2})
            want_consult_items.push_back(
                package.Add<ConsultItem>(kPediconCom, AConsultItem(number, 1, product, "matriz")));
    }
    const std::string name = "07_20261212_090000.adm";
    package.PutOn(vesto(), name);

    ReceiveAdminPackages(*run);

    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(ui.actions, std::vector<std::string>{"Recebendo e atualizando arquivos..."});
    const std::string address = server.address();
    EXPECT_EQ(ui.history, (std::vector<std::string>{
                              "Atualizando arquivo de configuração...",
                              "Recebendo lista de arquivos...",
                              "Recebendo arquivo " + name + " de " + address + "...",
                              "Descompactando o arquivo " + name + "...",
                              "Atualizando registro de exclusão...",
                              "Atualizando tabela de produtos...",
                              "Atualizando tabela de acessórios...",
                              "Atualizando tabela de formas de pagamento...",
                              "Atualizando tabela de municipios...",
                              "Atualizando tabela de Empresas...",
                              "Atualizando tabela de vendedor...",
                              "Atualizando tabela de clientes...",
                              "Atualizando tabela de Contas a Receber...",
                              "Atualizando tabela de Pedidos Consulta...",
                              "Excluindo arquivo " + name + " em " + address + "...",
                          }));

    // Every table holds what the package carried, field by field and memo by memo, with the deletions
    // applied.
    EXPECT_EQ(Images(products), Sorted(want_products));
    EXPECT_EQ(Images(run->table(kAcessorio)), Sorted(want_accessories));
    EXPECT_EQ(Images(run->table(kFormapag)), Sorted(want_forms));
    EXPECT_EQ(Images(run->table(kMunicip)), Sorted(want_municipalities));
    EXPECT_EQ(Images(run->table(kEmpresa)), Sorted(want_companies));
    EXPECT_EQ(Images(run->table(kVendedor)), Sorted(want_sellers));
    EXPECT_EQ(Images(clients), Sorted(want_clients));
    EXPECT_EQ(Images(partners), Sorted(want_partners));
    EXPECT_EQ(Images(consult_orders), Sorted(want_consult_orders));
    EXPECT_EQ(Images(consult_items), Sorted(want_consult_items));

    // The renumbered client's three orders all moved; the other client's order did not.
    std::vector<std::pair<int32_t, int32_t>> order_clients;
    for (const Order& o : All<Order>(orders)) order_clients.emplace_back(o.ID, o.CLIEN);
    std::sort(order_clients.begin(), order_clients.end());
    EXPECT_EQ(order_clients, (std::vector<std::pair<int32_t, int32_t>>{{1, 55}, {2, 55}, {3, 55}, {4, 10}}));

    // Receivables: the settled one stays, the open ones are replaced by the lines.
    std::vector<std::string> receivable_rows;
    for (const Receivable& r : All<Receivable>(receivables))
        receivable_rows.push_back(r.NUMER.str() + " " + r.DOCTO.str() + " " + r.SALDO.text() + " " +
                                  std::to_string(r.ID_EMPRESA));
    std::sort(receivable_rows.begin(), receivable_rows.end());
    EXPECT_EQ(receivable_rows, (std::vector<std::string>{"00000001 antigo 0.00 0", "00000003 novo 7.00 0",
                                                         "00000004 outro 2.50 0"}));

    // The configuration and the user name.
    std::vector<Representative> stored = All<Representative>(run->table(kRepresentante));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(std::memcmp(&stored[0], &run->CFGCOM, sizeof(Representative)), 0);
    Settings settings{};
    ASSERT_EQ(ReadSettings(settings), 0);
    EXPECT_EQ(settings.NOME_USUARIO.str(), run->CFGCOM.NOME.str());

    // The package is gone from the server and from tmp/; the picture stays for the applications.
    EXPECT_EQ(ServerFiles(), std::vector<std::string>{});
    EXPECT_EQ(LocalFiles("tmp"), std::vector<std::string>{"logo2.wmf"});
    EXPECT_EQ(ReadBytes("tmp/logo2.wmf"), "logotipo");
    EXPECT_EQ(LocalFiles("bkp"), std::vector<std::string>{});
}

// An order's consultation items are those of its number in every company: they are purged with it and
// merged with the received ones of that number, whatever company each item names. The merge overwrites
// local items in key order, also when an overwritten item moves to a later company in that order.
TEST_F(RepresentativeReceive, ConsultationItemsOfAnOrderNumberAreTakenInEveryCompany) {
    Start("");
    const Date today = MakeDate({2026, 12, 12});
    const Date recent = MakeDate(store::civil_date(DayNumber(now) - 3));
    store::Table& consult_orders = run->table(kPedcon);
    store::Table& consult_items = run->table(kPedicon);
    struct Local {
        int32_t number;
        Date invoiced;                                  // not invoiced and recent: purged
        std::vector<std::pair<int32_t, int32_t>> items; // company, product
    } const locals[] = {
        {10, Date{}, {{1, 1}, {2, 2}}}, // purged with its company-2 item, not sent again
        {20, today, {{1, 1}}},          // gets a company-2 item
        {30, today, {{1, 1}}},          // its one item is overwritten by a company-2 one, then one more
        {40, today, {{1, 1}, {2, 2}, {2, 3}}}, // ends with one item
    };
    for (const Local& local : locals) {
        AddRecord<ConsultOrder>(consult_orders,
                                AConsultOrder(local.number, 1, recent, local.invoiced, "local"));
        for (auto [company, product] : local.items)
            AddRecord<ConsultItem>(consult_items, AConsultItem(local.number, company, product, "local"));
    }
    PackageBuilder package;
    const std::pair<int32_t, std::vector<std::pair<int32_t, int32_t>>> received[] = {
        {20, {{1, 7}, {2, 8}}}, {30, {{2, 5}, {2, 6}}}, {40, {{1, 9}}}};
    std::vector<std::string> want_items;
    for (const auto& [number, items] : received) {
        package.Add<ConsultOrder>(kPedconCom, AConsultOrder(number, 1, recent, today, "matriz"));
        for (auto [company, product] : items)
            want_items.push_back(
                package.Add<ConsultItem>(kPediconCom, AConsultItem(number, company, product, "matriz")));
    }
    package.PutOn(vesto(), "07_20261212_090000.adm");

    Receive();

    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(Images(consult_items), Sorted(want_items));
    std::vector<int32_t> numbers;
    for (const ConsultOrder& order : All<ConsultOrder>(consult_orders)) numbers.push_back(order.NUMERO);
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int32_t>{20, 30, 40}));
}

TEST_F(RepresentativeReceive, AnInstallationPointTakesOnlyItsOwnPackages) {
    Start("B");
    Add<Representative>(run->table(kRepresentante), [](Representative& r) {
        r.ID = 7;
        r.NOME = "Antigo";
    });
    PutProductPackage(vesto(), "07A_20261212_090000.adm", 1, "A");
    PutProductPackage(vesto(), "07B_20261212_090000.adm", 2, "B");
    PutProductPackage(vesto(), "07_20261212_090000.adm", 3, "sem ponto");
    PutProductPackage(vesto(), "08_20261212_090000.adm", 4, "outro representante");
    WriteBytes(vesto() / "07_config.adm", "configuração");

    Receive();
    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Unpacked(), std::vector<std::string>{"07B_20261212_090000.adm"});
    EXPECT_EQ(ProductNames(), std::vector<std::string>{"2/1 B"});
    EXPECT_EQ(ServerFiles(), (std::vector<std::string>{"07A_20261212_090000.adm", "07_20261212_090000.adm",
                                                       "07_config.adm", "08_20261212_090000.adm"}));
    // The one record of represen.tps was replaced.
    std::vector<Representative> stored = All<Representative>(run->table(kRepresentante));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(std::memcmp(&stored[0], &run->CFGCOM, sizeof(Representative)), 0);

    // Nothing more for point B: the configuration and the user name are stored all the same.
    run->CFGCOM.NOME = "Novo nome";
    Receive();
    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(ui.history, (std::vector<std::string>{"Atualizando arquivo de configuração...",
                                                    "Recebendo lista de arquivos...",
                                                    "Não há arquivo para ser recebido."}));
    EXPECT_EQ(All<Representative>(run->table(kRepresentante)).at(0).NOME.str(), "Novo nome");
    Settings settings{};
    ASSERT_EQ(ReadSettings(settings), 0);
    EXPECT_EQ(settings.NOME_USUARIO.str(), "Novo nome");
}

TEST_F(RepresentativeReceive, ASingleInstallationTakesAllItsPackagesInNameOrder) {
    Start("");
    // Each package renames product 1: the last one handled has the last word.
    PutProductPackage(vesto(), "07_20261212_090000.adm", 1, "sem ponto");
    PutProductPackage(vesto(), "07B_20261212_090000.adm", 1, "B");
    PutProductPackage(vesto(), "07A_20261212_090000.adm", 1, "A");
    PutProductPackage(vesto(), "08_20261212_090000.adm", 4, "outro representante");
    WriteBytes(vesto() / "07_config.adm", "configuração");

    Receive();
    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(Unpacked(), (std::vector<std::string>{"07A_20261212_090000.adm", "07B_20261212_090000.adm",
                                                    "07_20261212_090000.adm"}));
    EXPECT_EQ(ProductNames(), std::vector<std::string>{"1/1 sem ponto"});
    EXPECT_EQ(ServerFiles(), (std::vector<std::string>{"07_config.adm", "08_20261212_090000.adm"}));
    EXPECT_EQ(LocalFiles("tmp"), std::vector<std::string>{"logo2.wmf"});
}

// A package that lacks an item, and one that is no package at all, load nothing: each is kept aside in
// bkp/ before it goes from the server, and the next package still loads, without FALHA.
TEST_F(RepresentativeReceive, PackagesThatCannotBeUnpackedAreKeptAndTheNextOneLoads) {
    Start("");
    {
        PackageBuilder package;
        package.Product(50, 1, "do pacote incompleto");
        package.Omit("municip.sap");
        package.PutOn(vesto(), "07_20261212_080000.adm");
    }
    WriteBytes(vesto() / "07_20261212_081000.adm", "isto não é um pacote");
    PutProductPackage(vesto(), "07_20261212_090000.adm", 1, "bom");

    Receive();
    EXPECT_EQ(run->FALHA, 0);
    // The file that is no package is found out before anything is taken out of it.
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{"Erro: Erro (6) na descompactação do arquivo: municip.sap",
                                        Notice("07_20261212_080000.adm", kNotExtracted),
                                        "Erro: Erro (2) ao testar o arquivo: tmp/07_20261212_081000.adm",
                                        Notice("07_20261212_081000.adm", kDamaged)}));
    EXPECT_EQ(Unpacked(), (std::vector<std::string>{"07_20261212_080000.adm", "07_20261212_090000.adm"}));
    EXPECT_EQ(ProductNames(), std::vector<std::string>{"1/1 bom"});
    EXPECT_EQ(ServerFiles(), std::vector<std::string>{});
    EXPECT_EQ(LocalFiles("bkp"),
              (std::vector<std::string>{"07_20261212_080000.adm", "07_20261212_081000.adm"}));
    EXPECT_EQ(ReadBytes("bkp/07_20261212_081000.adm"), "isto não é um pacote");
    EXPECT_EQ(LocalFiles("tmp"), std::vector<std::string>{"logo2.wmf"});

    Receive();
    EXPECT_EQ(run->FALHA, 0);
    EXPECT_TRUE(History("Não há arquivo para ser recebido."));
}

// When the copy in bkp/ cannot be made, the package stays on the server for a later run.
TEST_F(RepresentativeReceive, ARejectedPackageThatCannotBeKeptStaysOnTheServer) {
    Start("");
    WriteBytes(vesto() / "07_20261212_080000.adm", "danificado");
    PutProductPackage(vesto(), "07_20261212_090000.adm", 1, "bom");
    std::filesystem::remove("bkp");
    WriteBytes("bkp", "um arquivo no lugar da pasta");

    Receive();
    EXPECT_EQ(run->FALHA, 1);
    EXPECT_EQ(Boxes().back(), "Erro: Erro ao copiar o arquivo (07_20261212_080000.adm) para bkp/");
    EXPECT_EQ(ServerFiles(), std::vector<std::string>{"07_20261212_080000.adm"});
    EXPECT_EQ(ProductNames(), std::vector<std::string>{"1/1 bom"}); // the next package followed
    EXPECT_EQ(LocalFiles("tmp"), std::vector<std::string>{"logo2.wmf"});

    std::filesystem::remove("bkp");
    std::filesystem::create_directory("bkp");
    Receive();
    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Boxes().back(), Notice("07_20261212_080000.adm", kDamaged));
    EXPECT_EQ(ServerFiles(), std::vector<std::string>{});
    EXPECT_EQ(LocalFiles("bkp"), std::vector<std::string>{"07_20261212_080000.adm"});
}

// A text file that another program holds is not loaded; the rest of the package is.
TEST_F(RepresentativeReceive, TextFilesThatCannotBeOpenedAreSkipped) {
    Start("");
    Add<Accessory>(run->table(kAcessorio), [](Accessory& a) {
        a.ID_ACESSORIO = 5;
        a.DESCRICAO = "Velho";
    });
    Add<Receivable>(run->table(kCtr), [](Receivable& r) {
        r.NUMER = "00000002";
        r.SALDO = 5.0;
    });
    PackageBuilder package;
    package.Product(1, 1, "carregado");
    Accessory accessory;
    store::clear_record(Accessory::layout(), reinterpret_cast<uint8_t*>(&accessory));
    accessory.ID_ACESSORIO = 5;
    accessory.DESCRICAO = "Novo";
    package.AccessoryLine(accessory);
    package.ReceivableLine("00000009", "novo", 1.0, 0);
    package.PutOn(vesto(), "07_20261212_090000.adm");

    std::unique_ptr<store::TextFile> holder;
    ui.on_history = [&](const std::string& line) {
        if (line == "Atualizando tabela de acessórios..." ||
            line == "Atualizando tabela de Contas a Receber...") {
            holder = std::make_unique<store::TextFile>(
                line.find("acess") != std::string::npos ? "tmp/acessori.sap" : "tmp/ctr.sap");
            ASSERT_EQ(holder->open(store::AccessMode::ReadWriteDenyWrite), 0);
        }
    };
    Receive();
    ui.on_history = nullptr;
    holder.reset();

    EXPECT_EQ(run->FALHA, 1);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Erro: Erro (32) ao abrir o arquivo \"tmp/acessori.sap\"",
                                                 "Erro: Erro (32) ao abrir o arquivo \"tmp/ctr.sap\""}));
    EXPECT_EQ(All<Accessory>(run->table(kAcessorio)).at(0).DESCRICAO.str(), "Velho");
    // The receivables were not purged either.
    auto receivables = All<Receivable>(run->table(kCtr));
    ASSERT_EQ(receivables.size(), 1u);
    EXPECT_EQ(receivables[0].NUMER.str(), "00000002");
    EXPECT_EQ(ProductNames(), std::vector<std::string>{"1/1 carregado"});
    EXPECT_TRUE(History("Atualizando tabela de Pedidos Consulta..."));
    EXPECT_EQ(ServerFiles(), std::vector<std::string>{});
    EXPECT_EQ(LocalFiles("tmp"), std::vector<std::string>{"logo2.wmf"});
    EXPECT_EQ(LocalFiles("bkp"), std::vector<std::string>{});

    // The head office's next package carries them again.
    PackageBuilder again;
    again.AccessoryLine(accessory);
    again.PutOn(vesto(), "07_20261212_100000.adm");
    Receive();
    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(All<Accessory>(run->table(kAcessorio)).at(0).DESCRICAO.str(), "Novo");
    EXPECT_EQ(All<Receivable>(run->table(kCtr)).size(), 0u);
}

// Records that cannot be written show their boxes; the rest of the package loads and the run goes on.
TEST_F(RepresentativeReceive, RecordsThatCannotBeWrittenShowTheirBoxes) {
    Start("");
    // A local client carries the CNPJ that the head office now gives to client 20, which exists here with
    // another CNPJ: the update of client 10 to id 20 clashes, and its orders must not move.
    store::Table& clients = run->table(kClientes);
    Add<Client>(clients, AClient(10, "10.000.000/0001-10", "Dez"));
    Add<Client>(clients, AClient(20, "20.000.000/0001-20", "Vinte"));
    Add<Order>(run->table(kVendas), AnOrder(1, 10));
    Add<Order>(run->table(kVendas), AnOrder(2, 10));
    PackageBuilder package;
    package.Product(1, 1, "bloqueado");
    package.Add<Client>(kClicom, AClient(20, "10.000.000/0001-10", "Dez agora 20"));
    package.Add<Client>(kClicom, AClient(40, "40.000.000/0001-40", "Quarenta"));
    package.Add<Seller>(kVencom, ASeller(1, "Ana"));
    package.PutOn(vesto(), "07_20261212_090000.adm");

    // Another program writes to the products meanwhile.
    WriteLock lock("dados/produto.tps");
    Receive();
    lock.release();

    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Erro3: Erro (32) ao gravar produtos.",
                                                 "Erro: Erro (40) ao gravar clientes."}));
    std::vector<std::string> names;
    for (const Client& c : All<Client>(clients)) names.push_back(std::to_string(c.ID) + " " + c.NOME.str());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"10 Dez", "20 Vinte", "40 Quarenta"}));
    for (const Order& o : All<Order>(run->table(kVendas))) EXPECT_EQ(o.CLIEN, 10);
    EXPECT_EQ(All<Seller>(run->table(kVendedor)).size(), 1u);
    EXPECT_EQ(ProductNames(), std::vector<std::string>{});
    EXPECT_EQ(ServerFiles(), std::vector<std::string>{}); // gone whatever the load did

    PutProductPackage(vesto(), "07_20261212_100000.adm", 1, "livre");
    Receive();
    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(ProductNames(), std::vector<std::string>{"1/1 livre"});
}

// The configuration and the user name are stored before any package: when either cannot be, the flow ends
// with the package still on the server.
TEST_F(RepresentativeReceive, ConfigurationThatCannotBeStoredEndsTheFlow) {
    struct Case {
        const char* table;
        const char* box;
    } cases[] = {{"dados/represen.tps", "Erro: Erro (32) ao gravar configuração."},
                 {"dados/vestocfg.tps", "Erro: Erro (32) ao gravar vestocfg."}};
    Start("");
    PutProductPackage(vesto(), "07_20261212_090000.adm", 1, "esperando");
    for (const Case& c : cases) {
        WriteLock lock(c.table);
        Receive();
        lock.release();
        EXPECT_EQ(run->FALHA, 1) << c.table;
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
        EXPECT_FALSE(History("Recebendo lista de arquivos...")) << c.table;
        EXPECT_EQ(ServerFiles(), std::vector<std::string>{"07_20261212_090000.adm"});
    }
    Receive();
    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(ProductNames(), std::vector<std::string>{"1/1 esperando"});
}

// An entry that the server does not hand over as a file (a folder named like a package) is reported once,
// in its box and the log, and left where it is; the next package loads and the run goes on. A package whose
// name is too long for "tmp/NAME.part" loads under a name of the program's own.
TEST_F(RepresentativeReceive, AnEntryThatIsNoFileIsLeftAndTheNextPackagesLoad) {
    Start("");
    std::filesystem::create_directory(vesto() / "07_20261212_080000.adm"); // listed, but no file to get
    PutProductPackage(vesto(), "07_20261212_090000.adm", 1, "depois");
    const std::string long_name = "07_20261212_100000" + std::string(232, 'x') + ".adm"; // 254 bytes
    PutProductPackage(vesto(), "a.adm", 2, "de nome longo");
    std::filesystem::rename(vesto() / "a.adm", vesto() / long_name);

    Receive();
    EXPECT_EQ(run->FALHA, 0);
    const std::string left =
        "Erro ao receber arquivo (07_20261212_080000.adm) do servidor|O servidor não entrega "
        "07_20261212_080000.adm como arquivo (uma pasta, ou um arquivo que não existe mais). "
        "Ele foi deixado no servidor.";
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Erro: " + left});
    EXPECT_NE(cp1252_to_utf8(ReadBytes(kLogFileName)).find(left), std::string::npos);
    EXPECT_EQ(run->set_aside, std::vector<std::string>{"07_20261212_080000.adm: deixado no servidor"});
    EXPECT_EQ(ServerFiles(), std::vector<std::string>{"07_20261212_080000.adm"});
    EXPECT_EQ(LocalFiles("tmp"), std::vector<std::string>{"logo2.wmf"});
    EXPECT_EQ(ProductNames(), (std::vector<std::string>{"1/1 depois", "2/1 de nome longo"}));
}

// A received table is data and nothing else, at a representative as at the head office: a trigger, a
// virtual table or a value its field cannot hold refuses the package, which is kept aside before anything
// of it is loaded; the next package loads, without FALHA.
TEST_F(RepresentativeReceive, ReceivedTablesThatAreNotPlainDataAreRefusedAndKeptAside) {
    Start("");
    struct Case {
        const char* item;
        const char* sql;
    } const cases[] = {
        {"produto.sap", "CREATE TRIGGER T AFTER UPDATE ON PROCOM BEGIN DELETE FROM PROCOM; END"},
        {"clientes.sap", "CREATE VIRTUAL TABLE F USING fts5(x)"},
        {"socios.sap", "CREATE VIEW V AS SELECT * FROM SOCCOM"},
        {"produto.sap", "UPDATE PROCOM SET SIT_ATUAL = 300"},
    };
    std::vector<std::string> boxes, kept;
    int id = 50;
    for (const Case& c : cases) {
        const std::string name = "07_20261212_08" + std::to_string(id) + "00.adm";
        PackageBuilder package;
        package.Product(id++, 1, "recusado");
        package.Sql(c.item, c.sql);
        package.PutOn(vesto(), name);
        boxes.push_back(Notice(name, kTableRefused));
        kept.push_back(name);
    }
    PutProductPackage(vesto(), "07_20261212_090000.adm", 1, "bom");

    Receive();
    EXPECT_EQ(run->FALHA, 0);
    std::vector<std::string> notices;
    for (const std::string& box : Boxes())
        if (box.starts_with("Aviso: ")) notices.push_back(box);
        else EXPECT_NE(box.find(") ao abrir o arquivo: tmp/"), std::string::npos) << box;
    EXPECT_EQ(notices, boxes);
    EXPECT_EQ(ProductNames(), std::vector<std::string>{"1/1 bom"});
    EXPECT_EQ(LocalFiles("bkp"), kept);
    EXPECT_EQ(ServerFiles(), std::vector<std::string>{});
}

// A package that the server refuses to delete was loaded; the flow ends there, and the package is loaded
// again, to the same result, by the next run.
TEST_F(RepresentativeReceive, AServerDeleteThatFailsEndsTheFlow) {
    Start("");
    const std::string first = "07_20261212_080000.adm";
    PutProductPackage(vesto(), first, 1, "primeiro");
    PutProductPackage(vesto(), "07_20261212_090000.adm", 2, "segundo");
    const std::filesystem::path aside = server.home() / first;
    ui.on_history = [&](const std::string& line) {
        if (line.rfind("Excluindo arquivo " + first, 0) != 0) return;
        // The server holds a folder of that name now, which it does not delete as a file.
        std::filesystem::rename(vesto() / first, aside);
        std::filesystem::create_directory(vesto() / first);
        WriteBytes(vesto() / first / "x", "x");
    };
    Receive();
    ui.on_history = nullptr;

    EXPECT_EQ(run->FALHA, 1);
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"Erro: Erro ao excluir o arquivo (" + first + ") do servidor"});
    EXPECT_NE(ReadBytes(kLogFileName).find("Erro ao excluir o arquivo (" + first + ") do servidor"),
              std::string::npos);
    EXPECT_EQ(ProductNames(), std::vector<std::string>{"1/1 primeiro"});
    EXPECT_EQ(ServerFiles(), (std::vector<std::string>{first, "07_20261212_090000.adm"}));
    EXPECT_EQ(LocalFiles("tmp"), std::vector<std::string>{"logo2.wmf"});

    std::filesystem::remove_all(vesto() / first);
    std::filesystem::rename(aside, vesto() / first);
    Receive();
    EXPECT_EQ(run->FALHA, 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(ProductNames(), (std::vector<std::string>{"1/1 primeiro", "2/1 segundo"}));
    EXPECT_EQ(ServerFiles(), std::vector<std::string>{});
}

// Input from outside that breaks the formats: an exchange table that is no table rejects its package like
// one that cannot be unpacked; text lines that are short, long or hold letters in numeric columns and an
// unknown table in the deletion registry load what they can. Nothing crashes, nothing ends the program and
// nothing is written outside the installation.
TEST_F(RepresentativeReceive, BadInputFromOutsideIsReportedWithoutHarm) {
    Start("");
    Add<Seller>(run->table(kVendedor), ASeller(1, "Ana"));
    {
        PackageBuilder package;
        package.Product(60, 1, "do pacote com tabela ruim");
        package.Deletion("vendedor", 1);
        package.Replace("vendedor.sap", "isto não é uma tabela");
        package.PutOn(vesto(), "07_20261212_080000.adm");
    }
    {
        PackageBuilder package;
        package.Deletion("pedidos", 5);
        package.Text("acessori.sap", "000042\r\n"                      // only its id
                                     "00x043000007Com letra no id\r\n" // a letter in a numeric column
                                         + std::string(400, '9') +
                                         "\r\n"); // digits to the end, longer than any field
        package.Text("ctr.sap", "00000009\r\n"    // only its number
                                "00000010DOC       12a456ddmmaaaa\r\n"); // letters in a number and a date
        package.PutOn(vesto(), "07_20261212_090000.adm");
    }
    const std::filesystem::path outside = std::filesystem::current_path().parent_path();
    std::set<std::string> outside_before;
    for (const auto& entry : std::filesystem::directory_iterator(outside))
        outside_before.insert(entry.path().filename());

    Receive();
    EXPECT_FALSE(ui.ended);
    EXPECT_EQ(run->FALHA, 0);
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 3u) << ::testing::PrintToString(boxes);
    EXPECT_EQ(boxes[0].rfind("Erro: Erro (", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find(") ao abrir o arquivo: tmp/vendedor.sap"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1], Notice("07_20261212_080000.adm", kTableRefused));
    EXPECT_EQ(boxes[2], "Erro: Tabela desconhecida: pedidos   ");

    // Nothing of the rejected package: the product is not there, the seller not deleted.
    EXPECT_EQ(ProductNames(), std::vector<std::string>{});
    EXPECT_EQ(All<Seller>(run->table(kVendedor)).size(), 1u);
    EXPECT_EQ(LocalFiles("bkp"), std::vector<std::string>{"07_20261212_080000.adm"});

    std::vector<std::string> accessories;
    for (const Accessory& a : All<Accessory>(run->table(kAcessorio)))
        accessories.push_back(std::to_string(a.ID_ACESSORIO) + " " + std::to_string(a.ID_SUBGRUPO) + " [" +
                              a.DESCRICAO.str() + "] " + a.PRECO.text() + " " + std::to_string(a.ID_EMPRESA));
    std::sort(accessories.begin(), accessories.end());
    EXPECT_EQ(accessories, (std::vector<std::string>{"42 0 [] 0.00 0", "43 7 [Com letra no id] 0.00 0",
                                                     "999999 999999 [" + std::string(40, '9') +
                                                         "] 99999999999.99 2147483647"}));
    std::vector<std::string> receivables;
    for (const Receivable& r : All<Receivable>(run->table(kCtr)))
        receivables.push_back(r.NUMER.str() + " " + std::to_string(r.DEVED) + " " +
                              (r.EMISS.empty() ? "-" : "data") + " " + r.SALDO.text());
    std::sort(receivables.begin(), receivables.end());
    EXPECT_EQ(receivables, (std::vector<std::string>{"00000009 0 - 0.00", "00000010 12456 - 0.00"}));

    EXPECT_EQ(ServerFiles(), std::vector<std::string>{});
    EXPECT_EQ(LocalFiles("tmp"), std::vector<std::string>{"logo2.wmf"});
    // Only the installation's own folders and log; beside the installation nothing new.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
        std::string path = entry.path().lexically_normal().string();
        std::string top = path.substr(0, path.find('/'));
        EXPECT_TRUE(top == "dados" || top == "tmp" || top == "bkp" || top == kLogFileName) << path;
    }
    std::set<std::string> outside_after;
    for (const auto& entry : std::filesystem::directory_iterator(outside))
        outside_after.insert(entry.path().filename());
    // Other tests come and go beside this one: none of theirs carries the name of an item or a package.
    std::set<std::string> ours(std::begin(kItems), std::end(kItems));
    ours.insert({"07_20261212_080000.adm", "07_20261212_090000.adm", "dados", "tmp", "bkp", kLogFileName});
    for (const std::string& name : outside_after)
        EXPECT_FALSE(!outside_before.count(name) && ours.count(name)) << name;
}

} // namespace
} // namespace orvan::testing
