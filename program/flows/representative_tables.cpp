// The tables the head office writes for one representative (its configuration, sellers, clients with their
// partners, receivables from the management database and consultation orders) and the confirmation of its
// sellers and clients once its package is on the server.
#include "head_office_send.h"

#include "common/text.h"
#include "cp1252.h"
#include "security/password.h"
#include "services/database.h"
#include "steps.h"
#include "tables.h"
#include "text_lines.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvan {

namespace {

using namespace tables;

constexpr Byte kSent = 2;                    // SIT_ATUAL of a record in the current send
constexpr int32_t kReceiptDays = 60;         // settled receivables and invoiced orders stay this long
constexpr int32_t kCancelledOrderDays = 360; // cancelled consultation orders stay this long
constexpr Byte kCancelledOrder = 4;          // SITUACAO of a cancelled consultation order

void Fail(RunContext& run, int code, std::string_view what, std::string_view caption = "Erro") {
    RecordErrorBox(run, code, what, caption);
    run.FALHA = 1;
}

store::Table& Representatives(RunContext& run) { return run.table(kRepresentante); }
const Representative& CurrentRepresentative(RunContext& run) {
    return Representatives(run).rec<Representative>();
}

// Calls `each(seller)` for every seller of representative `rep_id` (by KEYID_REPRESENTANTE) until it
// returns false.
template <typename F> void ForEachSellerOf(store::Table& sellers, int rep_id, F each) {
    sellers.clear();
    sellers.rec<Seller>().ID_REPRESENTANTE = static_cast<Byte>(rep_id);
    if (sellers.set_key(Seller::KEYID_REPRESENTANTE) != store::kOk) return;
    while (sellers.next() == store::kOk && sellers.rec<Seller>().ID_REPRESENTANTE == rep_id)
        if (!each(sellers.rec<Seller>())) return;
}

// Whether a date lies more than `days` days before `today` (a day number). No date counts as long ago.
bool OlderThan(const Date& date, int32_t today, int32_t days) {
    return date.empty() || today - store::day_number(date.civil()) > days;
}

// A day number as the database writes dates: yyyy-mm-dd.
std::string SqlDate(int32_t day_number) {
    store::CivilDate date = store::civil_date(day_number);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year % 10000, date.month % 100, date.day % 100);
    return text;
}

std::string ElapsedText(std::chrono::steady_clock::duration elapsed) {
    long long seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// ---- Configuration, sellers, clients ----

bool WriteConfiguration(RunContext& run) {
    Show(run, "Preparando arquivo de configuração...");
    store::Table config(kCfgcom);
    if (!RecreateTable(run, config)) {
        run.FALHA = 1;
        return false;
    }
    config.copy_record_from(Representatives(run));
    // A secure network's settings file carries no password: the installation checks its user's password
    // against a verifier of it.
    if (run.secure.active) {
        Representative& published = config.rec<Representative>();
        const std::string verifier = PasswordVerifier(published.SENHA.raw());
        if (verifier.empty()) {
            Fail(run, store::kDriverError, "ao gravar configuração/comunicação.");
            config.close();
            return false;
        }
        published.SENHA = verifier;
    }
    if (config.add() != store::kOk) Fail(run, config.error_code(), "ao gravar configuração/comunicação.");
    config.close();
    return run.FALHA == 0;
}

// Whether supervisor `supervisor` sees seller `seller` (dados/supxven.tps).
bool Supervises(store::Table& links, int32_t supervisor, int32_t seller) {
    links.clear();
    links.rec<SupervisorLink>().ID_SUPERVISOR = supervisor;
    links.rec<SupervisorLink>().ID_VENDEDOR = seller;
    return links.get(SupervisorLink::KEYSUPXVEN) == store::kOk;
}

} // namespace

bool SellsFor(RunContext& run, int32_t representative, int32_t seller) {
    store::Table& representatives = run.table(kRepresentante);
    representatives.clear();
    representatives.rec<Representative>().ID = static_cast<Byte>(representative);
    if (representative < 1 || representative > 99 || representatives.get(Representative::KEYID) != store::kOk)
        return false;
    if (representatives.rec<Representative>().TIPO == "S")
        return Supervises(run.table(kSupxven), representative, seller);
    store::Table& sellers = run.table(kVendedor);
    sellers.clear();
    sellers.rec<Seller>().ID = seller;
    return sellers.get(Seller::KEYID) == store::kOk &&
           sellers.rec<Seller>().ID_REPRESENTANTE == representative;
}

namespace {

// Every seller of the representative (a supervisor's: those linked to it) is sent, changed or not.
bool WriteSellers(RunContext& run, SentMarks& marks) {
    Show(run, "Preparando arquivo de vendedores...");
    store::Table exchange(kVencom);
    if (!RecreateTable(run, exchange)) {
        run.FALHA = 1;
        return false;
    }
    const Representative& rep = CurrentRepresentative(run);
    const bool supervisor = rep.TIPO == "S";
    store::Table& sellers = run.table(kVendedor);
    store::Table& links = run.table(kSupxven);
    sellers.set_physical();
    while (sellers.next() == store::kOk) {
        Seller& seller = sellers.rec<Seller>();
        if (supervisor ? !Supervises(links, rep.ID, seller.ID) : seller.ID_REPRESENTANTE != rep.ID) continue;
        const Byte before = seller.SIT_ATUAL;
        seller.SIT_ATUAL = kSent;
        exchange.copy_record_from(sellers);
        if (sellers.update() != store::kOk) {
            Fail(run, sellers.error_code(), "ao gravar vendedor.");
            break;
        }
        marks.sellers.emplace_back(sellers.position(), before);
        if (exchange.add() != store::kOk) {
            Fail(run, exchange.error_code(), "ao gravar vendedor/comunicação.");
            break;
        }
    }
    exchange.close();
    return run.FALHA == 0;
}

// Copies the partners of client `client` into the exchange table. A failed copy shows its box, sets FALHA
// and leaves the client's other partners.
void WritePartners(RunContext& run, store::Table& exchange, int32_t client) {
    store::Table& partners = run.table(kSocios);
    partners.clear();
    partners.rec<Partner>().ID_CLIENTE = client;
    if (partners.set_key(Partner::KEYID_CLIENTE) != store::kOk) return;
    while (partners.next() == store::kOk && partners.rec<Partner>().ID_CLIENTE == client) {
        exchange.copy_record_from(partners);
        if (exchange.add() != store::kOk) {
            Fail(run, exchange.error_code(), "ao gravar socios/cliente/comunicação.");
            return;
        }
    }
}

// The places in the file of the clients of these sellers, found through CLI:KEYVENDE and put in physical
// order: the clients a walk over every client would pick, in the order it would meet them, without a visit
// to the clients of every other representative.
std::vector<int64_t> ClientPlaces(store::Table& clients, const std::vector<int32_t>& sellers) {
    std::vector<int64_t> places;
    for (int32_t seller : sellers) {
        clients.clear();
        clients.rec<Client>().VENDE = seller;
        if (clients.set_key(Client::KEYVENDE) != store::kOk) continue;
        while (clients.next() == store::kOk && clients.rec<Client>().VENDE == seller)
            places.push_back(clients.position());
    }
    std::sort(places.begin(), places.end());
    return places;
}

// The changed clients (every one with "Atualizar todos os Clientes") of the representative's sellers, with
// their partners, in physical order. Clients above 900000, which the head office numbered for what its
// representatives created, are never sent back; 900000 itself is a head-office id like those below it. The
// marks and the copies are written in one stretch per table, as the products are.
bool WriteClients(RunContext& run, SentMarks& marks) {
    Show(run, "Preparando arquivo de clientes...");
    store::Table clients_out(kClicom);
    store::Table partners_out(kSoccom);
    if (!RecreateTable(run, clients_out) || !RecreateTable(run, partners_out)) {
        run.FALHA = 1;
        return false;
    }
    std::vector<int32_t> sellers;
    ForEachSellerOf(run.table(kVendedor), CurrentRepresentative(run).ID, [&](const Seller& seller) {
        sellers.push_back(seller.ID);
        return true;
    });
    store::Table& clients = run.table(kClientes);
    const std::vector<int64_t> places = ClientPlaces(clients, sellers);
    clients.begin_buffered();
    clients_out.begin_buffered();
    partners_out.begin_buffered();
    uint64_t done = 0;
    for (int64_t place : places) {
        ShowRecordProgress(run, ++done, places.size());
        // Read again as it is now: a client deleted since is passed over, one moved to another seller too.
        int read = clients.reget(place);
        if (read == store::kRecordNotFound) continue;
        if (read != store::kOk) break;
        Client& client = clients.rec<Client>();
        if (client.ID > kFirstRepresentativeClientId ||
            std::find(sellers.begin(), sellers.end(), client.VENDE) == sellers.end())
            continue;
        if (client.SIT_ATUAL == 0 && !run.options.TODOS_CLIENTES) continue;
        const Byte before = client.SIT_ATUAL;
        client.SIT_ATUAL = kSent;
        clients_out.copy_record_from(clients); // with its memos
        if (clients.update() != store::kOk) {
            Fail(run, clients.error_code(), "ao gravar cliente.");
            break;
        }
        marks.clients.emplace_back(place, before);
        if (clients_out.add() != store::kOk) {
            Fail(run, clients_out.error_code(), "ao gravar cliente/comunicação.");
            break;
        }
        WritePartners(run, partners_out, client.ID);
    }
    // A stretch that cannot be written leaves the clients unmarked or the copies missing: a failure too.
    if (clients.flush() != store::kOk && !run.FALHA) Fail(run, clients.error_code(), "ao gravar cliente.");
    if (clients_out.flush() != store::kOk && !run.FALHA)
        Fail(run, clients_out.error_code(), "ao gravar cliente/comunicação.");
    if (partners_out.flush() != store::kOk && !run.FALHA)
        Fail(run, partners_out.error_code(), "ao gravar socios/cliente/comunicação.");
    clients_out.close();
    partners_out.close();
    return run.FALHA == 0;
}

// ---- Receivables ----

// The receivables of one representative are read in one statement for all its sellers, and the latest
// receipts of those that are settled in one statement per kReceiptBatch of them, instead of a statement
// per seller and per settled receivable: on a database at the far end of a network each statement costs a
// round trip, and a representative has thousands of receivables.
constexpr size_t kReceiptBatch = 1000; // receivable ids in one receipts statement

// The latest receipt of a settled receivable: its date (for the 60-day rule) and its "bom" date (written
// in the line).
struct LatestReceipt {
    Date data{};
    Date bom{};
};

// The files the receivables are read from and written to, open for the length of WriteReceivablesFile,
// and the carrier and portfolio names looked up meanwhile.
//
// The names are kept for one representative's step: portador.tps and auxiliar.tps are small and a step
// asks them the same few keys thousands of times. They are read afresh by the next representative's step,
// so a name that another program changes between two representatives reaches the next package; one
// changed in the middle of a step reaches the rest of that step no more than it would have reached the
// lines written before it.
struct ReceivableFiles {
    explicit ReceivableFiles(Database& database)
        : receivables(database, DbReceivable::layout(), "tandro.ctr"),
          receipts(database, DbReceipt::layout(), "tandro.recbtos") {}

    SqlTable receivables;
    SqlTable receipts;
    store::Table carriers{kPortador};
    store::Table portfolios{kAuxiliar};
    store::TextFile text{std::string(kCtrText)};
    std::unordered_map<int32_t, std::string> carrier_names;   // NOME by carrier ID, blank when none
    std::unordered_map<int32_t, std::string> portfolio_names; // DESCRICAO by portfolio code, blank when none
};

// Opens the files in order; on failure shows the box, sets FALHA and leaves the rest to the destructors.
bool OpenReceivableFiles(RunContext& run, ReceivableFiles& files) {
    if (int code = files.receivables.open(); code != store::kOk) {
        Fail(run, code, "ao abrir arquivo de CTR!");
        return false;
    }
    if (int code = files.receipts.open(); code != store::kOk) {
        Fail(run, code, "ao abrir arquivo de recebimentos!");
        return false;
    }
    const std::string folder(TrimRight(run.settings.PASTA_DADOS.view()));
    files.carriers.set_name(folder + "/portador.tps");
    files.portfolios.set_name(folder + "/auxiliar.tps");
    for (store::Table* table : {&files.carriers, &files.portfolios}) {
        if (int code = table->open(store::AccessMode::ReadWriteShared); code != store::kOk) {
            ErrorBox(run, "Erro (" + std::to_string(code) + ") ao abrir arquivo \"" +
                              cp1252_to_utf8(table->name()) + "\").");
            run.FALHA = 1;
            return false;
        }
    }
    int code = files.text.create();
    if (code == store::kOk) code = files.text.open(store::AccessMode::ReadWriteDenyWrite);
    if (code == store::kOk) code = files.text.begin_buffered(); // a scratch file, packed once it is whole
    if (code != store::kOk) {
        Fail(run, code, "ao abrir o arquivo: " + files.text.name());
        return false;
    }
    return true;
}

// The company's id in the management database: ID_EMP_GERENCIAL of the configured company, 0 without one.
int32_t ManagementCompanyId(RunContext& run) {
    store::Table& companies = run.table(kEmpresa);
    companies.clear();
    companies.rec<Company>().ID_EMPRESA = run.options.company;
    if (companies.get(Company::KEYID) != store::kOk) companies.clear();
    return companies.rec<Company>().ID_EMP_GERENCIAL;
}

// Numbers as a list for an SQL "IN (...)".
template <typename It> std::string SqlList(It first, It last) {
    std::string list;
    for (It i = first; i != last; ++i) {
        if (!list.empty()) list += ',';
        list += std::to_string(*i);
    }
    return list;
}

// The representative's receivables of the company, open ones and those settled since `limit`, in the order
// of `sellers` and, within a seller, in the order the table holds them (the order of one statement per
// seller). A refused statement or read is shown; the rows read until then are kept.
std::vector<DbReceivable> ReadReceivables(RunContext& run, SqlTable& table, int32_t company,
                                          const std::vector<int32_t>& sellers, const std::string& limit) {
    std::vector<DbReceivable> rows;
    if (sellers.empty()) return rows;
    auto show_refusal = [&](int code) {
        ErrorBox(run, table.error_text(), "Erro (" + std::to_string(code) + ")/CTR");
    };
    if (int code = table.send("SELECT * FROM ONLY tandro.ctr WHERE id_empresa=" + std::to_string(company) +
                              " AND cod_vendedor IN (" + SqlList(sellers.begin(), sellers.end()) +
                              ") AND (dt_baixa>='" + limit + "' or dt_baixa IS NULL) ORDER BY ctid;");
        code != store::kOk)
        show_refusal(code);
    int code;
    while ((code = table.next()) == store::kOk) rows.push_back(table.rec<DbReceivable>());
    if (code != store::kRecordNotAvailable) show_refusal(code);
    auto place = [&](int32_t seller) {
        return std::find(sellers.begin(), sellers.end(), seller) - sellers.begin();
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const DbReceivable& a, const DbReceivable& b) {
        return place(a.COD_VENDEDOR) < place(b.COD_VENDEDOR);
    });
    return rows;
}

// A receivable with less than 0.01 left to pay is settled: its latest receipt decides whether it goes out.
bool Settled(const DbReceivable& row) { return row.SALDO.units() < 1; }

// The latest receipt (the greatest "bom") of every settled receivable that has one. A refused statement or
// read is shown as ExecSql shows it; the receivables it left without a receipt go out as unpaid.
std::unordered_map<int32_t, LatestReceipt> ReadLatestReceipts(RunContext& run, SqlTable& table,
                                                              const std::vector<DbReceivable>& rows) {
    std::vector<int32_t> ids;
    for (const DbReceivable& row : rows)
        if (Settled(row)) ids.push_back(row.ID_CTR);
    std::unordered_map<int32_t, LatestReceipt> latest;
    for (size_t at = 0; at < ids.size(); at += kReceiptBatch) {
        auto end = ids.begin() + static_cast<ptrdiff_t>(std::min(ids.size(), at + kReceiptBatch));
        const std::string statement =
            "SELECT DISTINCT ON (id_ctr) * FROM ONLY tandro.recbtos WHERE id_ctr IN (" +
            SqlList(ids.begin() + static_cast<ptrdiff_t>(at), end) + ") ORDER BY id_ctr, bom DESC;";
        if (table.send(statement) != store::kOk) {
            ShowSqlError(run.ui, table.error_text(), statement, table.error_code());
            continue;
        }
        int code;
        while ((code = table.next()) == store::kOk) {
            const DbReceipt& receipt = table.rec<DbReceipt>();
            latest.try_emplace(receipt.ID_CTR, LatestReceipt{receipt.DATA, receipt.BOM});
        }
        if (code != store::kRecordNotAvailable) ShowSqlError(run.ui, table.error_text(), statement, code);
    }
    table.clear();
    return latest;
}

// The name of carrier `id` (blank when portador.tps has none), looked up once per step.
const std::string& CarrierName(ReceivableFiles& files, int32_t id) {
    auto [name, fresh] = files.carrier_names.try_emplace(id);
    if (fresh) {
        files.carriers.clear();
        files.carriers.rec<BankCarrier>().ID = id;
        if (files.carriers.get(BankCarrier::KEYID) != store::kOk) files.carriers.clear();
        name->second = files.carriers.rec<BankCarrier>().NOME.raw();
    }
    return name->second;
}

// The description of portfolio `code` (auxiliar.tps, TIPO "CAR"; blank when none), looked up once per step.
const std::string& PortfolioName(ReceivableFiles& files, int32_t code) {
    auto [name, fresh] = files.portfolio_names.try_emplace(code);
    if (fresh) {
        files.portfolios.clear();
        files.portfolios.rec<CodedDescription>().TIPO = "CAR";
        files.portfolios.rec<CodedDescription>().CODIGO = code;
        if (files.portfolios.get(CodedDescription::KEYCODIGO) != store::kOk) files.portfolios.clear();
        name->second = files.portfolios.rec<CodedDescription>().DESCRICAO.raw();
    }
    return name->second;
}

// Writes the lines of the receivables that go out: a settled one only with a receipt of the last 60 days,
// or as unpaid (RECBT 0, SALDO the whole value) when it has no receipt. False when tmp/ctr.sap could not be
// written.
bool WriteReceivableLines(RunContext& run, ReceivableFiles& files, std::vector<DbReceivable>& rows,
                          const std::unordered_map<int32_t, LatestReceipt>& receipts, int32_t today) {
    for (DbReceivable& row : rows) {
        Date latest{};
        if (Settled(row)) {
            if (auto receipt = receipts.find(row.ID_CTR); receipt != receipts.end()) {
                if (OlderThan(receipt->second.data, today, kReceiptDays)) continue;
                latest = receipt->second.bom;
            } else {
                row.RECBT.set_units(0);
                row.SALDO.set_units(row.VALOR.units());
            }
        }
        // A file cut short would replace the representative's receivables with part of them.
        if (WriteReceivableLine(files.text, row, latest, CarrierName(files, row.PORTA),
                                PortfolioName(files, row.COD_CARTEIRA)) != store::kOk) {
            Fail(run, files.text.error_code(), "ao gravar o arquivo: " + files.text.name());
            return false;
        }
    }
    return true;
}

} // namespace

void WriteReceivablesFile(RunContext& run) {
    // A run without the program's database reads from one never opened, which refuses the connection.
    Database unopened;
    ReceivableFiles files(run.database ? *run.database : unopened);
    if (!OpenReceivableFiles(run, files)) return;
    const int32_t company = ManagementCompanyId(run);
    const int32_t today = DayNumber(run.clock());
    std::vector<int32_t> sellers;
    ForEachSellerOf(run.table(kVendedor), CurrentRepresentative(run).ID, [&](const Seller& seller) {
        sellers.push_back(seller.ID);
        return true;
    });
    std::vector<DbReceivable> rows =
        ReadReceivables(run, files.receivables, company, sellers, SqlDate(today - kReceiptDays));
    const std::unordered_map<int32_t, LatestReceipt> receipts = ReadLatestReceipts(run, files.receipts, rows);
    WriteReceivableLines(run, files, rows, receipts, today);
    if (files.text.close() != store::kOk && !run.FALHA) // the lines still buffered
        Fail(run, files.text.error_code(), "ao gravar o arquivo: " + files.text.name());
}

// ---- Consultation orders ----

namespace {

// Creates an exchange table empty and opens it. False after "Erro (code) ao abrir o arquivo: PATH" and FALHA.
bool CreateExchangeTable(RunContext& run, store::Table& table) {
    int code = table.create();
    if (code == store::kOk) code = table.open(store::AccessMode::ReadWriteDenyWrite);
    if (code == store::kOk) return true;
    Fail(run, code, "ao abrir o arquivo: " + table.name());
    return false;
}

// Orders invoiced more than 60 days ago, and cancelled orders placed more than 360 days ago, stay home.
bool OrderLeftOut(const ConsultOrder& order, int32_t today) {
    if (order.SITUACAO == kCancelledOrder && OlderThan(order.DATA_PEDIDO, today, kCancelledOrderDays))
        return true;
    return !order.DATA_FATUR.empty() && OlderThan(order.DATA_FATUR, today, kReceiptDays);
}

// Copies the items of order number `number`, of every company. A failed copy is shown; the next follows.
void WriteOrderItems(RunContext& run, store::Table& exchange, int32_t number) {
    store::Table& items = run.table(kPedicon);
    items.clear();
    items.rec<ConsultItem>().NUM_PEDIDO = number;
    items.rec<ConsultItem>().ID_EMPRESA = INT32_MIN;
    if (items.set_key(ConsultItem::KEYNUM_PEDIDO) != store::kOk) return;
    while (items.next() == store::kOk && items.rec<ConsultItem>().NUM_PEDIDO == number) {
        exchange.copy_record_from(items);
        if (exchange.add() != store::kOk)
            RecordErrorBox(run, exchange.error_code(), "ao gravar item do pedido consulta");
    }
}

void WriteSellerOrders(RunContext& run, store::Table& orders_out, store::Table& items_out, int32_t seller,
                       int32_t today) {
    store::Table& orders = run.table(kPedcon);
    orders.clear();
    orders.rec<ConsultOrder>().ID_VENDEDOR = seller;
    if (orders.set_key(ConsultOrder::KEYID_VENDEDOR) != store::kOk) return;
    while (orders.next() == store::kOk && orders.rec<ConsultOrder>().ID_VENDEDOR == seller) {
        const ConsultOrder& order = orders.rec<ConsultOrder>();
        if (!run.options.TODOS_PEDIDOS && OrderLeftOut(order, today)) continue;
        orders_out.copy_record_from(orders);
        if (orders_out.add() != store::kOk)
            RecordErrorBox(run, orders_out.error_code(), "ao gravar pedido consulta", "Erro1");
        WriteOrderItems(run, items_out, order.NUMERO);
    }
}

} // namespace

void WriteOrderConsultations(RunContext& run) {
    store::Table orders_out(kPedconCom);
    store::Table items_out(kPediconCom);
    if (!CreateExchangeTable(run, orders_out) || !CreateExchangeTable(run, items_out)) return;
    orders_out.begin_buffered();
    items_out.begin_buffered();
    const int32_t today = DayNumber(run.clock());
    ForEachSellerOf(run.table(kVendedor), CurrentRepresentative(run).ID, [&](const Seller& seller) {
        WriteSellerOrders(run, orders_out, items_out, seller.ID, today);
        return true;
    });
    // Copies that never reach the file would leave the representative without its orders.
    if (orders_out.flush() != store::kOk)
        Fail(run, orders_out.error_code(), "ao gravar pedido consulta", "Erro1");
    if (items_out.flush() != store::kOk)
        Fail(run, items_out.error_code(), "ao gravar item do pedido consulta");
    orders_out.close();
    items_out.close();
}

void PrepareRepresentativeTables(RunContext& run) {
    SentMarks marks;
    PrepareRepresentativeTables(run, marks);
}

void PrepareRepresentativeTables(RunContext& run, SentMarks& marks) {
    if (!WriteConfiguration(run) || !WriteSellers(run, marks) || !WriteClients(run, marks)) return;

    Show(run, "Preparando arquivo de contas a receber...");
    const auto started = std::chrono::steady_clock::now();
    WriteReceivablesFile(run);
    Show(run, "Arquivo do CTR gerado (" + ElapsedText(std::chrono::steady_clock::now() - started) + ")...");

    Show(run, "Preparando arquivo de pedidos consulta...");
    WriteOrderConsultations(run);
}

void ConfirmRepresentativeData(RunContext& run) {
    ConfirmRepresentativeData(run, CurrentRepresentative(run).ID, SentMarks{});
}

// Sellers and clients are confirmed in one stretch each; one that cannot be written keeps its records
// marked, and they go out again next time.
void ConfirmRepresentativeData(RunContext& run, int32_t representative, const SentMarks& next) {
    Show(run, "Confirmando dados transmitidos...");
    std::unordered_set<int64_t> marked_again;
    for (const auto& [place, before] : next.sellers) marked_again.insert(place);
    store::Table& sellers = run.table(kVendedor);
    std::vector<int32_t> seller_ids;
    sellers.begin_buffered();
    ForEachSellerOf(sellers, representative, [&](Seller& seller) {
        seller_ids.push_back(seller.ID);
        if (seller.SIT_ATUAL != kSent || marked_again.count(sellers.position())) return true;
        seller.SIT_ATUAL = 0;
        if (sellers.update() == store::kOk) return true;
        Fail(run, sellers.error_code(), "ao gravar vendedor.");
        return false;
    });
    if (sellers.flush() != store::kOk && !run.FALHA) Fail(run, sellers.error_code(), "ao gravar vendedor.");
    if (run.FALHA) return;

    store::Table& clients = run.table(kClientes);
    clients.begin_buffered();
    for (int32_t seller : seller_ids) {
        clients.clear();
        clients.rec<Client>().VENDE = seller;
        if (clients.set_key(Client::KEYVENDE) != store::kOk) continue;
        while (!run.FALHA && clients.next() == store::kOk && clients.rec<Client>().VENDE == seller) {
            Client& client = clients.rec<Client>();
            if (client.SIT_ATUAL != kSent) continue;
            client.SIT_ATUAL = 0;
            if (clients.update() != store::kOk) Fail(run, clients.error_code(), "ao gravar cliente.");
        }
    }
    if (clients.flush() != store::kOk && !run.FALHA) Fail(run, clients.error_code(), "ao gravar cliente.");
}

namespace {

// Gives each record marked at a place its mark from before, while it still carries the mark 2, in one
// stretch.
template <typename R>
void TakeBackMarksOf(store::Table& table, const std::vector<std::pair<int64_t, uint8_t>>& marked) {
    if (marked.empty()) return;
    table.begin_buffered();
    for (const auto& [place, before] : marked) {
        if (before == kSent || table.reget(place) != store::kOk) continue;
        R& record = table.rec<R>();
        if (record.SIT_ATUAL != kSent) continue;
        record.SIT_ATUAL = before;
        if (table.update() != store::kOk) break;
    }
    table.flush();
}

} // namespace

void TakeBackMarks(RunContext& run, const SentMarks& marks) {
    TakeBackMarksOf<Seller>(run.table(kVendedor), marks.sellers);
    TakeBackMarksOf<Client>(run.table(kClientes), marks.clients);
}

} // namespace orvan
