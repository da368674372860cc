// The head office's companies, municipalities, sellers, representatives, supervisor links, deletion
// registry, order consultations, bank carriers and portfolios.
#include "head_office.h"

#include "documents.h"
#include "names.h"
#include "places.h"
#include "random.h"
#include "table_file.h"
#include "tables.h"

namespace orvan::sample {

namespace {

using namespace tables;
namespace fs = std::filesystem;

bool WriteCompanies(const NetworkPlan& plan, const fs::path& head_office, NetworkReport& report) {
    // Each site's town is looked up with MunicipalityById, and its id doubles as the CNPJ branch.
    struct Site {
        int id;
        int management_id;
        const char* name;
        const char* address;
        int town;
        const char* district;
    };
    static const Site kSites[] = {
        {kCompany, kCompanyManagementId, "Móveis Serra Gaúcha Indústria e Comércio Ltda",
         "Rua Marechal Deodoro, 1450", 1, "Cidade Alta"},
        {kBranch, kBranchManagementId, "Móveis Serra Gaúcha - Filial Caxias do Sul",
         "Avenida Júlio de Castilhos, 2210", 2, "Centro"},
    };
    TableWriter writer(kEmpresa, head_office / "dados/empresa.tps");
    if (!writer.create(report.error)) return false;
    Random random(plan.seed, "empresa");
    // One root is drawn per run and shared by both sites.
    uint32_t root = static_cast<uint32_t>(random.between(10000000, 99999999));
    for (const Site& site : kSites) {
        const Municipality& town = MunicipalityById(site.town);
        Company& c = writer.fresh<Company>();
        c.ID_EMPRESA = site.id;
        Put(c.NOME, site.name);
        Put(c.ENDER, site.address);
        Put(c.MUNIC, town.name);
        Put(c.BAIRR, site.district);
        c.UF = town.state;
        c.FONE = "(" + std::string(town.ddd) + ") " + RandomPhone(random, false);
        c.FAX = "(" + std::string(town.ddd) + ") " + RandomPhone(random, false);
        // FormatCnpj takes site.id as the branch number, padded to four digits.
        c.CNPJ = FormatCnpj(root, site.id); // the branch shares the head office's root
        c.IE = std::to_string(random.between(10000000, 99999999)) + "0" + std::to_string(site.id);
        c.DIR_PRODUTOS = "fotos/produtos";
        c.ID_EMP_GERENCIAL = site.management_id;
        if (!writer.add(report.error)) return false;
    }
    report.table_counts.push_back({"dados/empresa.tps", writer.added()});
    return writer.finish(report.error);
}

// One record per municipality in Municipalities(). No generator is used, so the table does not
// depend on the seed.
bool WriteMunicipalities(const fs::path& head_office, NetworkReport& report) {
    TableWriter writer(kMunicip, head_office / "dados/municip.tps");
    if (!writer.create(report.error)) return false;
    for (const Municipality& town : Municipalities()) {
        tables::Municipality& m = writer.fresh<tables::Municipality>();
        m.ID = town.id;
        // COD_RAIS is the code with its last digit removed.
        m.COD_RAIS = town.ibge / 10;
        m.CODIGO = town.ibge;
        Put(m.NOME, town.name);
        m.ESTADO = town.state;
        m.ID_REGIAO = town.region;
        // Region 4 pays 8500. Any other region pays 12000 plus 1500 per region number, so region 2
        // gives 15000.
        PutUnits(m.CST_FRETE_M3, town.region == 4 ? 8500 : 12000 + town.region * 1500);
        if (!writer.add(report.error)) return false;
    }
    report.table_counts.push_back({"dados/municip.tps", writer.added()});
    return writer.finish(report.error);
}

// One seller per id in plan.sellers, in that order.
bool WriteSellers(const NetworkPlan& plan, const fs::path& head_office, NetworkReport& report) {
    TableWriter writer(kVendedor, head_office / "dados/vendedor.tps");
    if (!writer.create(report.error)) return false;
    Random random(plan.seed, "vendedor");
    for (int id : plan.sellers) {
        PersonName person = RandomPerson(random);
        const Municipality& town = random.pick(Municipalities());
        Seller& s = writer.fresh<Seller>();
        s.ID = id;
        s.ATIVO = 1;
        Put(s.NOME, person.full);
        Put(s.ENDER, RandomStreetAddress(random));
        Put(s.BAIRRO, RandomDistrict(random));
        Put(s.MUNIC, town.name);
        s.UF = town.state;
        s.CEP = RandomCep(random, town);
        s.CGCPF = RandomCpf(random);
        Put(s.CONTATO, person.first);
        s.FONE = "(" + std::string(town.ddd) + ") " + RandomPhone(random, true);
        // The handle is cut to 22 characters before the domain.
        s.E_MAIL = AsciiHandle(person.full).substr(0, 22) + "@serragaucha.com.br";
        s.COM_VEN = random.pick({3.0, 4.0, 5.0});
        s.COM_REC = 2.0;
        s.DATA = plan.today - random.between(100, 4000);
        // The representative is the seller id divided by 10, e.g. seller 23 belongs to
        // representative 2. kHouseSeller gets 0.
        s.ID_REPRESENTANTE = static_cast<uint8_t>(id == kHouseSeller ? 0 : id / 10);
        s.SIT_ATUAL = 1;
        if (!writer.add(report.error)) return false;
    }
    report.table_counts.push_back({"dados/vendedor.tps", writer.added()});
    return writer.finish(report.error);
}

// Each representative's role sets three fields: Disabled clears LIB_COMUNICA, TwoPoints sets
// ULT_PONTO_INSTALACAO to "B", and Supervisor sets TIPO to "S". ftp_server and the plan's password
// are copied into every record.
bool WriteRepresentatives(const NetworkPlan& plan, const std::string& ftp_server, const fs::path& head_office,
                          NetworkReport& report) {
    TableWriter writer(kRepresentante, head_office / "dados/represen.tps");
    if (!writer.create(report.error)) return false;
    Random random(plan.seed, "represen");
    for (const RepresentativePlan& rep : plan.representatives) {
        const Municipality& town = random.pick(Municipalities());
        Representative& r = writer.fresh<Representative>();
        // The plan's number is stored in a uint8_t field.
        r.ID = static_cast<uint8_t>(rep.number);
        r.VERSAO = kVersion;
        Put(r.NOME, "Representações " + RandomSurname(random) + " " + RandomSurname(random) + " Ltda");
        Put(r.ENDER, RandomStreetAddress(random));
        Put(r.MUNIC, town.name);
        Put(r.BAIRR, RandomDistrict(random));
        r.UF = town.state;
        r.CEP = RandomCep(random, town);
        r.FONE = "(" + std::string(town.ddd) + ") " + RandomPhone(random, false);
        r.CGC = RandomCnpj(random);
        r.IE = std::to_string(random.between(100000000, 999999999));
        r.JURODIA = 0.033;
        r.DIAS_ATCRED = 30;
        r.LIM_CRED = 1;
        r.COM_VENDA = 1;
        r.COM_RECBTO = 1;
        r.NFSERIE1 = "1";
        r.CD_PRECO = 2;
        Put(r.PRAZO2, "30/60/90");
        r.FTP_SERVER = ftp_server;
        r.SENHA = rep.password;
        r.LIB_COMUNICA = rep.role == RepresentativeRole::Disabled ? 0 : 1;
        r.ULT_PONTO_INSTALACAO = rep.role == RepresentativeRole::TwoPoints ? "B" : "";
        r.TIPO = rep.role == RepresentativeRole::Supervisor ? "S" : "R";
        if (!writer.add(report.error)) return false;
    }
    report.table_counts.push_back({"dados/represen.tps", writer.added()});
    return writer.finish(report.error);
}

// Every link pairs plan.supervisor with one seller from plan.supervisor_links. The same list is
// copied into the report.
bool WriteSupervisorLinks(const NetworkPlan& plan, const fs::path& head_office, NetworkReport& report) {
    TableWriter writer(kSupxven, head_office / "dados/supxven.tps");
    if (!writer.create(report.error)) return false;
    for (int seller : plan.supervisor_links) {
        SupervisorLink& link = writer.fresh<SupervisorLink>();
        link.ID_SUPERVISOR = plan.supervisor;
        link.ID_VENDEDOR = seller;
        if (!writer.add(report.error)) return false;
    }
    report.supervisor_sellers = plan.supervisor_links;
    report.table_counts.push_back({"dados/supxven.tps", writer.added()});
    return writer.finish(report.error);
}

// Deletions waiting to be sent (SIT_ATUAL 1), of records that no installation has. (An entry that was sent
// is removed by the send's confirmation, so none with SIT_ATUAL 0 is kept.)
bool WriteDeletions(const NetworkPlan& plan, const fs::path& head_office, NetworkReport& report) {
    struct Entry {
        const char* table;
        int id;
    };
    // The product and client ids lie past the last ones generated, and formapag 99 lies past the
    // nine payment forms.
    const Entry entries[] = {
        {"produto", plan.products + 500},
        {"cliente", plan.clients + 1000},
        {"vendedor", 9001},
        {"formapag", 99},
        {"municip", 9999},
    };
    TableWriter writer(kRex, head_office / "dados/rex.tps");
    if (!writer.create(report.error)) return false;
    for (const Entry& entry : entries) {
        Deletion& d = writer.fresh<Deletion>();
        d.TABELA = entry.table;
        d.ID_REGISTRO = entry.id;
        d.SIT_ATUAL = 1;
        if (!writer.add(report.error)) return false;
    }
    report.table_counts.push_back({"dados/rex.tps", writer.added()});
    return writer.finish(report.error);
}

// Six consultation orders per seller, one of each kind, so that the date rules of the send keep some and
// drop some: open and recent, invoiced recently, invoiced more than 60 days ago (dropped), cancelled
// (SITUACAO 4) more than 360 days ago (dropped), cancelled recently, open and older than 60 days.
bool WriteConsultations(const NetworkPlan& plan, const Catalog& catalog, const fs::path& head_office,
                        NetworkReport& report) {
    TableWriter orders(kPedcon, head_office / "dados/pedcon.tps");
    TableWriter items(kPedicon, head_office / "dados/pedicon.tps");
    if (!orders.create(report.error) || !items.create(report.error)) return false;
    Random random(plan.seed, "pedcon");
    const char* const kColours[] = {"", "Cor: cinza", "Cor: bege", "Tecido do mostruário", "Sem almofadas"};
    // Incremented before use, so the first order is 70001. Numbering runs on across sellers.
    int number = 70000;
    for (int seller : plan.sellers) {
        for (int kind = 0; kind < 6; ++kind) {
            int32_t ordered = 0;
            int32_t invoiced = 0; // 0: not invoiced
            int situation = 1;
            // Kind 0 stays at situation 1. Kind 5 uses 2. The invoiced kinds use 3 and the
            // cancelled kinds 4.
            switch (kind) {
            case 0: ordered = plan.today - random.between(2, 45); break;
            case 1:
                ordered = plan.today - random.between(30, 90);
                invoiced = plan.today - random.between(1, 25);
                situation = 3;
                break;
            case 2:
                ordered = plan.today - random.between(120, 300);
                // Invoiced 70 to 110 days back, always past the 60 days the function's comment
                // gives.
                invoiced = plan.today - random.between(70, 110);
                situation = 3;
                break;
            case 3:
                ordered = plan.today - random.between(400, 700);
                situation = 4;
                break;
            case 4:
                ordered = plan.today - random.between(30, 200);
                situation = 4;
                break;
            default:
                ordered = plan.today - random.between(90, 300);
                situation = 2;
                break;
            }
            ++number;
            int64_t total_cents = 0;
            // Each order gets its items first and is written after them, once its total is known.
            int count = random.between(1, 4);
            for (int k = 0; k < count; ++k) {
                // Product ids run from 1 to plan.products, so catalog.price_cents must already
                // hold every product's price.
                int product = random.between(1, plan.products);
                int64_t quantity = random.between(1, 6);
                int discount = random.pick({0, 0, 500, 1000}); // percent, 2 places
                int64_t price = catalog.price_cents[static_cast<size_t>(product - 1)];
                // The discount is a percent with 2 places, and each line truncates on its own.
                // Example: 2 pieces at 234590 with 1000 (10%) give 2 * 234590 * 9000 / 10000 =
                // 422262.
                total_cents += quantity * price * (10000 - discount) / 10000;
                ConsultItem& item = items.fresh<ConsultItem>();
                item.ID_EMPRESA = kCompany;
                item.NUM_PEDIDO = number;
                item.ID_PRODUTO = product;
                Put(item.COMPLE, random.pick(kColours));
                // Quantity and unit price are multiplied by 100 before writing, while VALOR_TOTAL
                // takes total_cents as it is.
                PutUnits(item.QTDADE, quantity * 100);
                PutUnits(item.DESCP, discount);
                PutUnits(item.PRECO_UNIT, price * 100);
                if (!items.add(report.error)) return false;
            }
            ConsultOrder& o = orders.fresh<ConsultOrder>();
            o.ID_EMPRESA = kCompany;
            o.NUMERO = number;
            PutDay(o.DATA_PEDIDO, ordered);
            PutDay(o.DATA_PREV_FATUR, ordered + 15);
            // invoiced is 0 for the kinds that have no invoice, and then DATA_FATUR is not set.
            if (invoiced) PutDay(o.DATA_FATUR, invoiced);
            o.SITUACAO = static_cast<uint8_t>(situation);
            // The client comes from plan.ClientOf for this seller, which also takes the generator.
            o.ID_CLIENTE = plan.ClientOf(seller, random);
            Put(o.CONTATO, RandomPerson(random).first);
            o.ID_VENDEDOR = seller;
            Put(o.PRAZO, random.pick({"30/60/90", "À vista", "30 dias", "10 vezes"}));
            PutUnits(o.VALOR_TOTAL, total_cents);
            Put(o.OBS, situation == 4 ? "Cancelado a pedido do cliente" : "");
            o.TIPOV = 1;
            if (!orders.add(report.error)) return false;
        }
    }
    report.table_counts.push_back({"dados/pedcon.tps", orders.added()});
    report.table_counts.push_back({"dados/pedicon.tps", items.added()});
    return orders.finish(report.error) && items.finish(report.error);
}

// The bank carriers (portador.tps) in the head office's data folder; carrier 1 is the company's own
// portfolio.
bool WriteCarriers(const NetworkPlan& plan, const fs::path& data_folder, NetworkReport& report) {
    struct Carrier {
        const char* name;
        const char* bank;
        int number;
    };
    static const Carrier kList[kCarriers] = {
        {"Carteira própria", "", 0},
        {"Banco do Brasil S.A.", "Banco do Brasil", 1},
        {"Caixa Econômica Federal", "Caixa", 104},
        {"Bradesco S.A.", "Bradesco", 237},
        {"Itaú Unibanco S.A.", "Itaú", 341},
        {"Sicredi Serrana", "Sicredi", 748},
    };
    TableWriter writer(kPortador, data_folder / "portador.tps");
    if (!writer.create(report.error)) return false;
    Random random(plan.seed, "portador");
    // Every carrier uses municipality 1.
    const Municipality& town = MunicipalityById(1);
    int id = 0;
    for (const Carrier& carrier : kList) {
        BankCarrier& b = writer.fresh<BankCarrier>();
        b.ID = ++id;
        b.ID_EMPRESA = kCompany;
        Put(b.NOME_CORRENTISTA, "Móveis Serra Gaúcha Indústria e Comércio Ltda");
        Put(b.NOME, carrier.name);
        Put(b.BANCO, carrier.bank);
        b.BANCO_NUM = carrier.number;
        // The own portfolio (bank number 0) gets no agency, account or COBRA, and it takes no
        // draws.
        if (carrier.number != 0) {
            Put(b.AGENC, std::string("Agência ") + town.name);
            b.AGENCIA_NUM = random.between(100, 9999);
            b.AGENCIA_DV = std::to_string(random.between(0, 9));
            b.CC_NUM = random.between(10000, 999999);
            b.CC_DV = std::to_string(random.between(0, 9));
            b.COBRA = 1;
        }
        Put(b.MUNIC, town.name);
        b.UF = town.state;
        b.PORTA = 1;
        b.ATIVO = 1;
        if (!writer.add(report.error)) return false;
    }
    report.table_counts.push_back({"gestao/portador.tps", writer.added()});
    return writer.finish(report.error);
}

// The coded descriptions (auxiliar.tps): the portfolios (TIPO "CAR") the receivables name, and codes of
// other types with the same numbers, which only the type tells apart.
bool WriteCodedDescriptions(const fs::path& data_folder, NetworkReport& report) {
    struct Code {
        const char* type;
        int code;
        const char* description;
    };
    static const Code kCodes[] = {
        {"CAR", 1, "Carteira simples"},     {"CAR", 2, "Cobrança simples"},
        {"CAR", 3, "Cobrança caucionada"},  {"CAR", 4, "Desconto de duplicatas"},
        {"NAT", 1, "Venda de mercadorias"}, {"NAT", 2, "Prestação de serviços"},
        {"NAT", 3, "Devolução de compra"},  {"ESP", 1, "Duplicata mercantil"},
        {"ESP", 2, "Cheque pré-datado"},
    };
    // Ties the four "CAR" codes to kPortfolios. Adding a portfolio code means changing both.
    static_assert(kPortfolios == 4);
    TableWriter writer(kAuxiliar, data_folder / "auxiliar.tps");
    if (!writer.create(report.error)) return false;
    // Ids run across every type. The same CODIGO under different types is told apart only by TIPO.
    int id = 0;
    for (const Code& code : kCodes) {
        CodedDescription& c = writer.fresh<CodedDescription>();
        c.ID = ++id;
        c.TIPO = code.type;
        c.CODIGO = code.code;
        Put(c.DESCRICAO, code.description);
        c.ATIVO = 1;
        if (!writer.add(report.error)) return false;
    }
    report.table_counts.push_back({"gestao/auxiliar.tps", writer.added()});
    return writer.finish(report.error);
}

} // namespace

// The order matters: catalog must already hold the product prices for WriteConsultations. Carriers
// and coded descriptions go under data_folder, and every other table under head_office. The &&
// chain stops at the first failing table.
bool WriteHeadOfficeTables(const NetworkPlan& plan, const Catalog& catalog, const std::string& ftp_server,
                           const fs::path& head_office, const fs::path& data_folder, NetworkReport& report) {
    return WriteCompanies(plan, head_office, report) && WriteMunicipalities(head_office, report) &&
           WriteSellers(plan, head_office, report) &&
           WriteRepresentatives(plan, ftp_server, head_office, report) &&
           WriteSupervisorLinks(plan, head_office, report) && WriteDeletions(plan, head_office, report) &&
           WriteConsultations(plan, catalog, head_office, report) &&
           WriteCarriers(plan, data_folder, report) && WriteCodedDescriptions(data_folder, report);
}

} // namespace orvan::sample
