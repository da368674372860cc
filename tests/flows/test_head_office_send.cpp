// The head-office send against a real FTP server and a real PostgreSQL database: what reaches the server,
// bkp/ and tmp/, what the packages hold, how the records' SIT_ATUAL moves, the date rules of receivables
// and consultation orders, and every failure with its box and what it leaves behind.
#include "common/log.h"
#include "common/text.h"
#include "cp1252.h"
#include "flow_fixture.h"
#include "flows/flows.h"
#include "flows/head_office_send.h"
#include "flows/steps.h"
#include "scratch_database.h"
#include "services/archive_calls.h"
#include "text_lines.h"
#include "vornel.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace orvan::testing {
namespace {

using namespace tables;

// The items every package holds, in the order they are packed, the receipts last.
const std::vector<std::string> kPackageItems = {"produto.sap",  "acessori.sap", "formapag.sap", "rex.sap",
                                                "vendedor.sap", "clientes.sap", "socios.sap",   "ctr.sap",
                                                "pedcon.sap",   "pedicon.sap",  "municip.sap",  "empresa.sap",
                                                "logo2.wmf",    "recibos.txt"};

// The package names of the fixed clock's second.
const std::string kPackage7 = "07_20261212_103000.adm";
// Both package names carry the fixed clock's second, 2026-12-12 10:30:00, after the representative
// id padded to two digits. Tests that run the send again move `now.second` so that the next run's
// names end in 103001 and onward.
const std::string kPackage8 = "08_20261212_103000.adm";

// The item names of a package, read with the reader library.
std::vector<std::string> PackageItems(const std::string& archive) {
    // The archive path is copied into a fixed 127-byte buffer because the reader takes a char
    // array. snprintf cuts a longer name short instead of writing past the end.
    std::vector<std::string> names;
    VNL_ITEM_RECORD record{};
    char path[127] = {};
    std::snprintf(path, sizeof path, "%s", archive.c_str());
    for (;;) {
        char name[100] = {}, directory[100] = {};
        // The loop stops at the first nonzero result. Names are kept in the order the reader
        // returns them, and that order is compared with kPackageItems.
        int result = VNL_GETNEXTITEM(name, directory, path, &record);
        if (result != 0) break;
        names.emplace_back(record.ITEM_FILE_NAME);
    }
    // Reset once the listing is done, after the last item has been read.
    VNL_RESETDLL();
    return names;
}

// The lines of a text file without their CR LF.
std::vector<std::string> Lines(const std::string& path) {
    // A trailing CR LF adds no empty last line, because `at` jumps past the end and the loop
    // stops. For example, "a\r\nb\r\n" gives "a" (at 0, end 1) and "b" (at 3, end 4), then at
    // reaches 6, which is the size. An empty file gives no lines, and a lone LF stays inside its
    // line.
    std::vector<std::string> lines;
    std::string bytes = ReadBytes(path);
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The date `days` days before the fixed clock's day.
store::CivilDate DaysAgo(int days) { return store::civil_date(DayNumber(FixedNow()) - days); }
// Gives the date as a quoted SQL literal such as '2026-11-30', ready to be spliced into VALUES.
// This is how DbRow.dt_baixa and AddDbReceipt take their dates.
std::string SqlDaysAgo(int days) {
    store::CivilDate d = DaysAgo(days);
    char text[16];
    // Twelve characters plus the terminating NUL fit in the 16-byte buffer.
    std::snprintf(text, sizeof text, "'%04d-%02d-%02d'", d.year, d.month, d.day);
    return text;
}

// Fixture for a head office whose data folder holds the carriers and coded descriptions. It has a
// scratch PostgreSQL database reached through the program's own connection, company 1 whose
// managerial company is 5, and a clean run that is set to send.
class HeadOfficeSend : public FlowTest {
  protected:
    using FlowTest::FlowTest;

    void SetUp() override {
        // The steps run in a fixed order. The data folder goes into the settings before Connect
        // reads them, the head-office tables exist before the run opens them, and run->database
        // points at program_database before OpenDatabase fills it.
        Configure(true);
        data_folder = (folder.path() / "matriz").string();
        std::filesystem::create_directory(data_folder);
        SetDataFolder(data_folder);
        MakeHeadOfficeTables();
        // Packing needs tmp/logo2.wmf. Without it the run fails, as AMissingLogoStopsThePacking
        // shows.
        WriteBytes("tmp/logo2.wmf", "logo");
        Connect();
        run->database = &program_database;
        OpenDatabase(ui, program_database, database.settings());
        // Any box here means the database open failed. Every later test would be meaningless, so
        // the test stops.
        ASSERT_TRUE(ui.boxes.empty()) << Boxes()[0];
        // With SO_RECEBER at 1 the send does nothing, as OnlyReceivingSendsNothing shows. Here it
        // is cleared so the send goes out.
        options.SO_RECEBER = 0;
        options.company = 1;
        Add<Company>(run->table(kEmpresa), [](Company& c) {
            c.ID_EMPRESA = 1;
            c.NOME = "Matriz";
            // Receivables are selected by this managerial id. DbRow defaults to company 5, and the
            // OUTRAEMP receivable of company 6 is left out.
            c.ID_EMP_GERENCIAL = 5;
        });
    }

    // PASTA_DADOS of the settings record, before Connect reads it.
    static void SetDataFolder(const std::string& path) {
        // set_physical followed by next reads the first settings record in physical order. That is
        // the record whose PASTA_DADOS is replaced. ASSERTs in this void helper return from it on
        // failure.
        store::Table settings(kVestocfg);
        ASSERT_EQ(settings.open(), 0);
        settings.set_physical();
        ASSERT_EQ(settings.next(), 0);
        settings.rec<Settings>().PASTA_DADOS = path;
        ASSERT_EQ(settings.update(), 0);
        settings.close();
    }

    // The head office's carriers and coded descriptions in the data folder.
    void MakeHeadOfficeTables() {
        // These tables are created at the data folder path, not the default one. Removing
        // portador.tps makes the run fail with an open error.
        store::Table carriers(kPortador);
        carriers.set_name(data_folder + "/portador.tps");
        ASSERT_EQ(carriers.create(), 0);
        ASSERT_EQ(carriers.open(), 0);
        Add<BankCarrier>(carriers, [](BankCarrier& c) {
            c.ID = 3;
            // Carrier 3 is the `porta` of every AddDbReceivable row. Its name fills the 20 carrier
            // columns of a receivables line.
            c.NOME = "Banco Alfa";
        });
        store::Table descriptions(kAuxiliar);
        descriptions.set_name(data_folder + "/auxiliar.tps");
        ASSERT_EQ(descriptions.create(), 0);
        ASSERT_EQ(descriptions.open(), 0);
        Add<CodedDescription>(descriptions, [](CodedDescription& d) {
            d.TIPO = "CAR";
            // Code 2 is the cod_carteira of AddDbReceivable, so "Cobrança simples" fills the
            // portfolio columns. Stored text is CP1252, which is why the expected line holds \xe7.
            d.CODIGO = 2;
            d.DESCRICAO = utf8_to_cp1252("Cobrança simples");
        });
        Add<CodedDescription>(descriptions, [](CodedDescription& d) {
            // A "BCO" entry with code 4 shows that only TIPO "CAR" counts for the portfolio. A
            // receivable with cod_carteira 4 gets blank portfolio columns.
            d.TIPO = "BCO";
            d.CODIGO = 4;
            d.DESCRICAO = utf8_to_cp1252("Não é carteira");
        });
    }

    // ---- Records of the head office ----

    void AddRepresentative(int id, const std::string& points = "", const std::string& type = "",
                           int enabled = 1) {
        // ID is stored as a Byte. `points` is the installation point letter, `type` "S" is what
        // the supervisor test uses, and `enabled` goes to LIB_COMUNICA. A representative with 0
        // there takes no part in the send.
        Add<Representative>(run->table(kRepresentante), [&](Representative& r) {
            r.ID = static_cast<Byte>(id);
            r.NOME = "Representante " + std::to_string(id);
            r.SENHA = "senha" + std::to_string(id);
            r.LIB_COMUNICA = static_cast<Byte>(enabled);
            r.ULT_PONTO_INSTALACAO = points;
            r.TIPO = type;
        });
    }
    // The tests read SIT_ATUAL this way: 1 is changed at the head office, 2 is written into a
    // package but not confirmed, and 0 is confirmed. The default of 1 makes the seller due to go
    // out.
    void AddSeller(int id, int representative, int status = 1) {
        Add<Seller>(run->table(kVendedor), [&](Seller& s) {
            s.ID = id;
            s.NOME = "Vendedor " + std::to_string(id);
            s.ID_REPRESENTANTE = static_cast<Byte>(representative);
            s.SIT_ATUAL = static_cast<Byte>(status);
        });
    }
    void AddClient(int id, int seller, int status) {
        // Written field by field instead of with Add<> so the observation memo can be set before
        // add(). clear() resets the record buffer first, so nothing from the previous client
        // remains.
        store::Table& clients = run->table(kClientes);
        clients.clear();
        Client& c = clients.rec<Client>();
        c.ID = id;
        c.VENDE = seller;
        c.CGCPF = "CGC " + std::to_string(id);
        c.RAZAO = "Cliente " + std::to_string(id);
        c.SIT_ATUAL = static_cast<Byte>(status);
        clients.memo(CLIENT_MEMO_OBS) = utf8_to_cp1252("observação do cliente " + std::to_string(id));
        ASSERT_EQ(clients.add(), 0) << clients.error_text();
    }
    void AddPartner(int client, const std::string& name) {
        Add<Partner>(run->table(kSocios), [&](Partner& p) {
            p.ID_CLIENTE = client;
            p.NOME = utf8_to_cp1252(name);
        });
    }
    void AddProduct(int id, int status) {
        Add<Product>(run->table(kProduto), [&](Product& p) {
            p.ID_EMPRESA = 1;
            p.ID = id;
            p.NOME = "Produto " + std::to_string(id);
            p.SIT_ATUAL = static_cast<Byte>(status);
        });
    }
    void AddPaymentForm(int id, int status) {
        Add<PaymentForm>(run->table(kFormapag), [&](PaymentForm& f) {
            f.ID = id;
            f.DESCR = "Forma " + std::to_string(id);
            f.SIT_ATUAL = static_cast<Byte>(status);
        });
    }
    // After confirmation, deletions with status 1 are removed from the table. Those with status 0
    // stay, as the first test shows with 55 removed and 56 left.
    void AddDeletion(const std::string& table, int id, int status) {
        Add<Deletion>(run->table(kRex), [&](Deletion& d) {
            d.TABELA = table;
            d.ID_REGISTRO = id;
            d.SIT_ATUAL = static_cast<Byte>(status);
        });
    }

    // A small head office: representative 7 with seller 11, clients 100 (changed, with a partner), 101
    // (unchanged) and 900001 (created by the representative); products, payment forms, a deletion, a
    // municipality, a company and an accessory, some changed and some not.
    void AddHeadOffice() {
        // With no options the package should hold seller 11, client 100 and its two partners,
        // product 1, payment form 1 and deletion 55. It leaves out client 101 (status 0), client
        // 900001 (above 900000), product 2 and payment form 2.
        AddRepresentative(7);
        AddSeller(11, 7);
        AddClient(100, 11, 1);
        AddPartner(100, "Sócio A");
        AddPartner(100, "Sócio B");
        AddClient(101, 11, 0);
        AddClient(900001, 11, 1);
        AddProduct(1, 1);
        AddProduct(2, 0);
        AddPaymentForm(1, 1);
        AddPaymentForm(2, 0);
        AddDeletion("cliente", 55, 1);
        AddDeletion("produto", 56, 0);
        Add<Municipality>(run->table(kMunicip), [](Municipality& m) {
            m.ID = 4;
            m.COD_RAIS = 40;
            m.CODIGO = 400;
            m.NOME = "Londrina";
        });
        Add<Accessory>(run->table(kAcessorio), [](Accessory& a) {
            a.ID_EMPRESA = 1;
            a.ID_ACESSORIO = 9;
            a.DESCRICAO = utf8_to_cp1252("Alça");
            a.PRECO = 12.34;
            a.ATIVO = 1;
        });
    }

    // ---- The head office's database ----

    struct DbRow {
        std::string numero;
        std::string saldo = "100.00";
        std::string dt_baixa = "NULL";
        int seller = 11;
        int company = 5;
    };
    // Adds a receivable; its id_ctr.
    std::string AddDbReceivable(const DbRow& row) {
        // The fixed amounts are all different, so each shows where it lands in a 178-byte line, in
        // cents. valor 1234.56 becomes 000000123456, juros 1.5 becomes 150, despcart 3.25 becomes
        // 325 and recbt 34.56 becomes 3456. desco 0.5 becomes 50, judia 0.07 becomes 7,
        // base_comissao 1000 becomes 100000, and taxa 2.5 becomes 000250. RETURNING gives the new
        // id_ctr as text for AddDbReceipt.
        return database.admin().value("INSERT INTO tandro.ctr (id_empresa, numero, docto, porta, deved, "
                                      "emiss, vecto, valor, recbt, saldo, "
                                      "desco, juros, cod_vendedor, base_comissao, taxa_comissao, judia, "
                                      "despcart, cod_carteira, dt_baixa) "
                                      "VALUES (" +
                                      std::to_string(row.company) + ", '" + row.numero + "', 'DOC-" +
                                      row.numero + "', 3, 123, '2026-11-01', '2026-12-01', 1234.56, 34.56, " +
                                      row.saldo + ", 0.5, 1.5, " + std::to_string(row.seller) +
                                      ", 1000, 2.5, 0.07, 3.25, 2, " + row.dt_baixa + ") RETURNING id_ctr");
    }
    // data and bom are SQL literals from SqlDaysAgo. The receivables tests expect the receipt with
    // the latest bom to be used.
    void AddDbReceipt(const std::string& id_ctr, const std::string& data, const std::string& bom) {
        database.admin().exec("INSERT INTO tandro.recbtos (id_ctr, data, bom, valor) VALUES (" + id_ctr +
                              ", " + data + ", " + bom + ", 10)");
    }

    // ---- Looking at the results ----

    // Makes representative `id` the current record, as the send does before writing its tables.
    void SelectRepresentative(int id) {
        // The receivables and consultation writers called on their own read the current
        // representative record. Without this they would work for no representative, or for
        // whichever one was loaded last.
        store::Table& reps = run->table(kRepresentante);
        reps.clear();
        reps.rec<Representative>().ID = static_cast<Byte>(id);
        ASSERT_EQ(reps.get(Representative::KEYID), 0);
    }

    // Extracts the items of a package into check/ with the reader library.
    void Unpack(const std::string& archive) {
        // check/ is emptied first so items from an earlier Unpack cannot pass for this package's
        // items. A missing item fails with its name.
        std::filesystem::remove_all("check");
        std::filesystem::create_directory("check");
        for (const std::string& item : kPackageItems) {
            char name[255] = {}, directory[255] = {}, path[127] = {};
            std::snprintf(name, sizeof name, "%s", item.c_str());
            std::snprintf(path, sizeof path, "%s", archive.c_str());
            ASSERT_EQ(VNL_UNPACK(name, directory, path, "check/", VNLF_QUIET), 0) << item;
        }
    }

    // The records of an unpacked exchange table.
    template <typename R> static std::vector<R> Unpacked(const TableDef& def) {
        // The unpacked file is opened with the definition's layout under its own file name inside
        // check/. EXPECT is used instead of ASSERT because gtest's ASSERT cannot be used in a
        // function that returns a value.
        store::Table table(def);
        table.set_name("check/" + std::filesystem::path(def.path).filename().string());
        EXPECT_EQ(table.open(), 0) << table.name();
        return All<R>(table);
    }

    // The ids are sorted, so the order of records in a table does not matter. The expected vectors
    // must therefore be in ascending order.
    template <typename R, typename F> static std::vector<int> Ids(const std::vector<R>& records, F id) {
        std::vector<int> ids;
        for (const R& r : records) ids.push_back(id(r));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    template <typename R> static std::vector<int> Ids(const std::vector<R>& records) {
        return Ids(records, [](const R& r) { return int(r.ID); });
    }

    // SIT_ATUAL of a local record by id.
    template <typename R> int Status(const TableDef& def, int id) {
        // Linear scan of the whole local table. A missing id records a failure and returns -1,
        // which no status equals.
        for (const R& r : All<R>(run->table(def)))
            if (r.ID == id) return r.SIT_ATUAL;
        ADD_FAILURE() << "no record " << id << " in " << def.path;
        return -1;
    }

    // Matches whole history lines only, so a text must be given exactly, with its "...".
    bool InHistory(const std::string& line) const {
        return std::find(ui.history.begin(), ui.history.end(), line) != ui.history.end();
    }

    // A scratch PostgreSQL database. The tests use admin() to insert, drop or alter its tables.
    ScratchDatabase database;
    Database program_database; // the program's connection to it, which the run reaches
    std::string data_folder;
};

// The full path of one representative. It covers what reaches the server, bkp/ and tmp/, the
// history and log lines, the configuration record, every package item, and the statuses after
// confirmation.
TEST_F(HeadOfficeSend, SendsOnePackageWithEveryTableAndConfirmsWhatWentOut) {
    AddHeadOffice();
    AddClient(900000, 11, 1); // the last id that is the head office's own: sent like those below it
    SendAdminPackages(*run);

    EXPECT_EQ(run->FALHA, 0);
    EXPECT_TRUE(ui.boxes.empty()) << Boxes()[0];
    // The package and the configuration are the only files uploaded for representative 7.
    EXPECT_EQ(ServerFiles(), (std::vector<std::string>{kPackage7, "07_config.adm"}));
    EXPECT_EQ(LocalFiles("bkp"), std::vector<std::string>{kPackage7});
    EXPECT_FALSE(LocalFileExists("tmp/" + kPackage7));
    // The package is moved: the server and bkp/ hold the same bytes, and no copy stays in tmp/.
    EXPECT_EQ(ReadBytes(vesto() / kPackage7), ReadBytes("bkp/" + kPackage7));
    EXPECT_EQ(run->ACAO, "Preparando e transmitindo arquivos...");
    for (const std::string& line : std::vector<std::string>{
             "Preparando arquivo de produtos...", "Preparando arquivo de configuração...",
             "Compactando arquivos para transmissão...",
             "Transferindo arquivo 07_config.adm para " + run->server + "...",
             "Transferindo arquivo " + kPackage7 + " para " + run->server + "...",
             "Confirmando dados transmitidos..."})
        EXPECT_TRUE(InHistory(line)) << line;
    // The text in parentheses is a time, so only its width is checked, against the eight
    // characters of 00:00:00.
    auto ctr_line = std::find_if(ui.history.begin(), ui.history.end(), [](const std::string& l) {
        return l.rfind("Arquivo do CTR gerado (", 0) == 0;
    });
    ASSERT_NE(ctr_line, ui.history.end());
    EXPECT_EQ(ctr_line->size(), std::string("Arquivo do CTR gerado (00:00:00)...").size()) << *ctr_line;
    // Log lines end in CR LF and carry no "..." as the history lines do.
    std::string log = ReadBytes(kLogFileName);
    EXPECT_NE(log.find("Transferindo arquivo " + kPackage7 + " para " + run->server + "\r\n"),
              std::string::npos);

    // The configuration on the server is representative 7's record.
    std::filesystem::copy_file(vesto() / "07_config.adm", "config.check");
    store::Table config(kCfgcom);
    config.set_name("config.check");
    ASSERT_EQ(config.open(), 0);
    auto configs = All<Representative>(config);
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_EQ(configs[0].ID, 7);
    EXPECT_EQ(configs[0].SENHA.view(), "senha7");

    // The package: every item, the changed records marked 2, the representative's own records only.
    EXPECT_EQ(PackageItems("bkp/" + kPackage7), kPackageItems);
    Unpack("bkp/" + kPackage7);
    auto products = Unpacked<Product>(kProcom);
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].ID, 1);
    EXPECT_EQ(products[0].SIT_ATUAL, 2);
    auto clients = Unpacked<Client>(kClicom);
    // Client 101 is unchanged (status 0) and 900001 is above the head office's range, so both are
    // left out. 900000 goes out.
    ASSERT_EQ(Ids(clients), (std::vector<int>{100, 900000}));
    EXPECT_EQ(clients[0].SIT_ATUAL, 2);
    {
        // The first record in physical order is client 100. Its memo must go into the exchange
        // table together with the fixed fields.
        store::Table sent(kClicom);
        sent.set_name("check/clientes.sap");
        ASSERT_EQ(sent.open(), 0);
        sent.set_physical();
        ASSERT_EQ(sent.next(), 0);
        EXPECT_EQ(sent.memo(CLIENT_MEMO_OBS), utf8_to_cp1252("observação do cliente 100"));
    }
    auto partners = Unpacked<Partner>(kSoccom);
    ASSERT_EQ(partners.size(), 2u);
    EXPECT_EQ(partners[0].ID_CLIENTE, 100);
    auto sellers = Unpacked<Seller>(kVencom);
    ASSERT_EQ(Ids(sellers), std::vector<int>{11});
    EXPECT_EQ(sellers[0].SIT_ATUAL, 2);
    EXPECT_EQ(Ids(Unpacked<PaymentForm>(kFpcom)), std::vector<int>{1});
    auto deletions = Unpacked<Deletion>(kRexcom);
    ASSERT_EQ(deletions.size(), 1u);
    EXPECT_EQ(deletions[0].ID_REGISTRO, 55);
    EXPECT_EQ(deletions[0].SIT_ATUAL, 2);
    // Municipalities, companies and consultation orders go out only when their options ask.
    // Without a database receivable ctr.sap is empty, and the one accessory gives one line.
    EXPECT_TRUE(Unpacked<Municipality>(kMuncom).empty());
    EXPECT_TRUE(Unpacked<Company>(kEmpcom).empty());
    EXPECT_TRUE(Unpacked<ConsultOrder>(kPedconCom).empty());
    EXPECT_EQ(Lines("check/acessori.sap").size(), 1u);
    EXPECT_EQ(ReadBytes("check/ctr.sap"), "");
    EXPECT_EQ(ReadBytes("check/logo2.wmf"), "logo");

    // At the head office everything that went out is confirmed; the representative's own client is not.
    EXPECT_EQ(Status<Product>(kProduto, 1), 0);
    EXPECT_EQ(Status<PaymentForm>(kFormapag, 1), 0);
    EXPECT_EQ(Status<Seller>(kVendedor, 11), 0);
    EXPECT_EQ(Status<Client>(kClientes, 100), 0);
    EXPECT_EQ(Status<Client>(kClientes, 900000), 0);
    EXPECT_EQ(Status<Client>(kClientes, 900001), 1);
    auto left = All<Deletion>(run->table(kRex));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].ID_REGISTRO, 56);
}

// With SO_RECEBER set, nothing is written, uploaded or recorded in history, and every status stays
// as it was.
TEST_F(HeadOfficeSend, OnlyReceivingSendsNothing) {
    AddHeadOffice();
    options.SO_RECEBER = 1;
    SendAdminPackages(*run);
    EXPECT_EQ(run->FALHA, 0);
    EXPECT_TRUE(ServerFiles().empty());
    EXPECT_EQ(LocalFiles("tmp"), std::vector<std::string>{"logo2.wmf"});
    EXPECT_TRUE(ui.history.empty());
    EXPECT_EQ(Status<Product>(kProduto, 1), 1);
    EXPECT_EQ(Status<Seller>(kVendedor, 11), 1);
}

// Each option of the main window, and what it adds to the package.
struct OptionCase {
    const char* name;
    uint8_t RunOptions::*option; // null: none
    std::vector<int> products, clients, payment_forms, municipalities, companies;
};

// gtest uses this to print a parameter, so a failure names the case instead of dumping its bytes.
void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

class HeadOfficeSendOptions : public HeadOfficeSend, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(HeadOfficeSendOptions, PackageHoldsWhatTheOptionsAskFor) {
    const OptionCase& c = GetParam();
    AddHeadOffice();
    // The option is set through a pointer to member of RunOptions. A null pointer leaves every
    // option at 0.
    if (c.option) options.*c.option = 1;
    SendAdminPackages(*run);
    ASSERT_EQ(run->FALHA, 0) << Boxes()[0];
    Unpack("bkp/" + kPackage7);
    EXPECT_EQ(Ids(Unpacked<Product>(kProcom)), c.products);
    EXPECT_EQ(Ids(Unpacked<Client>(kClicom)), c.clients);
    EXPECT_EQ(Ids(Unpacked<PaymentForm>(kFpcom)), c.payment_forms);
    EXPECT_EQ(Ids(Unpacked<Municipality>(kMuncom)), c.municipalities);
    EXPECT_EQ(Ids(Unpacked<Company>(kEmpcom), [](const Company& e) { return int(e.ID_EMPRESA); }),
              c.companies);
    // Whatever went out is confirmed.
    for (int id : c.products) EXPECT_EQ(Status<Product>(kProduto, id), 0);
    for (int id : c.clients) EXPECT_EQ(Status<Client>(kClientes, id), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Each, HeadOfficeSendOptions,
    ::testing::Values(OptionCase{"None", nullptr, {1}, {100}, {1}, {}, {}},
                      OptionCase{"TodosProdutos", &RunOptions::TODOS_PRODUTOS, {1, 2}, {100}, {1}, {}, {}},
                      OptionCase{"TodosClientes", &RunOptions::TODOS_CLIENTES, {1}, {100, 101}, {1}, {}, {}},
                      OptionCase{"TodasFormapag", &RunOptions::TODAS_FORMAPAG, {1}, {100}, {1, 2}, {}, {}},
                      OptionCase{"TodosMunicip", &RunOptions::TODOS_MUNICIP, {1}, {100}, {1}, {4}, {}},
                      OptionCase{"TodasEmpresas", &RunOptions::TODAS_EMPRESAS, {1}, {100}, {1}, {}, {1}}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// With ID_REPRESENTANTE 8 only representative 8 takes part. With 0, every representative with
// LIB_COMUNICA set takes part, which leaves out 9.
TEST_F(HeadOfficeSend, RepresentativesTakePartByTheirSwitchAndTheChosenNumber) {
    AddRepresentative(7);
    AddRepresentative(8);
    AddRepresentative(9, "", "", 0); // communication not enabled
    AddSeller(11, 7);
    AddSeller(12, 8);
    AddSeller(13, 9);
    AddProduct(1, 1);
    AddDeletion("cliente", 55, 1);

    options.ID_REPRESENTANTE = 8;
    SendAdminPackages(*run);
    ASSERT_EQ(run->FALHA, 0) << Boxes()[0];
    EXPECT_EQ(ServerFiles(), (std::vector<std::string>{kPackage8, "08_config.adm"}));
    EXPECT_EQ(Status<Seller>(kVendedor, 11), 1);
    EXPECT_EQ(Status<Seller>(kVendedor, 12), 0);
    // Shared data is confirmed after the one representative.
    EXPECT_EQ(Status<Product>(kProduto, 1), 0);
    EXPECT_TRUE(All<Deletion>(run->table(kRex)).empty());

    options.ID_REPRESENTANTE = 0;
    // A new second gives the second run new package names. The first run's 08_20261212_103000.adm
    // stays on the server beside them.
    now.second = 1; // a later run
    SendAdminPackages(*run);
    ASSERT_EQ(run->FALHA, 0) << Boxes()[0];
    EXPECT_EQ(ServerFiles(), (std::vector<std::string>{"07_20261212_103001.adm", "07_config.adm", kPackage8,
                                                       "08_20261212_103001.adm", "08_config.adm"}));
    EXPECT_EQ(Status<Seller>(kVendedor, 13), 1);
}

// Supervisor 20 gets exactly the sellers listed for it in kSupxven: 11 and 12, not 13, and not 21
// even though 21 is its own.
TEST_F(HeadOfficeSend, ASupervisorGetsTheSellersLinkedToIt) {
    AddRepresentative(7);
    AddRepresentative(8);
    AddRepresentative(20, "", "S");
    AddSeller(11, 7);
    AddSeller(12, 8);
    AddSeller(13, 7);
    AddSeller(21, 20); // its own, but not linked
    for (int seller : {11, 12})
        Add<SupervisorLink>(run->table(kSupxven), [&](SupervisorLink& l) {
            l.ID_SUPERVISOR = 20;
            l.ID_VENDEDOR = seller;
        });

    options.ID_REPRESENTANTE = 20;
    SendAdminPackages(*run);
    ASSERT_EQ(run->FALHA, 0) << Boxes()[0];
    Unpack("bkp/20_20261212_103000.adm");
    EXPECT_EQ(Ids(Unpacked<Seller>(kVencom)), (std::vector<int>{11, 12}));
    // Sellers of other representatives wait for their own representative's confirmation.
    EXPECT_EQ(Status<Seller>(kVendedor, 11), 2);
    EXPECT_EQ(Status<Seller>(kVendedor, 12), 2);
    EXPECT_EQ(Status<Seller>(kVendedor, 13), 1);
    EXPECT_EQ(Status<Seller>(kVendedor, 21), 1);
}

// A point letter makes one upload per letter from A up to it: "B" gives A and B, "c" gives A, B
// and C. A representative without points gets a plain name. Each representative gets one
// configuration and one bkp/ copy, named without the letter.
TEST_F(HeadOfficeSend, InstallationPointsGetOneUploadEachAndOneConfiguration) {
    AddRepresentative(7, "B");
    AddRepresentative(8);
    AddRepresentative(9, "c"); // read as "C"
    // A package of an earlier run in the same second is never overwritten: this run's moves on.
    WriteBytes(vesto() / "07A_20261212_103000.adm", "anterior");

    SendAdminPackages(*run);
    ASSERT_EQ(run->FALHA, 0) << Boxes()[0];
    const std::string p7 = "07_20261212_103001.adm";
    EXPECT_EQ(ServerFiles(),
              (std::vector<std::string>{"07A_20261212_103000.adm", "07A_20261212_103001.adm",
                                        "07B_20261212_103001.adm", "07_config.adm", kPackage8,
                                        "08_config.adm", "09A_20261212_103000.adm", "09B_20261212_103000.adm",
                                        "09C_20261212_103000.adm", "09_config.adm"}));
    EXPECT_EQ(ReadBytes(vesto() / "07A_20261212_103000.adm"), "anterior");
    EXPECT_EQ(ReadBytes(vesto() / "07A_20261212_103001.adm"), ReadBytes("bkp/" + p7));
    EXPECT_EQ(ReadBytes(vesto() / "07B_20261212_103001.adm"), ReadBytes("bkp/" + p7));
    EXPECT_EQ(LocalFiles("bkp"), (std::vector<std::string>{p7, kPackage8, "09_20261212_103000.adm"}));
}

// The cases are: a logo in tmp/ with AT_LOGO 0 goes out as it is; AT_LOGO 1 takes the start
// folder's logo; no logo in tmp/ also takes the start folder's.
TEST_F(HeadOfficeSend, TheLogoComesFromTheStartFolderWhenAskedOrMissing) {
    AddRepresentative(7);
    struct Case {
        const char* in_tmp; // null: none
        const char* in_start;
        uint8_t at_logo;
        const char* sent;
    } cases[] = {
        {"antigo", "novo", 0, "antigo"}, {"antigo", "novo", 1, "novo"}, {nullptr, "novo", 0, "novo"}};
    int second = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in_tmp ? c.in_tmp : "-") + " " + std::to_string(c.at_logo));
        DeleteLocalFile("tmp/logo2.wmf");
        if (c.in_tmp) WriteBytes("tmp/logo2.wmf", c.in_tmp);
        WriteBytes("logo2.wmf", c.in_start);
        options.AT_LOGO = c.at_logo;
        // Each case runs in its own second, so every case unpacks its own package from bkp/.
        now.second = second;
        SendAdminPackages(*run);
        ASSERT_EQ(run->FALHA, 0) << Boxes()[0];
        char package[64];
        std::snprintf(package, sizeof package, "bkp/07_20261212_1030%02d.adm", second++);
        Unpack(package);
        EXPECT_EQ(ReadBytes("check/logo2.wmf"), c.sent);
    }
}

// ---- Receivables and consultation orders ----

TEST_F(HeadOfficeSend, ReceivablesFollowTheirSixtyDayRules) {
    AddRepresentative(7);
    AddSeller(11, 7);
    AddSeller(12, 8);
    struct Case {
        const char* numero;
        const char* saldo;
        int dt_baixa; // days ago, -1 for none
        int receipt;  // days ago of the latest receipt's DATA, -1 for none
        bool sent;
    } cases[] = {
        {"ABERTO", "100.00", -1, -1, true}, {"BAIXA59", "5.00", 59, -1, true},
        {"BAIXA60", "5.00", 60, -1, true},  {"BAIXA61", "5.00", 61, -1, false},
        {"RECB59", "0.00", -1, 59, true},   {"RECB60", "0.00", -1, 60, true},
        {"RECB61", "0.00", -1, 61, false},  {"CENTAVO", "0.01", -1, 400, true},
        {"SEMRECB", "0.00", -1, -1, true},
    };
    for (const Case& c : cases) {
        std::string id =
            AddDbReceivable({c.numero, c.saldo, c.dt_baixa < 0 ? "NULL" : SqlDaysAgo(c.dt_baixa)});
        if (c.receipt >= 0) {
            // The older receipt lies 30 days further back. The latest has its bom one day after
            // its DATA, so RECB61 (DATA 61, bom 60 days ago) stays out by its DATA. The line of
            // RECB60 carries the bom from 59 days ago.
            AddDbReceipt(id, SqlDaysAgo(c.receipt + 30), SqlDaysAgo(c.receipt + 30)); // an older one
            AddDbReceipt(id, SqlDaysAgo(c.receipt), SqlDaysAgo(c.receipt - 1));
        }
    }
    // Company 6 is not the managerial company 5, and seller 12 belongs to representative 8.
    // Neither receivable may go out for representative 7.
    AddDbReceivable({"OUTRAEMP", "100.00", "NULL", 11, 6}); // another company
    AddDbReceivable({"OUTROVEN", "100.00", "NULL", 12});    // another representative's seller

    SelectRepresentative(7);
    WriteReceivablesFile(*run);
    EXPECT_EQ(run->FALHA, 0);
    EXPECT_TRUE(ui.boxes.empty()) << Boxes()[0];
    std::vector<std::string> lines = Lines("tmp/ctr.sap");
    std::vector<std::string> sent;
    for (const std::string& line : lines) {
        // Every line is 178 bytes: numero 8, docto 10, debtor 6, two dates of 8, four amounts of
        // 12, a date of 8, three amounts of 12, a rate of 6, and two names of 20. numero takes the
        // first eight columns, padded with blanks.
        ASSERT_EQ(line.size(), 178u) << line;
        sent.emplace_back(TrimRight(line.substr(0, 8)));
    }
    std::vector<std::string> expected;
    for (const Case& c : cases)
        if (c.sent) expected.emplace_back(std::string(c.numero).substr(0, 8));
    std::sort(sent.begin(), sent.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);

    // Finds a line by the numero at its start. An empty result makes the later comparison fail for
    // a receivable that did not go out.
    auto line_of = [&](const std::string& numero) {
        for (const std::string& line : lines)
            if (line.rfind(numero, 0) == 0) return line;
        return std::string();
    };
    auto ddmmyyyy = [](store::CivilDate d) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d%02d%04d", d.day, d.month, d.year);
        return std::string(text);
    };
    // An open receivable: its money in cents, its dates, its carrier and portfolio by name.
    EXPECT_EQ(line_of("ABERTO"), std::string("ABERTO  ") + "DOC-ABERTO" + "000123" + "01112026" + "01122026" +
                                     "000000123456" + "000000000150" + "000000000325" + "000000003456" +
                                     "00000000" + "000000000050" + "000000000007" + "000000100000" +
                                     "000250" + "Banco Alfa          " +
                                     "Cobran\xe7"
                                     "a simples    ");
    // A settled one: the receipt's BOM date; without a receipt it goes out as unpaid (RECBT 0).
    EXPECT_EQ(line_of("RECB60").substr(76, 20), "000000003456" + ddmmyyyy(DaysAgo(59)));
    EXPECT_EQ(line_of("SEMRECB").substr(76, 20), "000000000000"
                                                 "00000000");
}

// Carrier 99 is not in portador and code 4 exists only as "BCO", so both names are left blank
// rather than stopping the line.
TEST_F(HeadOfficeSend, ReceivablesWithoutCarrierOrPortfolioGoOutWithBlankNames) {
    AddRepresentative(7);
    AddSeller(11, 7);
    database.admin().exec(
        "INSERT INTO tandro.ctr (id_empresa, numero, porta, cod_carteira, cod_vendedor, saldo, valor) "
        "VALUES (5, 'X1', 99, 4, 11, 1, 1)"); // carrier 99 missing, code 4 is no "CAR"
    SelectRepresentative(7);
    WriteReceivablesFile(*run);
    std::vector<std::string> lines = Lines("tmp/ctr.sap");
    ASSERT_EQ(lines.size(), 1u);
    // Columns 138 to 177 are the carrier and portfolio names, 20 each.
    EXPECT_EQ(lines[0].substr(138), std::string(40, ' '));
}

TEST_F(HeadOfficeSend, ConsultationOrdersFollowTheirDayRulesUnlessAllAreAsked) {
    AddRepresentative(7);
    AddSeller(11, 7);
    AddSeller(12, 8);
    struct Case {
        int numero;
        int seller;
        int situacao;
        int ordered;  // days ago
        int invoiced; // days ago, -1 for none
        bool sent;
    } cases[] = {
        {1, 11, 4, 359, -1, true},  {2, 11, 4, 360, -1, true}, {3, 11, 4, 361, -1, false},
        {4, 11, 1, 400, -1, true},  {5, 11, 1, 100, 59, true}, {6, 11, 1, 100, 60, true},
        {7, 11, 1, 100, 61, false}, {8, 12, 1, 10, -1, false},
    };
    for (const Case& c : cases) {
        Add<ConsultOrder>(run->table(kPedcon), [&](ConsultOrder& o) {
            o.ID_EMPRESA = 1;
            o.NUMERO = c.numero;
            o.ID_VENDEDOR = c.seller;
            o.SITUACAO = static_cast<Byte>(c.situacao);
            o.DATA_PEDIDO.set(DaysAgo(c.ordered));
            if (c.invoiced >= 0) o.DATA_FATUR.set(DaysAgo(c.invoiced));
        });
        // Each order has items in companies 1 and 2 with ID_PRODUTO numero*10+company, for example
        // 51 and 52 for order 5. The items of a sent order go out for both companies.
        for (int company : {1, 2})
            Add<ConsultItem>(run->table(kPedicon), [&](ConsultItem& i) {
                i.ID_EMPRESA = company;
                i.NUM_PEDIDO = c.numero;
                i.ID_PRODUTO = c.numero * 10 + company;
            });
    }
    SelectRepresentative(7);
    for (uint8_t all : {0, 1}) {
        SCOPED_TRACE(all ? "TODOS_PEDIDOS" : "changed only");
        options.TODOS_PEDIDOS = all;
        WriteOrderConsultations(*run);
        EXPECT_EQ(run->FALHA, 0);
        std::vector<int> orders, items;
        for (const Case& c : cases)
            if (c.seller == 11 && (c.sent || all)) {
                orders.push_back(c.numero);
                items.insert(items.end(), {c.numero * 10 + 1, c.numero * 10 + 2});
            }
        // The exchange tables are opened at their definitions' default paths, where the writer put
        // them, not from check/.
        store::Table sent_orders(kPedconCom), sent_items(kPediconCom);
        ASSERT_EQ(sent_orders.open(), 0);
        ASSERT_EQ(sent_items.open(), 0);
        EXPECT_EQ(Ids(All<ConsultOrder>(sent_orders), [](const ConsultOrder& o) { return int(o.NUMERO); }),
                  orders);
        EXPECT_EQ(Ids(All<ConsultItem>(sent_items), [](const ConsultItem& i) { return int(i.ID_PRODUTO); }),
                  items);
    }
    EXPECT_TRUE(ui.boxes.empty()) << Boxes()[0];
}

// ---- Failures ----

// What every failure before the first upload leaves: FALHA, nothing on the server or in bkp/, no package.
class HeadOfficeSendFailure : public HeadOfficeSend {
  protected:
    using HeadOfficeSend::HeadOfficeSend;

    // Only packages are checked in tmp/. The .sap files and the logo written before a failure may
    // stay there.
    void ExpectNothingSent() {
        EXPECT_EQ(run->FALHA, 1);
        EXPECT_TRUE(ServerFiles().empty());
        EXPECT_TRUE(LocalFiles("bkp").empty());
        for (const std::string& name : LocalFiles("tmp"))
            EXPECT_EQ(name.find(".adm"), std::string::npos) << name;
    }
};

TEST_F(HeadOfficeSendFailure, ALockedLocalTableStopsTheRun) {
    AddHeadOffice();
    // The .tps tables are SQLite files. BEGIN IMMEDIATE takes the write lock, as another program
    // would, and it is rolled back once the send returns.
    sqlite3* other = nullptr; // another program holding a write transaction on the products
    ASSERT_EQ(sqlite3_open("dados/produto.tps", &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    SendAdminPackages(*run);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // The send stops before the products are marked, so product 1 keeps 1. The accessories step,
    // which follows the products, is never reached.
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Erro1: Erro (32) ao gravar produtos."});
    ExpectNothingSent();
    EXPECT_EQ(Status<Product>(kProduto, 1), 1);
    EXPECT_FALSE(InHistory("Preparando arquivo de acessórios..."));
}

TEST_F(HeadOfficeSendFailure, AKeyClashInTheExchangeTableStopsTheRun) {
    AddHeadOffice();
    // A products table that lost its unique key holds product 1 twice; the exchange table refuses the second.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open("dados/produto.tps", &other), SQLITE_OK);
    // Dropping the unique index lets AddProduct add a second product 1. The exchange table refuses
    // it, and the box follows.
    ASSERT_EQ(sqlite3_exec(other, "DROP INDEX \"KEYID\"", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    AddProduct(1, 1);

    SendAdminPackages(*run);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Erro: Erro (40) ao gravar produtos/comunicação."});
    ExpectNothingSent();
    // The products' stretch of writes was ended: another program can write to the table again.
    ASSERT_EQ(sqlite3_open("dados/produto.tps", &other), SQLITE_OK);
    // BEGIN IMMEDIATE succeeds only if the send has ended its write transaction on the products.
    EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // The products stay marked: the next run sends them again.
    for (const Product& p : All<Product>(run->table(kProduto))) {
        if (p.ID == 1) {
            EXPECT_EQ(p.SIT_ATUAL, 2);
        }
    }
}

TEST_F(HeadOfficeSendFailure, AMissingLogoStopsThePacking) {
    AddHeadOffice();
    // The packing fails on the missing item. No upload and no confirmation happen, so sellers and
    // products stay at 2.
    DeleteLocalFile("tmp/logo2.wmf");
    SendAdminPackages(*run);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Erro");
    EXPECT_EQ(ui.boxes[0].text.rfind("Erro (", 0), 0u);
    EXPECT_NE(ui.boxes[0].text.find(") na compactação do arquivo: tmp/logo2.wmf"), std::string::npos)
        << Boxes()[0];
    ExpectNothingSent();
    EXPECT_FALSE(InHistory("Confirmando dados transmitidos..."));
    EXPECT_EQ(Status<Seller>(kVendedor, 11), 2); // prepared, never confirmed
    EXPECT_EQ(Status<Product>(kProduto, 1), 2);
}

// A server that will not take the upload of one file.
FtpServerOptions RefusingUploadsOf(const std::string& name) {
    FtpServerOptions options;
    options.refuse_uploads = {name};
    return options;
}
class ConfigurationUploadRefused : public HeadOfficeSendFailure {
  protected:
    ConfigurationUploadRefused() : HeadOfficeSendFailure(RefusingUploadsOf("07_config.adm")) {}
};
class PackageUploadRefused : public HeadOfficeSendFailure {
  protected:
    PackageUploadRefused() : HeadOfficeSendFailure(RefusingUploadsOf(kPackage8)) {}
};

// The configuration goes before the package. Its refusal leaves nothing on the server and nothing
// in bkp/, the package is removed from tmp/, and seller 11 stays at 2.
TEST_F(ConfigurationUploadRefused, AFailedConfigurationUploadStopsBeforeThePackage) {
    AddHeadOffice();
    SendAdminPackages(*run);
    // The box and the log carry the same code, which the run keeps in last_error and must not be
    // 0.
    const std::string text =
        "Erro (" + std::to_string(run->last_error) + ") ao transmitir arquivo (07_config.adm) para servidor";
    EXPECT_NE(run->last_error, 0u);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Erro: " + text});
    EXPECT_NE(ReadBytes(kLogFileName).find(text), std::string::npos);
    EXPECT_EQ(run->FALHA, 1);
    EXPECT_TRUE(ServerFiles().empty());
    EXPECT_TRUE(LocalFiles("bkp").empty());
    EXPECT_FALSE(LocalFileExists("tmp/" + kPackage7));
    EXPECT_EQ(Status<Seller>(kVendedor, 11), 2);
}

// Representative 7 completes first. For representative 8 the configuration is uploaded, the
// package is copied to bkp/ and removed from tmp/, and then its upload is refused. That box
// carries no code.
TEST_F(PackageUploadRefused, AFailedPackageUploadKeepsWhatWasSentBefore) {
    AddHeadOffice();
    AddRepresentative(8);
    AddSeller(12, 8);
    SendAdminPackages(*run);

    const std::string text = "Erro ao transmitir arquivo (" + kPackage8 + ") para servidor";
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Erro: " + text});
    EXPECT_NE(ReadBytes(kLogFileName).find(text), std::string::npos);
    EXPECT_EQ(run->FALHA, 1);
    // Representative 7 is on the server and confirmed; 8's configuration went before its package.
    EXPECT_EQ(ServerFiles(), (std::vector<std::string>{kPackage7, "07_config.adm", "08_config.adm"}));
    EXPECT_EQ(LocalFiles("bkp"), (std::vector<std::string>{kPackage7, kPackage8}));
    EXPECT_FALSE(LocalFileExists("tmp/" + kPackage8));
    EXPECT_EQ(Status<Seller>(kVendedor, 11), 0);
    EXPECT_EQ(Status<Client>(kClientes, 100), 0);
    EXPECT_EQ(Status<Seller>(kVendedor, 12), 2);
    // Shared data keeps its marks for the next run.
    EXPECT_EQ(Status<Product>(kProduto, 1), 2);
    EXPECT_EQ(Status<PaymentForm>(kFormapag, 1), 2);
    EXPECT_EQ(All<Deletion>(run->table(kRex)).size(), 2u);
}

// /dev/full takes the open but fails the write, so the text writer fails. Only the caption differs
// between the accessories file and the receivables file.
TEST_F(HeadOfficeSendFailure, ATextFileThatCannotBeWrittenStopsTheRun) {
    struct Case {
        const char* file;
        const char* box;
    } cases[] = {{"tmp/acessori.sap", "ErroONE: Erro (90) ao gravar o arquivo: tmp/acessori.sap"},
                 {"tmp/ctr.sap", "Erro: Erro (90) ao gravar o arquivo: tmp/ctr.sap"}};
    AddHeadOffice();
    AddDbReceivable({"ABERTO"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Boxes and FALHA are reset, and both text files deleted, so each case sees one link and
        // its own box.
        ui.boxes.clear();
        run->FALHA = 0;
        DeleteLocalFile("tmp/acessori.sap");
        DeleteLocalFile("tmp/ctr.sap");
        std::filesystem::create_symlink("/dev/full", c.file); // a disk that is full
        SendAdminPackages(*run);
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
        ExpectNothingSent();
    }
}

// A user interface that lets a test act when a given history line appears.
class HookedUi : public RecordingUi {
  public:
    std::string line;
    std::function<void()> action;
    // The text is recorded before the action runs, so history matches a run without the hook.
    void add_history(std::string_view text) override {
        RecordingUi::add_history(text);
        if (text == line && action) action();
    }
};

// When the sellers are locked at confirmation, both sellers and products stay at 2. When the
// products are locked, sellers are already 0, so sellers are confirmed before products.
TEST_F(HeadOfficeSendFailure, AConfirmationThatCannotBeWrittenFailsTheRun) {
    struct Case {
        const char* table; // locked by another program once the package is on the server
        const char* box;
        int seller_status, product_status;
    } cases[] = {{"dados/vendedor.tps", "Erro: Erro (32) ao gravar vendedor.", 2, 2},
                 {"dados/produto.tps", "Erro2: Erro (32) ao gravar produtos.", 0, 2}};
    int second = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // The head office is added once. Each pass adds its own product and seller (10 and 20,
        // then 11 and 21) so their statuses can be told apart.
        if (second == 0) AddHeadOffice();
        AddProduct(10 + second, 1);
        AddSeller(20 + second, 7);
        sqlite3* other = nullptr;
        HookedUi hooked;
        hooked.line = "Confirmando dados transmitidos...";
        hooked.action = [&] {
            // gtest ASSERT inside this lambda returns from the lambda only, not from the test.
            ASSERT_EQ(sqlite3_open(c.table, &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        };
        // A second run bound to the hooked interface shares options, tables, database, settings,
        // server and connection. Its clock gives each pass a distinct package second.
        RunContext hooked_run(hooked, options, &tables, run->database);
        hooked_run.clock = [&] { return LocalTime{2026, 12, 12, 10, 30, second}; };
        hooked_run.settings = run->settings;
        hooked_run.server = run->server;
        hooked_run.connection = run->connection;
        SendAdminPackages(hooked_run);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);

        ASSERT_EQ(hooked.boxes.size(), 1u);
        EXPECT_EQ(hooked.boxes[0].caption + ": " + hooked.boxes[0].text, c.box);
        EXPECT_EQ(hooked_run.FALHA, 1);
        // The package is out; what could not be confirmed stays marked and goes out again next time.
        char package[32];
        std::snprintf(package, sizeof package, "07_20261212_1030%02d.adm", second);
        // The package went out before the failing confirmation, so it is on the server.
        EXPECT_TRUE(std::filesystem::exists(vesto() / package));
        EXPECT_EQ(Status<Seller>(kVendedor, 20 + second), c.seller_status);
        EXPECT_EQ(Status<Product>(kProduto, 10 + second), c.product_status);
        ++second;
    }
}

TEST_F(HeadOfficeSendFailure, ADatabaseThatIsDownStopsTheRun) {
    AddHeadOffice();
    // Reopening the program's connection with a database name that does not exist leaves it
    // unusable. The box from that open is cleared, so only the send's own box is checked.
    DatabaseSettings missing = database.settings();
    missing.database += "_inexistente";
    OpenDatabase(ui, program_database, missing);
    ui.boxes.clear();
    SendAdminPackages(*run);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Erro: Erro (90) ao abrir arquivo de CTR!"});
    ExpectNothingSent();
}

TEST_F(HeadOfficeSendFailure, AMissingCarrierTableStopsTheRun) {
    AddHeadOffice();
    std::filesystem::remove(data_folder + "/portador.tps");
    SendAdminPackages(*run);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Erro: Erro (2) ao abrir arquivo \"" + data_folder +
                                                "/portador.tps\")."});
    ExpectNothingSent();
}

// Without the receipts table the query is refused and shown with its SQL. The run still succeeds,
// and PAGO goes out with recbt zero.
TEST_F(HeadOfficeSend, ARefusedReceiptQueryIsShownAndTheReceivableGoesOutUnpaid) {
    AddHeadOffice();
    std::string id = AddDbReceivable({"PAGO", "0.00"});
    database.admin().exec("DROP TABLE tandro.recbtos");
    SendAdminPackages(*run);

    EXPECT_EQ(run->FALHA, 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Erro SQL (90)");
    EXPECT_NE(ui.boxes[0].text.find("tandro.recbtos"), std::string::npos);
    EXPECT_NE(ui.boxes[0].text.find("|Comando SQL: SELECT DISTINCT ON (id_ctr) * FROM ONLY tandro.recbtos "
                                    "WHERE id_ctr IN (" +
                                    id + ") ORDER BY id_ctr, bom DESC;"),
              std::string::npos)
        << ui.boxes[0].text;
    EXPECT_EQ(ServerFiles(), (std::vector<std::string>{kPackage7, "07_config.adm"}));
    Unpack("bkp/" + kPackage7);
    std::vector<std::string> lines = Lines("check/ctr.sap");
    ASSERT_EQ(lines.size(), 1u);
    // Columns 76 to 87 are recbt, twelve zeros here because no receipt could be read.
    EXPECT_EQ(lines[0].substr(76, 12), "000000000000");
}

// Renaming dt_baixa makes the receivables query fail. Its box is shown, the run goes on, and
// seller 11 is still confirmed.
TEST_F(HeadOfficeSend, ARefusedReceivablesQueryIsShownAndTheRunGoesOn) {
    AddHeadOffice();
    database.admin().exec("ALTER TABLE tandro.ctr RENAME COLUMN dt_baixa TO dt_baixa_antiga");
    SendAdminPackages(*run);

    EXPECT_EQ(run->FALHA, 0);
    // The database's own message, once for the one seller: the reading after it finds no rows.
    ASSERT_EQ(ui.boxes.size(), 1u) << Boxes()[1];
    EXPECT_EQ(ui.boxes[0].caption, "Erro (90)/CTR");
    EXPECT_NE(ui.boxes[0].text.find("column \"dt_baixa\" does not exist"), std::string::npos)
        << ui.boxes[0].text;
    EXPECT_EQ(ServerFiles(), (std::vector<std::string>{kPackage7, "07_config.adm"}));
    EXPECT_EQ(Status<Seller>(kVendedor, 11), 0);
}

} // namespace
} // namespace orvan::testing
