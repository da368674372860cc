// The sample's clients and partners.
#include "clients.h"

#include "cp1252.h"
#include "documents.h"
#include "names.h"
#include "places.h"
#include "random.h"
#include "table_file.h"
#include "tables.h"

#include <cstdio>

namespace orvan::sample {

namespace {

using namespace tables;

// A bank's number becomes BANC1, and its name opens the I_BAN memo.
struct Bank {
    int number;
    const char* name;
};
const Bank kBanks[] = {{1, "Banco do Brasil"}, {104, "Caixa Econômica Federal"},
                       {237, "Bradesco"},      {341, "Itaú Unibanco"},
                       {748, "Sicredi"},       {756, "Sicoob"}};

const char* const kProducts[] = {"Sofás", "Poltronas", "Colchões", "Cadeiras",
                                 "Mesas", "Decoração", "Estantes"};
// Three of the nine entries are empty, so a complement is often left blank.
const char* const kComplements[] = {"",       "",        "",       "Loja 1",  "Sala 204",
                                    "Fundos", "Bloco B", "Térreo", "Galpão 3"};
// Stored in the OBS memo after conversion to Windows-1252.
const char* const kRemarks[] = {
    "Entregar das 8h às 17h; descarga pelos fundos.",
    "Cliente pontual. Prefere contato por telefone pela manhã.",
    "Exige nota fiscal com o número do pedido de compra.",
    "Não receber entregas aos sábados.",
    "Atenção: endereço de entrega diferente do endereço de cobrança em meses de balanço.",
    "Solicita catálogo novo a cada coleção.",
};
const char* const kOccupations[] = {"Comerciante", "Arquiteta", "Designer de interiores",
                                    "Engenheiro",  "Médica",    "Professor",
                                    "Empresária",  "Advogado"};

// Formats up to two ints through snprintf into 64 characters. Longer results are cut to 63. Every
// pattern used here takes two values, and b defaults to 0.
std::string Format(const char* pattern, int a, int b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

} // namespace

// Draws a CNPJ or a CPF until one is new. taken.insert(...).second is false for a document already
// present, so duplicates are drawn again. The accepted document stays in taken.
std::string NewDocument(Random& random, std::set<std::string>& taken) {
    for (;;) {
        std::string document = random.percent(70) ? RandomCnpj(random) : RandomCpf(random);
        if (taken.insert(document).second) return document;
    }
}

void FillClient(Client& c, ClientMemos& memos, int id, int seller, const std::string& document, int32_t today,
                Random& random) {
    bool company = document.size() == 18; // a CNPJ; a CPF has 14 characters
    const Municipality& town = random.pick(Municipalities());
    std::string street = RandomStreetAddress(random);
    std::string district = RandomDistrict(random);
    std::string cep = RandomCep(random, town);
    PersonName contact = RandomPerson(random);

    c.ID = id;
    c.ATIVO = random.percent(96) ? 1 : 0;
    c.PESSO = company ? 1 : 0; // 1 a company (pessoa jurídica), 0 a person
    // A person is a final consumer (1) and a company is not (0).
    c.CONSFINAL = company ? 0 : 1;
    c.CGCPF = document;
    std::string handle;
    if (company) {
        CompanyName name = RandomCompany(random);
        Put(c.NOME, name.trading);
        Put(c.RAZAO, name.legal);
        // Zero-padded: first draw 45 and second 123 give "045/0000123".
        c.INSCR = Format("%03d/%07d", random.between(1, 999), random.between(0, 9999999));
        Put(c.RAMO_ATIV, name.activity);
        c.COD_ATIV_IR = 4754701;
        c.DT_CONST = today - random.between(400, 12000);
        c.NO_REG = Format("%05d%05d", random.between(10000, 99999), random.between(0, 99999));
        // DT_REG falls 5 to 60 days after DT_CONST, so registration never precedes constitution.
        c.DT_REG = c.DT_CONST + random.between(5, 60);
        c.FAT_ANUL = static_cast<double>(random.between(120, 9000)) * 1000.0;
        c.CAP_SOCIAL = static_cast<double>(random.between(10, 500)) * 1000.0;
        // Paid-up capital is always equal to the social capital.
        c.CAP_REALIZ = c.CAP_SOCIAL;
        c.CON_AC_PRIVADO = 1;
        c.CON_AC_NACIONAL = 1;
        c.NO_EMPREGADOS = random.between(2, 120);
        for (size_t i = 0; i < 3; ++i) Put(c.PRINC_PRODU[i], random.pick(kProducts));
        // Shares of the three PRINC_PRODU entries, which add up to 100.
        c.PERC_VENDAS = {50, 30, 20};
        handle = AsciiHandle(name.trading);
        // The handle is cut to 30 characters for the site and 25 for the e-mail before the
        // ".com.br" suffix.
        c.WWW = "www." + handle.substr(0, 30) + ".com.br";
        c.E_MAIL = "contato@" + handle.substr(0, 25) + ".com.br";
        c.CLASSE = random.pick({"A", "B", "B", "C"});
    } else {
        PersonName person = RandomPerson(random);
        // First name plus the last word of the full name. If the full name has no space, rfind
        // gives npos, npos + 1 wraps to 0, and the whole name is taken.
        Put(c.NOME, person.first + " " + person.full.substr(person.full.rfind(' ') + 1));
        Put(c.RAZAO, person.full);
        Put(c.CI1, "RG");
        c.CI2 = random.between(1000000, 99999999);
        c.ORGEX = "SSP";
        c.UF = town.state;
        c.DTEMI = today - random.between(1000, 9000);
        // Birth 20 to 70 years back, counting 365 days per year.
        c.NASCT = today - random.between(20 * 365, 70 * 365);
        c.SEXO = person.female ? 2 : 1;
        c.E_CIV = static_cast<uint8_t>(random.between(1, 4));
        // The father gets another person's first name with the client's surname. The mother gets
        // another whole name.
        Put(c.PAI, RandomPerson(random).first + " " + person.full.substr(person.full.rfind(' ') + 1));
        Put(c.MAE, RandomPerson(random).full);
        Put(c.OCUPA, random.pick(kOccupations));
        Put(c.NATUR, town.name);
        handle = AsciiHandle(person.full);
        c.E_MAIL = handle.substr(0, 26) + "@gmail.com";
        c.CLASSE = "C";
    }
    Put(c.ENDER, street);
    Put(c.COMPL, random.pick(kComplements));
    Put(c.BAIRR, district);
    c.ID_MUNICIPIO = town.id;
    Put(c.MUNIC, town.name);
    c.ESTAD = town.state;
    c.CEP = cep;
    // Delivery and billing at the same address, as most clients have it.
    Put(c.E_ENDER, street);
    Put(c.E_BAIRR, district);
    Put(c.E_MUNIC, town.name);
    c.E_ESTAD = town.state;
    c.E_CEP = cep;
    Put(c.C_ENDER, street);
    Put(c.C_BAIRR, district);
    Put(c.C_MUNIC, town.name);
    c.C_ESTAD = town.state;
    c.C_CEP = cep;
    Put(c.HOR_DESCARGA, "08:00 às 17:00");
    Put(c.PRACA, town.name);
    c.CEPPRACA = cep;
    const Bank& bank = random.pick(kBanks);
    c.BANC1 = bank.number;
    c.AGEN1 = Format("%04d-%d", random.between(100, 9999), random.between(0, 9));
    Put(c.NAGEN1, "Agência " + std::string(town.name));
    // The town's area code with a leading 0.
    c.DDD = std::string("0") + town.ddd;
    c.TELEF = RandomPhone(random, !company);
    c.DATA = today - random.between(0, 3000);
    c.VENDE = seller;
    Put(c.CONTA, contact.full);
    // Example: day 15 and month 3 give 15 * 100 + 3 = 1503.
    c.C_DM_NASCTO = random.between(1, 28) * 100 + random.between(1, 12); // day and month
    c.C_FONE = RandomPhone(random, true);
    // A multiple of 500, starting at 5 * 500 = 2500.
    c.LIMCRED = static_cast<double>(random.between(5, 200)) * 500.0;
    c.TOLATR = random.pick({5, 10, 15});
    c.LIB_CRED = 1;
    // Refers to one of the nine payment forms, ids 1 to 9.
    c.FORMA_PAG = random.between(1, 9);
    c.SIT_ATUAL = 1;
    c.ID_TIPO = company ? 1 : 2;

    // Every memo is built in UTF-8 with "\r\n" line breaks and then converted to Windows-1252. The
    // year is the registration day's year minus 1 to 20.
    memos[CLIENT_MEMO_I_BAN] =
        utf8_to_cp1252(std::string(bank.name) + ", agência " + c.AGEN1.str() + ", conta corrente " +
                       Format("%05d-%d", random.between(1000, 99999), random.between(0, 9)) +
                       ".\r\nCliente do banco desde " +
                       std::to_string(store::civil_date(today).year - random.between(1, 20)) + ".");
    memos[CLIENT_MEMO_I_COM] = utf8_to_cp1252(
        "Referências comerciais: " + RandomCompany(random).trading + ", tel. (" + std::string(town.ddd) +
        ") " + RandomPhone(random, false) + "; " + RandomCompany(random).trading +
        ".\r\nCompra em média a cada " + std::to_string(random.between(30, 120)) + " dias.");
    memos[CLIENT_MEMO_OBS] = utf8_to_cp1252(random.pick(kRemarks));
}

// A person takes no draw at all, only a company does, so the generator advances only for
// companies.
int PartnerCount(const Client& client, Random& random) {
    return client.PESSO == 1 ? random.between(1, 3) : 0;
}

void FillPartner(Partner& p, int client_id, Random& random) {
    PersonName person = RandomPerson(random);
    p.ID_CLIENTE = client_id;
    Put(p.NOME, person.full);
    p.CPF = RandomCpf(random);
    p.NACIONA = "Brasileira";
    // Example: 2010 and July give 2010 * 100 + 7 = 201007.
    p.MA_ENTRADA = random.between(1995, 2024) * 100 + random.between(1, 12); // year and month of entry
    p.VL_QUOTAS = static_cast<double>(random.between(5, 300)) * 1000.0;
    Put(p.FUNCAO, random.pick({"Sócio-administrador", "Sócio", "Sócia-gerente", "Sócio quotista"}));
}

// The partner records of each client are written right after its own record. plan.client_seller is
// read at [id - 1], so it must hold at least plan.clients entries.
bool WriteClients(const NetworkPlan& plan, const std::filesystem::path& head_office, NetworkReport& report) {
    TableWriter clients(kClientes, head_office / "dados/clientes.tps");
    TableWriter partners(kSocios, head_office / "dados/socios.tps");
    if (!clients.create(report.error) || !partners.create(report.error)) return false;
    Random random(plan.seed, "clientes");
    std::set<std::string> documents;
    ClientMemos memos;
    for (int id = 1; id <= plan.clients; ++id) {
        Client& c = clients.fresh<Client>();
        FillClient(c, memos, id, plan.client_seller[static_cast<size_t>(id - 1)],
                   NewDocument(random, documents), plan.today, random);
        // One client in ten carries no change (SIT_ATUAL 0), so a first send leaves it out: an installation
        // meets it only when its representative types it anew, and the head office, knowing its CNPJ/CPF,
        // marks it to be sent and moves the representative's copy to the head office's id.
        if (id % 10 == kUnchangedClientEvery) c.SIT_ATUAL = 0;
        // Memo slots are set before add, so each client's three memos are written with its record.
        // FillClient overwrites all three on every pass, which lets one ClientMemos be reused.
        for (size_t m = 0; m < memos.size(); ++m) clients.memo(m) = memos[m];
        // Drawn before add, but partners are written only after the client's add has succeeded.
        int count = PartnerCount(c, random);
        if (!clients.add(report.error)) return false;
        for (int k = 0; k < count; ++k) {
            FillPartner(partners.fresh<Partner>(), id, random);
            if (!partners.add(report.error)) return false;
        }
    }
    report.table_counts.push_back({"dados/clientes.tps", clients.added()});
    report.table_counts.push_back({"dados/socios.tps", partners.added()});
    // If clients.finish fails, the && skips partners.finish.
    return clients.finish(report.error) && partners.finish(report.error);
}

} // namespace orvan::sample
