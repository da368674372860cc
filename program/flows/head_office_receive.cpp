// Head-office receive (ReceiveUserPackages): every ".usr" package that the representatives uploaded is
// downloaded, tested and imported (orders with their items and item accessories, and the clients the
// representatives created), then deleted from the server; a package that cannot be imported is kept in bkp/.
//
// An import may be cut short at any moment (the program killed, the machine off) while the package is still
// on the server; the next run imports it again. Orders are idempotent by their number, so an order must
// never stand in the local tables without everything that belongs to it. The local tables are separate
// files with no commit across them, so each order is written last, after its items and their accessories,
// and the tables are committed in that order of dependency (partners, clients, accessories, items, orders)
// once per order: what a cut leaves behind is at most the items, accessories or partners of an order or
// client that was never written. Those leftovers carry the id that the next import gives the same order (or
// client) again, and are deleted before that id is used.
#include "flows.h"
#include "received_packages.h"

#include "common/text.h"
#include "head_office_send.h"
#include "run/run_status.h"
#include "sealing.h"
#include "services/archive_calls.h"
#include "services/ftp_session.h"
#include "status/delivery_ledger.h"
#include "status/exchange_record.h"
#include "status/receipts.h"
#include "steps.h"
#include "tables.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

namespace orvan {

namespace {

using store::Table;
using tables::Client;
using tables::ItemAccessory;
using tables::Order;
using tables::OrderItem;
using tables::Partner;

// The exchange tables of one package and the local tables it is imported into.
struct Import {
    RunContext& run;
    Table vdacom{tables::kVdacom};
    Table vdicom{tables::kVdicom};
    Table pedacom{tables::kPedacom};
    Table clicom{tables::kClicom};
    Table soccom{tables::kSoccom};
    Table& orders;
    Table& items;
    Table& accessories;
    Table& clients;
    Table& partners;
    int sender = 0;       // in a secure network, the representative that signed the package; 0 otherwise
    bool complete = true; // every order of the package is now at the head office, whole
    std::string reason;   // why not, for the box that keeps the package aside

    explicit Import(RunContext& run_, int sender_)
        : run(run_), orders(run_.table(tables::kVendas)), items(run_.table(tables::kVendasI)),
          accessories(run_.table(tables::kPedacessorio)), clients(run_.table(tables::kClientes)),
          partners(run_.table(tables::kSocios)), sender(sender_) {}

    // A record that could not be written: its box; the package is then kept.
    void write_failed(int code, std::string_view what) {
        RecordErrorBox(run, code, what);
        complete = false;
        reason = "nem todos os seus pedidos puderam ser gravados";
    }
};

// The exchange files an import reads, deleted before each package is extracted.
const char* const kExchangeFiles[] = {"tmp/clientes.sap", "tmp/socios.sap",  "tmp/pedidos.sap",
                                      "tmp/peditens.sap", "tmp/municip.sap", "tmp/pedacess.sap"};

// The highest value of a table's id key, 0 when the table is empty; nothing when it cannot be read.
std::optional<int32_t> LastId(Table& table, int key, int32_t (*id)(Table&)) {
    table.set_key_last(key);
    int code = table.previous();
    if (code == store::kRecordNotAvailable) return 0;
    if (code != store::kOk) return std::nullopt;
    return id(table);
}

// The next id after `last`, unless it would not fit the field.
std::optional<int32_t> NextId(int32_t last) {
    if (last == INT32_MAX) return std::nullopt;
    return last + 1;
}

// Deleting what an import that was cut short left behind. Each deletes every record of the key value; the
// read goes on after a deleted record, so nothing is skipped.

void DeleteAccessoriesOfItem(Import& in, int32_t item_id) {
    in.accessories.clear();
    in.accessories.rec<ItemAccessory>().ID_VENDASI = item_id;
    in.accessories.set_key(ItemAccessory::KEYID_VENDASI);
    while (in.accessories.next() == store::kOk && in.accessories.rec<ItemAccessory>().ID_VENDASI == item_id)
        in.accessories.erase();
}

void DeleteItemsOfOrder(Import& in, int32_t order_id) {
    in.items.clear();
    in.items.rec<OrderItem>().ID_VENDA = order_id;
    in.items.rec<OrderItem>().PRODU = INT32_MIN;
    in.items.set_key(OrderItem::KEYID);
    while (in.items.next() == store::kOk && in.items.rec<OrderItem>().ID_VENDA == order_id) {
        int32_t item_id = in.items.rec<OrderItem>().ID_VENDASI;
        in.items.erase();
        DeleteAccessoriesOfItem(in, item_id);
    }
}

void DeletePartnersOfClient(Import& in, int32_t client_id) {
    in.partners.clear();
    in.partners.rec<Partner>().ID_CLIENTE = client_id;
    in.partners.set_key(Partner::KEYID_CLIENTE);
    while (in.partners.next() == store::kOk && in.partners.rec<Partner>().ID_CLIENTE == client_id)
        in.partners.erase();
}

// The client that an order created on a representative machine is to point to: the head-office client with
// the same CNPJ/CPF (marked changed, SIT_ATUAL 1), or the received client added under a new id with its
// partners. 0 when the package does not hold the client, its CNPJ/CPF is blank, or it cannot be added.
int32_t ImportRepresentativeClient(Import& in) {
    const int32_t received_id = in.vdacom.rec<Order>().CLIEN;
    in.clicom.clear();
    in.clicom.rec<Client>().ID = received_id;
    if (in.clicom.get(Client::KEYID) != store::kOk || in.clicom.rec<Client>().CGCPF.blank()) {
        in.clients.clear();
        return 0;
    }

    in.clients.clear();
    in.clients.rec<Client>().CGCPF = in.clicom.rec<Client>().CGCPF.view();
    if (in.clients.get(Client::KEYCGC) == store::kOk) {
        in.clients.rec<Client>().SIT_ATUAL = 1;
        if (int code = in.clients.update()) in.write_failed(code, "ao gravar clientes.");
        return in.clients.rec<Client>().ID;
    }

    std::optional<int32_t> highest =
        LastId(in.clients, Client::KEYID, [](Table& t) -> int32_t { return t.rec<Client>().ID; });
    std::optional<int32_t> new_id;
    if (highest)
        new_id = *highest < tables::kFirstRepresentativeClientId
                     ? tables::kFirstHeadOfficeIdOfRepresentativeClient
                     : NextId(*highest);
    if (!new_id) {
        // The table cannot be read, or its highest id leaves no id after it.
        in.write_failed(highest ? int(store::kDuplicateKey) : in.clients.error_code(), "ao gravar clientes.");
        in.clients.clear();
        return 0;
    }

    // The partners first, the client last: a client never stands without its partners.
    DeletePartnersOfClient(in, *new_id);
    in.soccom.clear();
    in.soccom.rec<Partner>().ID_CLIENTE = received_id;
    in.soccom.set_key(Partner::KEYID_CLIENTE);
    while (in.soccom.next() == store::kOk && in.soccom.rec<Partner>().ID_CLIENTE == received_id) {
        in.partners.copy_record_from(in.soccom);
        in.partners.rec<Partner>().ID_CLIENTE = *new_id;
        if (int code = in.partners.add()) in.write_failed(code, "ao gravar socios.");
    }

    in.clients.clear();
    in.clients.copy_record_from(in.clicom);
    in.clients.rec<Client>().ID = *new_id;
    if (int code = in.clients.add()) {
        in.write_failed(code, "ao gravar clientes.");
        DeletePartnersOfClient(in, *new_id);
        in.clients.clear();
        return 0;
    }
    return *new_id;
}

// The received items of the order being imported, renumbered from the last item id on and pointing to the
// new order id, each followed by its accessories. False when the items cannot be numbered: the order must
// not be written.
bool ImportOrderItems(Import& in, int32_t received_order_id, int32_t new_order_id) {
    std::optional<int32_t> counter = LastId(in.items, OrderItem::KEYID_VENDASI, [](Table& t) -> int32_t {
        return t.rec<OrderItem>().ID_VENDASI;
    });
    if (!counter) {
        in.write_failed(in.items.error_code(), "ao gravar itens do pedido.");
        return false;
    }
    in.vdicom.clear();
    in.vdicom.rec<OrderItem>().ID_VENDA = received_order_id;
    in.vdicom.rec<OrderItem>().PRODU = INT32_MIN;
    in.vdicom.set_key(OrderItem::KEYID);
    while (in.vdicom.next() == store::kOk && in.vdicom.rec<OrderItem>().ID_VENDA == received_order_id) {
        counter = NextId(*counter);
        if (!counter) {
            in.write_failed(store::kDuplicateKey, "ao gravar itens do pedido.");
            return false;
        }
        DeleteAccessoriesOfItem(in, *counter);
        in.items.copy_record_from(in.vdicom);
        in.items.rec<OrderItem>().ID_VENDASI = *counter;
        in.items.rec<OrderItem>().ID_VENDA = new_order_id;
        if (int code = in.items.add()) {
            // The item is not there, so neither are its accessories: they would point to no item.
            in.write_failed(code, "ao gravar itens do pedido.");
            continue;
        }
        const int32_t received_item_id = in.vdicom.rec<OrderItem>().ID_VENDASI;
        in.pedacom.clear();
        in.pedacom.rec<ItemAccessory>().ID_VENDASI = received_item_id;
        in.pedacom.set_key(ItemAccessory::KEYID_VENDASI);
        while (in.pedacom.next() == store::kOk &&
               in.pedacom.rec<ItemAccessory>().ID_VENDASI == received_item_id) {
            in.accessories.copy_record_from(in.pedacom);
            in.accessories.rec<ItemAccessory>().ID_VENDASI = *counter;
            if (int code = in.accessories.add()) {
                in.write_failed(code, "ao gravar acessórios/pedidos.");
                in.run.FALHA = 1;
                break;
            }
        }
    }
    return true;
}

// Commits what one order wrote, in the order of dependency, the order itself last. When an earlier table
// cannot be committed, the order is taken back, so that it is never committed without what belongs to it.
// False after the box.
bool CommitOrder(Import& in, std::optional<int32_t> added_order_id) {
    struct Step {
        Table& table;
        std::string_view what;
    } steps[] = {{in.partners, "ao gravar socios."},
                 {in.clients, "ao gravar clientes."},
                 {in.accessories, "ao gravar acessórios/pedidos."},
                 {in.items, "ao gravar itens do pedido."},
                 {in.orders, "ao gravar pedidos."}};
    for (Step& step : steps) {
        if (int code = step.table.flush()) {
            in.write_failed(code, step.what);
            in.run.FALHA = 1;
            if (added_order_id && &step.table != &in.orders) {
                in.orders.clear();
                in.orders.rec<Order>().ID = *added_order_id;
                if (in.orders.get(Order::KEYID) == store::kOk) in.orders.erase();
                in.orders.flush();
            }
            return false;
        }
        // A commit may have waited for another program's lock on the table: the window catches up.
        in.run.ui.process_events();
    }
    return true;
}

// A received order that is not imported: the box and the log line say why, and the package is kept.
void RefuseOrder(Import& in, const std::string& why) {
    const std::string text =
        "Pedido # " + std::to_string(in.vdacom.rec<Order>().NUMER) + " não foi importado: " + why + ".";
    ErrorBox(in.run, text);
    Log(in.run, text);
    in.complete = false;
    in.reason = "nem todos os seus pedidos foram aceitos";
}

// Whether the order the head office holds under a number is the received one: the fields the import copies
// as they came (the id, the client of a new client and the status are the head office's own).
bool SameOrder(const Order& held, const Order& received) {
    return held.ID_EMPRESA == received.ID_EMPRESA && held.DATA == received.DATA &&
           held.VENDE == received.VENDE && held.FORMAPAG == received.FORMAPAG &&
           held.TOTAL == received.TOTAL && held.TOTPR == received.TOTPR;
}

// Imports the order in the VDACOM buffer, unless the head office has its number already. False when the
// import of the package must stop.
bool ImportOrder(Import& in) {
    Order& received = in.vdacom.rec<Order>();
    Log(in.run, "Pedido # " + std::to_string(received.NUMER) + " recebido pela comunicação");
    // In a secure network a representative sends the orders of its own sellers only.
    if (in.sender != 0 && !SellsFor(in.run, in.sender, received.VENDE)) {
        RefuseOrder(in, "o vendedor " + std::to_string(received.VENDE) + " não é do representante " +
                            TwoDigits(in.sender));
        return true;
    }
    in.orders.clear();
    in.orders.rec<Order>().NUMER = received.NUMER;
    int found = in.orders.get(Order::KEYNUMER);
    if (found == store::kOk) {
        // The same order again (its package was imported before, or in part): nothing to do. In a secure
        // network another order under the same number is reported, and its package kept, rather than
        // dropped unseen.
        if (in.sender != 0 && !SameOrder(in.orders.rec<Order>(), received))
            RefuseOrder(in, "a matriz já tem um pedido com este número e outro conteúdo");
        return true;
    }
    if (found != store::kRecordNotFound) {
        in.write_failed(found, "ao gravar pedidos.");
        return true;
    }

    // Nor does it attribute a client it made to another representative's seller.
    if (in.sender != 0 && received.CLIEN >= tables::kFirstRepresentativeClientId) {
        in.clicom.clear();
        in.clicom.rec<Client>().ID = received.CLIEN;
        const int32_t client_seller =
            in.clicom.get(Client::KEYID) == store::kOk ? in.clicom.rec<Client>().VENDE : 0;
        if (client_seller != 0 && !SellsFor(in.run, in.sender, client_seller)) {
            RefuseOrder(in, "o cliente novo " + std::to_string(received.CLIEN) + " é do vendedor " +
                                std::to_string(client_seller) + ", que não é do representante " +
                                TwoDigits(in.sender));
            return true;
        }
    }
    for (Table* table : {&in.partners, &in.clients, &in.accessories, &in.items, &in.orders})
        table->begin_buffered();
    const int32_t received_order_id = received.ID;
    if (received.CLIEN >= tables::kFirstRepresentativeClientId)
        received.CLIEN = ImportRepresentativeClient(in);

    std::optional<int32_t> last =
        LastId(in.orders, Order::KEYID, [](Table& t) -> int32_t { return t.rec<Order>().ID; });
    std::optional<int32_t> new_id = last ? NextId(*last) : std::nullopt;
    std::optional<int32_t> added;
    if (!new_id) {
        in.write_failed(last ? int(store::kDuplicateKey) : in.orders.error_code(), "ao gravar pedidos.");
    } else {
        // No order has the new id yet: items under it are leftovers of an import that was cut short.
        DeleteItemsOfOrder(in, *new_id);
        if (ImportOrderItems(in, received_order_id, *new_id)) {
            in.orders.copy_record_from(in.vdacom);
            in.orders.rec<Order>().ID = *new_id;
            if (int code = in.orders.add()) in.write_failed(code, "ao gravar pedidos.");
            else added = new_id;
        }
        if (!added) DeleteItemsOfOrder(in, *new_id); // the order is skipped with its items
    }
    return CommitOrder(in, added);
}

// Opens the five exchange tables of the package; a package without item accessories has none. False after
// the box when one is missing, damaged or holds what its fields cannot.
bool OpenExchangeTables(Import& in) {
    if (!LocalFileExists(std::string(tables::kPedacom.path)) && !RecreateTable(in.run, in.pedacom))
        return false;
    for (Table* table : {&in.vdacom, &in.vdicom, &in.pedacom, &in.clicom, &in.soccom})
        if (!table->is_open() && !OpenReceivedTable(in.run, *table)) return false;
    return true;
}

// The items taken out of a representative's package: its four tables, and its item accessories when it
// has them. Nothing else is extracted: a logo2.wmf in it would replace the head office's tmp/logo2.wmf,
// which goes out in every representative's package.
constexpr std::string_view kPackageItems[] = {"pedidos.sap", "peditens.sap", "clientes.sap", "socios.sap",
                                              "pedacess.sap"};
// What is looked at before anything is extracted: the tables, and the receipts a package may carry.
constexpr std::string_view kCheckedItems[] = {"pedidos.sap", "peditens.sap", "clientes.sap",
                                              "socios.sap",  "pedacess.sap", kReceiptsItem};
// A package without item accessories has no file of them; every other item must be there.
constexpr std::string_view kOptionalItem = "pedacess.sap";

// What a package carried: its orders and the clients created at the installation, and the receipts for
// what the installation loaded.
struct PackageContent {
    int orders = 0;
    int new_clients = 0;
    bool opened = false; // its tables were accepted: whatever the import did, the package is the sender's
    bool has_receipts = false; // false from an installation from before receipts
    std::vector<Receipt> receipts;
};

// Imports the package NAME, downloaded as tmp/LOCAL, and tells what it carried. Nothing when every order of
// it is now at the head office, whole; otherwise, after the boxes, why not (the caller keeps the package
// aside). `sender`, in a secure network, is the representative that signed it (0 otherwise).
std::optional<std::string> ImportUserPackage(RunContext& run, const std::string& name, int sender,
                                             PackageContent& content) {
    Show(run, "Descompactando o arquivo " + name + "...");
    for (const char* file : kExchangeFiles) Table::remove_file(file);
    const std::string package = TmpPath(LocalPackageName(name));
    bool extracted = true;
    for (std::string_view item : kPackageItems)
        if (!UnpackArchive(run.ui, std::string(item), package, item == kOptionalItem)) extracted = false;
    if (!extracted) return "falta um item do pacote ou ele não pôde ser descompactado";
    // A package from before receipts has none.
    const std::string receipts = TmpPath(kReceiptsItem);
    DeleteLocalFile(receipts);
    if (!UnpackArchive(run.ui, std::string(kReceiptsItem), package, true))
        return "os recibos do pacote não puderam ser descompactados";

    Import in(run, sender);
    if (!OpenExchangeTables(in)) return "uma tabela do pacote não foi aceita";
    content.orders = int(std::max<int64_t>(0, in.vdacom.count()));
    content.new_clients = int(std::max<int64_t>(0, in.clicom.count()));
    content.opened = true;
    content.has_receipts = LocalFileExists(receipts);
    content.receipts = ReadReceipts(receipts);
    DeleteLocalFile(receipts);
    Show(run, "Atualizando tabela de pedidos...");
    in.vdacom.set_physical();
    int code;
    while ((code = in.vdacom.next()) == store::kOk)
        if (!ImportOrder(in)) break;
    if (code != store::kOk && code != store::kRecordNotAvailable) {
        ErrorBox(run, "Erro (" + std::to_string(code) + ") ao ler o arquivo: " + in.vdacom.name());
        in.complete = false;
        in.reason = "a tabela " + in.vdacom.name() + " do pacote está danificada";
    }
    if (in.complete) return std::nullopt;
    return in.reason;
}

// The package of the installation whose content was imported (or repeated) before, or null.
const LedgerEntry* RepeatedContent(DeliveryLedger& ledger, const std::string& sender,
                                   const std::string& digest) {
    for (LedgerKind kind : {LedgerKind::Imported, LedgerKind::Repeated})
        if (const LedgerEntry* e = ledger.find_digest(kind, digest); e && e->installation == sender) return e;
    return nullptr;
}

// What the head office put on the server for an installation and that is gone from there without a
// receipt is noted with the moment it was first found gone. The settings files stay on the server; the
// packages are taken by their installation, whose next package acknowledges them. False when the listing
// passed its bounds (its box is shown).
bool NoteVanishedPackages(RunContext& run, DeliveryLedger& ledger, const LocalTime& now) {
    // Only a listing that succeeded tells what is gone: a failed one would read as an empty folder.
    std::vector<std::string> on_server;
    if (!FtpListFiles(run.connection, "*.adm", on_server)) {
        if (FtpLastError(run.connection) != kFtpListingTooLong) return true;
        ErrorBox(run, "Erro ao receber a lista de arquivos do servidor|" + ListingTooLongText());
        run.FALHA = 1;
        return false;
    }
    for (std::string& name : on_server) name = std::string(TrimRight(name));
    std::sort(on_server.begin(), on_server.end());
    bool changed = false;
    for (LedgerEntry& e : ledger.entries) {
        if (e.kind != LedgerKind::Sent || e.acknowledged || e.gone || !e.note.empty()) continue;
        if (std::binary_search(on_server.begin(), on_server.end(), e.name)) continue;
        e.gone = now;
        changed = true;
    }
    if (changed) WriteDeliveryLedger(run, ledger);
    return true;
}

// Notes a package received from `sender`: imported (its receipts acknowledge what the installation loaded)
// or refused with the reason. A package the installation made after one of the head office's packages was
// found gone, and which does not acknowledge it, shows that the installation never got it: it is lost and
// goes up again with the next send, and so is one sent before a package the installation acknowledges.
void NoteReceivedPackage(RunContext& run, DeliveryLedger& ledger, const std::string& name,
                         const std::string& sender, const std::string& digest, const PackageContent& content,
                         const std::optional<std::string>& refused, const LocalTime& started) {
    const LocalTime now = run.clock();
    if (!content.opened) {
        ledger.entries.push_back(
            {LedgerKind::Refused, sender, name, digest, now, {}, {}, 0, 0, refused.value_or("")});
        WriteDeliveryLedger(run, ledger);
        return;
    }
    std::string note = refused ? "importado em parte: " + *refused : "";
    if (!content.has_receipts) note += (note.empty() ? "" : "; ") + std::string(kNoReceiptsNote);
    ledger.entries.push_back(
        {LedgerKind::Imported, sender, name, digest, now, {}, {}, content.orders, content.new_clients, note});
    ledger.acknowledge(sender, content.receipts, now);
    if (!content.has_receipts) {
        // Nothing it got can be told from what it lost.
        WriteDeliveryLedger(run, ledger);
        return;
    }
    bool later_acknowledged = false;
    for (auto it = ledger.entries.rbegin(); it != ledger.entries.rend(); ++it) {
        LedgerEntry& e = *it;
        if (e.kind != LedgerKind::Sent || e.installation != sender ||
            e.name.find("_config") != std::string::npos)
            continue;
        if (e.acknowledged) {
            later_acknowledged = true;
            continue;
        }
        if (!e.note.empty()) continue;
        if (later_acknowledged || (e.gone && LaterThan(started, *e.gone))) {
            e.note = kLostNote;
            Log(run, "A instalação " + sender + " não recebeu o pacote " + e.name + ": ele será reenviado.");
        }
    }
    WriteDeliveryLedger(run, ledger);
}

} // namespace

void ReceiveUserPackages(RunContext& run) {
    SetAction(run, "Recebendo e atualizando arquivos...");
    Show(run, "Recebendo lista de arquivos...");
    const std::vector<std::string> packages = ListServerFiles(run, "*.usr");
    if (run.FALHA) return; // the listing failed: its box is shown
    DeliveryLedger ledger = DeliveryLedger::Read();
    const LocalTime started = run.clock();
    if (!NoteVanishedPackages(run, ledger, started)) return;
    if (packages.empty()) {
        Show(run, "Não há arquivo para ser recebido.");
        return;
    }
    for (const std::string& name : packages) {
        Download download = ReceivePackage(run, name);
        if (download == Download::Failed) return;
        if (download == Download::LeftOnServer) continue;
        // In a secure network a package is taken only sealed to the head office, signed by the
        // installation its name claims and newer than the last one taken from it; what no trusted sender
        // sealed is nobody's and is not kept, a genuine copy sent again is kept aside below.
        const std::string sender = PackageSender(name);
        const ReceivedSeal seal = OpenReceivedFile(run, name, sender, kPackageTrack);
        if (seal.failed) return;
        std::optional<std::string> refused = seal.refused;
        if (refused && seal.untrusted) {
            DiscardRefusedFile(run, name, *refused);
            ledger.entries.push_back(
                {LedgerKind::Refused, sender, name, "", run.clock(), {}, {}, 0, 0, *refused});
            WriteDeliveryLedger(run, ledger);
            if (!DeleteServerFile(run, name)) return;
            continue;
        }
        const std::string digest = refused ? std::string() : ContentDigest(TmpPath(LocalPackageName(name)));
        const LedgerEntry* before = refused ? nullptr : RepeatedContent(ledger, sender, digest);
        if (before) {
            // Sent again by an installation that had no receipt for it: nothing new, acknowledged again.
            const std::string text =
                "O arquivo " + name + " traz o conteúdo de " + before->name + ", já importado: nada de novo.";
            Show(run, text);
            Log(run, text);
            ledger.entries.push_back(NewEntry(LedgerKind::Repeated, sender, name, digest, run.clock()));
            WriteDeliveryLedger(run, ledger);
            DeleteLocalFile(TmpPath(LocalPackageName(name)));
            if (!RecordReceivedSeal(run, seal)) return;
            if (!DeleteServerFile(run, name)) return;
            continue;
        }
        if (!refused) {
            Show(run, "Testando o arquivo " + name + "...");
            refused = CheckPackageItems(run, name, kCheckedItems);
        }
        const int signer = run.secure.active && !sender.empty() ? std::stoi(sender.substr(0, 2)) : 0;
        PackageContent content;
        if (!refused) refused = ImportUserPackage(run, name, signer, content);
        // A package that was not wholly imported is kept aside before the server copy goes; when it cannot
        // be kept, the server copy stays.
        bool kept = !refused || KeepPackageAside(run, name, *refused);
        DeleteLocalFile(TmpPath(LocalPackageName(name)));
        if (kept) {
            RecordReceivedPackage(run.ui, name, run.clock(), content.orders, content.new_clients, !refused);
            NoteReceivedPackage(run, ledger, name, sender, digest, content, refused, started);
        }
        // Its sequence is recorded after the import and before the server copy goes (RecordReceivedSeal).
        if (kept && !RecordReceivedSeal(run, seal)) return;
        if (kept && !DeleteServerFile(run, name)) return;
    }
}

} // namespace orvan
