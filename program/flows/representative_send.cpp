// Representative send (SendUserPackage): the clients created on this machine with their partners and the
// finished orders with their items and item accessories go into one ".usr" package, which is kept in bkp/,
// uploaded, and whose orders are then marked as transmitted.
#include "common/text.h"
#include "flows.h"

#include "run/run_status.h"
#include "sealing.h"
#include "services/archive_calls.h"
#include "settings/settings_files.h"
#include "status/delivery_ledger.h"
#include "status/package_names.h"
#include "status/receipts.h"
#include "steps.h"
#include "tables.h"

#include <chrono>
#include <climits>
#include <filesystem>
#include <set>
#include <utility>

namespace orvan {

namespace {

using store::Table;
using tables::Client;
using tables::ItemAccessory;
using tables::Order;
using tables::OrderItem;
using tables::Partner;

// Order status (VDA:SITUA): finished by the sales application and waiting for transmission, and sent.
constexpr uint8_t kOrderFinished = 2;
constexpr uint8_t kOrderTransmitted = 3;

// The exchange tables of the package, in the order they are packed.
const store::TableDef* const kPackageTables[] = {&tables::kClicom, &tables::kSoccom, &tables::kVdacom,
                                                 &tables::kVdicom, &tables::kPedacom};

// The orders that went into the package, by id and number: only these are marked as transmitted after the
// upload, so an order that the sales application finishes while the run works waits for the next run.
using SentOrders = std::set<std::pair<int32_t, int32_t>>;

// The ids of the clients that went into the package. The sales application may add a client and finish an
// order for it after the clients were written: such an order waits for the next run, which sends its
// client too, since the head office cannot place an order whose client it never received.
using SentClients = std::set<int32_t>;

// A failed write to an exchange table: its box and FALHA. False, for the caller to stop.
bool WriteFailed(RunContext& run, int code, std::string_view what) {
    RecordErrorBox(run, code, what);
    run.FALHA = 1;
    return false;
}

// Every client with an id of 900000 or more, with its partners, into tmp/clientes.sap and tmp/socios.sap;
// the clients written are added to `sent`. Stops at the first record that cannot be written.
bool WriteClients(RunContext& run, Table& clicom, Table& soccom, SentClients& sent) {
    Table& clients = run.table(tables::kClientes);
    Table& partners = run.table(tables::kSocios);
    clients.clear();
    clients.rec<Client>().ID = tables::kFirstRepresentativeClientId;
    clients.set_key(Client::KEYID);
    while (clients.next() == store::kOk) {
        clicom.copy_record_from(clients);
        if (int code = clicom.add()) return WriteFailed(run, code, "ao gravar cliente/comunicação.");
        const int32_t id = clients.rec<Client>().ID;
        sent.insert(id);
        partners.clear();
        partners.rec<Partner>().ID_CLIENTE = id;
        partners.set_key(Partner::KEYID_CLIENTE);
        while (partners.next() == store::kOk && partners.rec<Partner>().ID_CLIENTE == id) {
            soccom.copy_record_from(partners);
            if (int code = soccom.add())
                return WriteFailed(run, code, "ao gravar socios/cliente/comunicação.");
        }
    }
    return true;
}

// One order's items and their accessories into tmp/peditens.sap and tmp/pedacess.sap. Stops at the first
// record that cannot be written.
bool WriteOrderItems(RunContext& run, int32_t order_id, Table& vdicom, Table& pedacom) {
    Table& items = run.table(tables::kVendasI);
    Table& accessories = run.table(tables::kPedacessorio);
    items.clear();
    items.rec<OrderItem>().ID_VENDA = order_id;
    items.rec<OrderItem>().PRODU = INT32_MIN; // the first item of the order, whatever its product
    items.set_key(OrderItem::KEYID);
    while (items.next() == store::kOk && items.rec<OrderItem>().ID_VENDA == order_id) {
        vdicom.copy_record_from(items);
        if (int code = vdicom.add()) return WriteFailed(run, code, "ao gravar itens/pedidos/comunicação.");
        const int32_t item_id = items.rec<OrderItem>().ID_VENDASI;
        accessories.clear();
        accessories.rec<ItemAccessory>().ID_VENDASI = item_id;
        accessories.set_key(ItemAccessory::KEYID_VENDASI);
        while (accessories.next() == store::kOk && accessories.rec<ItemAccessory>().ID_VENDASI == item_id) {
            pedacom.copy_record_from(accessories);
            if (int code = pedacom.add())
                return WriteFailed(run, code, "ao gravar acessórios/pedidos/comunicação.");
        }
    }
    return true;
}

// Whether `id` is a client of this machine that is here now but did not go into the package: the sales
// application added it after the clients were written. (A client that is not here at all is no reason to
// hold an order back: it would never go.)
bool ClientAddedMeanwhile(RunContext& run, int32_t id, const SentClients& sent) {
    if (id < tables::kFirstRepresentativeClientId || sent.contains(id)) return false;
    Table& clients = run.table(tables::kClientes);
    clients.clear();
    clients.rec<Client>().ID = id;
    return clients.get(Client::KEYID) == store::kOk;
}

// Every order waiting for transmission, with its items and their accessories, into tmp/pedidos.sap,
// tmp/peditens.sap and tmp/pedacess.sap; the orders written are added to `sent`. An order for a client added
// meanwhile waits for the next run. An order whose items
// cannot be written leaves FALHA set and the later orders are still written; an order that cannot be
// written stops them.
void WriteOrders(RunContext& run, Table& vdacom, Table& vdicom, Table& pedacom, const SentClients& clients,
                 SentOrders& sent) {
    Table& orders = run.table(tables::kVendas);
    orders.set_physical();
    while (orders.next() == store::kOk) {
        const Order& order = orders.rec<Order>();
        if (order.SITUA != kOrderFinished) continue;
        if (ClientAddedMeanwhile(run, order.CLIEN, clients)) continue;
        vdacom.copy_record_from(orders);
        if (int code = vdacom.add()) {
            WriteFailed(run, code, "ao gravar pedidos/comunicação.");
            return;
        }
        sent.emplace(order.ID, order.NUMER);
        WriteOrderItems(run, order.ID, vdicom, pedacom);
        Log(run, "Pedido # " + std::to_string(order.NUMER) + " gerado para transmissão");
    }
}

// Ends buffered writing on an exchange table; a failure means its records are not in the file.
void FlushExchangeTable(RunContext& run, Table& table, std::string_view what) {
    if (int code = table.flush()) WriteFailed(run, code, what);
}

// Marks the orders of the uploaded package as transmitted (SITUA 3). An order whose status changed since it
// was written (the sales application took it back) keeps its status.
void ConfirmSentOrders(RunContext& run, const SentOrders& sent) {
    Show(run, "Confirmando dados transmitidos...");
    Table& orders = run.table(tables::kVendas);
    orders.begin_buffered();
    orders.set_physical();
    while (orders.next() == store::kOk) {
        Order& order = orders.rec<Order>();
        if (order.SITUA != kOrderFinished || !sent.contains({order.ID, order.NUMER})) continue;
        order.SITUA = kOrderTransmitted;
        if (int code = orders.update()) {
            WriteFailed(run, code, "ao gravar pedidos.");
            break;
        }
    }
    if (int code = orders.flush()) WriteFailed(run, code, "ao gravar pedidos.");
}

// Packs the five exchange tables into tmp/NAME, one call per file; every call is made even after one
// failed. False (FALHA set) when any failed.
bool PackPackage(RunContext& run, const std::string& name) {
    bool packed = true;
    for (const store::TableDef* def : kPackageTables)
        if (!PackFiles(run.ui, std::string(def->path), TmpPath(name))) packed = false;
    // The receipts last: a reader from before them finds every item it knows where it always was.
    if (!PackFiles(run.ui, TmpPath(kReceiptsItem), TmpPath(name))) packed = false;
    if (!packed) run.FALHA = 1;
    return packed;
}

// A package sent that no receipt of the head office named after this many of its packages were loaded,
// or after kResendDaysKey days (orvan.cfg, [Orvan]; kDefaultResendDays without it), goes up again.
constexpr int kResendAfterPackages = 2;
constexpr const char* kResendDaysKey = "ReenvioDias";
constexpr int kDefaultResendDays = 3;

int ResendDays() {
    const std::string text = ReadSetting(kOrvanCfg, "Orvan", kResendDaysKey, "");
    int days = 0;
    return ParseCount(text, days) && days <= 9999 ? days : kDefaultResendDays;
}

// Whole days from `from` to `to` by the calendar.
long DaysBetween(const LocalTime& from, const LocalTime& to) {
    auto days = [](const LocalTime& t) {
        return std::chrono::sys_days(std::chrono::year(t.year) / t.month / t.day).time_since_epoch().count();
    };
    return long(days(to) - days(from));
}

// Sends again, from their copies in bkp/, the packages that wait too long for a receipt: each under a new
// name (its content, and so its digest, stays), the copy in bkp/ taking the new name. False when FALHA is
// set.
bool ResendUnacknowledged(RunContext& run, DeliveryLedger& ledger) {
    const std::string own = OwnInstallation(run);
    const int days = ResendDays();
    const LocalTime now = run.clock();
    // A head office from before receipts acknowledges nothing: what it was sent is not sent again.
    for (auto it = ledger.entries.rbegin(); it != ledger.entries.rend(); ++it) {
        if (it->kind != LedgerKind::Loaded || it->name.find("_config") != std::string::npos) continue;
        if (it->note == kNoReceiptsNote) return true;
        break;
    }
    for (std::size_t i = 0; i < ledger.entries.size(); ++i) {
        LedgerEntry& e = ledger.entries[i];
        if (e.kind != LedgerKind::Sent || e.installation != own || e.acknowledged) continue;
        const bool due = e.count >= kResendAfterPackages || (e.at && DaysBetween(*e.at, now) >= days);
        if (!due || !LocalFileExists(BackupPath(e.name))) continue;
        const std::string old = e.name;
        std::string name =
            NewPackageName(run, run.settings.ID_REPRESENTANTE, run.settings.PONTO_INSTALACAO.view(), ".usr");
        if (name.empty()) return false;
        std::error_code ec;
        std::filesystem::rename(BackupPath(old), BackupPath(name), ec);
        if (!ec)
            std::filesystem::copy_file(BackupPath(name), TmpPath(name),
                                       std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            ErrorBox(run, "Erro ao copiar o arquivo (" + old + ") para " + std::string(kTmpFolder));
            run.FALHA = 1;
            return false;
        }
        const bool sent = SendSealedPackage(run, name, {}, HeadOfficeRecipient(run));
        DeleteLocalFile(TmpPath(name));
        if (!sent) return false;
        const std::string text =
            "O pacote " + old + " não teve recibo da matriz: reenviado como " + name + ".";
        Show(run, text);
        Log(run, text);
        LedgerEntry& again = ledger.entries[i];
        again.name = name;
        again.at = run.clock();
        again.count = 0;
        WriteDeliveryLedger(run, ledger);
    }
    return true;
}

// The exchange tables written for the package: tmp/*.sap.
void DeleteExchangeTables() {
    for (const store::TableDef* def : kPackageTables) store::Table::remove_file(std::string(def->path));
    DeleteLocalFile(TmpPath(kReceiptsItem));
}

// Writes the exchange tables and packs, keeps, uploads and confirms the package. The exchange tables are
// left in tmp/ for the caller to remove.
void BuildAndSendPackage(RunContext& run) {
    Show(run, "Preparando arquivo de clientes...");
    SentClients sent_clients;
    {
        Table clicom(tables::kClicom), soccom(tables::kSoccom);
        if (!RecreateTable(run, clicom) || !RecreateTable(run, soccom)) return;
        Table& clients = run.table(tables::kClientes);
        clicom.begin_buffered();
        soccom.begin_buffered();
        clients.begin_buffered();
        WriteClients(run, clicom, soccom, sent_clients);
        FlushExchangeTable(run, clicom, "ao gravar cliente/comunicação.");
        FlushExchangeTable(run, soccom, "ao gravar socios/cliente/comunicação.");
        clients.flush();
    }
    if (run.FALHA) return;

    Show(run, "Preparando arquivo de pedidos...");
    SentOrders sent;
    {
        Table vdacom(tables::kVdacom), vdicom(tables::kVdicom), pedacom(tables::kPedacom);
        if (!RecreateTable(run, vdacom) || !RecreateTable(run, vdicom) || !RecreateTable(run, pedacom))
            return;
        Table& orders = run.table(tables::kVendas);
        Table& items = run.table(tables::kVendasI);
        for (Table* table : {&vdacom, &vdicom, &pedacom, &orders, &items}) table->begin_buffered();
        WriteOrders(run, vdacom, vdicom, pedacom, sent_clients, sent);
        FlushExchangeTable(run, vdacom, "ao gravar pedidos/comunicação.");
        FlushExchangeTable(run, vdicom, "ao gravar itens/pedidos/comunicação.");
        FlushExchangeTable(run, pedacom, "ao gravar acessórios/pedidos/comunicação.");
        orders.flush();
        items.flush();
    }
    if (run.FALHA) return;

    DeliveryLedger ledger = DeliveryLedger::Read();
    if (!ResendUnacknowledged(run, ledger)) return;

    // The installation point's letter is part of the name (01A_20261213_104951.usr), so the points of one
    // representative never name their packages alike.
    std::string name =
        NewPackageName(run, run.settings.ID_REPRESENTANTE, run.settings.PONTO_INSTALACAO.view(), ".usr");
    if (name.empty()) return;
    const std::string own = OwnInstallation(run);
    if (!WriteReceipts(TmpPath(kReceiptsItem), name, ledger.receipts({own}))) {
        ErrorBox(run, "Erro ao gravar o arquivo: " + TmpPath(kReceiptsItem));
        run.FALHA = 1;
        return;
    }
    Show(run, "Compactando arquivos para transmissão...");
    DeleteLocalFile(TmpPath(name)); // a leftover of a run that ended in the middle would refuse the items
    // The copy in bkp/ is made before the upload and stays whatever the upload does; without it nothing is
    // uploaded, and the orders wait for the next run. The upload may move the package to a later name. In a
    // secure network the package is sealed to the head office, which takes it only from the installation
    // its name claims.
    if (PackPackage(run, name) && CopyToBackup(run, name)) {
        const std::string digest = ContentDigest(TmpPath(name));
        if (SendSealedPackage(run, name, {}, HeadOfficeRecipient(run))) {
            // Kept in bkp/ and in the ledger until a receipt of the head office names it.
            ledger.entries.push_back(NewEntry(LedgerKind::Sent, own, name, digest, run.clock()));
            WriteDeliveryLedger(run, ledger);
            ConfirmSentOrders(run, sent);
        }
    }
    DeleteLocalFile(TmpPath(name));
}

} // namespace

void SendUserPackage(RunContext& run) {
    SetAction(run, "Preparando e transmitindo arquivos...");
    BuildAndSendPackage(run);
    DeleteExchangeTables();
}

} // namespace orvan
