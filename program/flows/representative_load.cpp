// Loading a head-office package into a representative's local tables, table by table.
#include "representative_load.h"
#include "steps.h"

#include "cp1252.h"
#include "text_file.h"
#include "text_lines.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

using tables::Accessory;
using tables::Client;
using tables::Company;
using tables::ConsultItem;
using tables::ConsultOrder;
using tables::Deletion;
using tables::Municipality;
using tables::Order;
using tables::Partner;
using tables::PaymentForm;
using tables::Product;
using tables::Receivable;
using tables::Seller;

bool ReceivedTables::open(RunContext& run) {
    for (store::Table* table : {&deletions, &products, &payment_forms, &municipalities, &companies, &sellers,
                                &clients, &partners, &consult_orders, &consult_items})
        if (!OpenReceivedTable(run, *table)) return false;
    return true;
}

void ReceivedTables::close() {
    for (store::Table* table : {&deletions, &products, &payment_forms, &municipalities, &companies, &sellers,
                                &clients, &partners, &consult_orders, &consult_items})
        table->close();
}

void FlushBuffered(RunContext& run, store::Table& table) {
    if (int code = table.flush(); code != store::kOk) {
        RecordErrorBox(run, code, "ao gravar " + table.name() + ".");
        run.FALHA = 1;
    }
}

namespace {

// A read that fails before the end of a file from outside is damage in it: its box and FALHA, and the
// reading stops there.
void ReadFailed(RunContext& run, int code, const std::string& path) {
    ErrorBox(run, "Erro (" + std::to_string(code) + ") ao ler o arquivo: " + path);
    run.FALHA = 1;
}

// The next record of an exchange table in the order set on it; false at the end.
bool NextReceived(RunContext& run, store::Table& received) {
    int code = received.next();
    if (code == store::kOk) return true;
    if (code != store::kRecordNotAvailable) ReadFailed(run, code, received.name());
    return false;
}

// The next line of a text exchange file; false at the end.
bool NextLine(RunContext& run, store::TextFile& file, std::string& line) {
    int code = file.next_line(line);
    if (code == store::kOk) return true;
    if (code != store::kRecordNotAvailable) ReadFailed(run, code, file.name());
    return false;
}

// Opens a text exchange file; on failure "Erro (code) ao abrir o arquivo "PATH"" and FALHA.
bool OpenTextFile(RunContext& run, store::TextFile& file) {
    int code = file.open(store::AccessMode::ReadWriteDenyWrite);
    if (code == store::kOk) return true;
    ErrorBox(run, "Erro (" + std::to_string(code) + ") ao abrir o arquivo \"" + file.name() + "\"");
    run.FALHA = 1;
    return false;
}

// Adds the buffer as a new record or updates the record that was found; its box on failure.
void Write(RunContext& run, store::Table& table, bool found, std::string_view what,
           std::string_view caption = "Erro") {
    int code = found ? table.update() : table.add();
    if (code != store::kOk) RecordErrorBox(run, code, what, caption);
}

// Deletes the current record; its box on failure.
void EraseCurrent(RunContext& run, store::Table& table, std::string_view what) {
    if (int code = table.erase(); code != store::kOk) RecordErrorBox(run, code, what);
}

// Deletes the record whose `key` values the buffer holds. A record that is not there is no failure.
void DeleteIfPresent(RunContext& run, store::Table& table, int key, std::string_view what) {
    int code = table.get(key);
    if (code == store::kRecordNotFound) return;
    if (code == store::kOk) EraseCurrent(run, table, what);
    else RecordErrorBox(run, code, what);
}

// Every record of an exchange table, added to the local table or replacing the local record of equal
// `key` values.
void UpsertAll(RunContext& run, store::Table& local, store::Table& received, int key, std::string_view what,
               std::string_view caption = "Erro") {
    uint64_t done = 0;
    received.set_physical();
    while (NextReceived(run, received)) {
        if (int code = Upsert(local, received, key); code != store::kOk)
            RecordErrorBox(run, code, what, caption);
        ShowRecordProgress(run, ++done);
    }
}

// A "produto" entry carries no company: the product goes in every company that has it.
void DeleteProductEverywhere(RunContext& run, int32_t id) {
    store::Table& products = run.table(tables::kProduto);
    products.clear();
    products.rec<Product>().ID = id;
    products.rec<Product>().ID_EMPRESA = std::numeric_limits<int32_t>::min();
    products.set_key(Product::KEYID);
    while (products.next() == store::kOk && products.rec<Product>().ID == id)
        EraseCurrent(run, products, "ao excluir produto.");
}

// Every local partner of a client.
void DeletePartners(RunContext& run, int32_t client_id) {
    store::Table& partners = run.table(tables::kSocios);
    partners.clear();
    partners.rec<Partner>().ID_CLIENTE = client_id;
    partners.set_key(Partner::KEYID_CLIENTE);
    while (partners.next() == store::kOk && partners.rec<Partner>().ID_CLIENTE == client_id)
        EraseCurrent(run, partners, "ao excluir socios.");
}

// The partners of a received client replace its local ones.
void ReplacePartners(RunContext& run, store::Table& received, int32_t client_id) {
    DeletePartners(run, client_id);
    store::Table& partners = run.table(tables::kSocios);
    received.clear();
    received.rec<Partner>().ID_CLIENTE = client_id;
    received.set_key(Partner::KEYID_CLIENTE);
    while (NextReceived(run, received) && received.rec<Partner>().ID_CLIENTE == client_id) {
        partners.copy_record_from(received);
        Write(run, partners, false, "ao gravar socios.");
    }
}

// The local client a received one stands for, into the buffer of `clients`: the one with its CNPJ/CPF
// when it carries one, otherwise the one with its id. A client whose CNPJ/CPF the head office corrected is
// no longer found by the old text, and is then found by its id.
bool FindLocalClient(store::Table& clients, const Client& received) {
    if (!received.CGCPF.blank()) {
        clients.clear();
        clients.rec<Client>().CGCPF = received.CGCPF;
        if (clients.get(Client::KEYCGC) == store::kOk) return true;
    }
    clients.clear();
    clients.rec<Client>().ID = received.ID;
    return clients.get(Client::KEYID) == store::kOk;
}

// Positions the key KEYNUM_PEDIDO before the first consultation item of order number `number`. The number
// alone names an order's items: they are taken in every company.
void SetConsultItemsOf(store::Table& items, int32_t number) {
    items.clear();
    items.rec<ConsultItem>().NUM_PEDIDO = number;
    items.rec<ConsultItem>().ID_EMPRESA = std::numeric_limits<int32_t>::min();
    items.set_key(ConsultItem::KEYNUM_PEDIDO);
}

// The places of the local consultation items of order number `number`, in key order, read before any of
// them is written: an item that a merge overwrites may move within the key (it takes the company of the
// item written over it), and is not met again.
std::vector<int64_t> ConsultItemPlaces(store::Table& items, int32_t number) {
    std::vector<int64_t> places;
    SetConsultItemsOf(items, number);
    while (items.next() == store::kOk && items.rec<ConsultItem>().NUM_PEDIDO == number)
        places.push_back(items.position());
    return places;
}

// Deletes the consultation items of order number `number`.
void DeleteConsultItems(RunContext& run, store::Table& items, int32_t number) {
    for (int64_t place : ConsultItemPlaces(items, number))
        if (items.reget(place) == store::kOk) EraseCurrent(run, items, "ao excluir item pedido consulta.");
}

// The local consultation orders that the head office sends again: those not invoiced whose order date is
// at most 60 days before today, with their items. Invoiced, older and undated orders stay.
void PurgeRecentConsultOrders(RunContext& run, store::Table& orders, store::Table& items) {
    const int32_t today = DayNumber(run.clock());
    orders.set_physical();
    while (orders.next() == store::kOk) {
        const ConsultOrder& order = orders.rec<ConsultOrder>();
        if (!order.DATA_FATUR.empty() || order.DATA_PEDIDO.empty()) continue;
        if (today - store::day_number(order.DATA_PEDIDO.civil()) > 60) continue;
        const int32_t number = order.NUMERO;
        if (int code = orders.erase(); code != store::kOk) {
            RecordErrorBox(run, code, "ao excluir pedido consulta.");
            continue;
        }
        DeleteConsultItems(run, items, number);
    }
}

// The local items of order number `number` become the received ones: walking both side by side in key
// order, each received item overwrites the next local one, the received items beyond the local ones are
// added, and local items beyond the received ones are deleted.
void MergeConsultItems(RunContext& run, store::Table& items, store::Table& received, int32_t number) {
    const std::vector<int64_t> local = ConsultItemPlaces(items, number);
    std::size_t next_local = 0;
    SetConsultItemsOf(received, number);
    while (NextReceived(run, received) && received.rec<ConsultItem>().NUM_PEDIDO == number) {
        // A local item deleted meanwhile by another program is passed over.
        bool overwrite = false;
        while (!overwrite && next_local < local.size())
            overwrite = items.reget(local[next_local++]) == store::kOk;
        items.copy_record_from(received);
        Write(run, items, overwrite, "ao gravar item pedido consulta.");
    }
    for (; next_local < local.size(); ++next_local)
        if (items.reget(local[next_local]) == store::kOk)
            EraseCurrent(run, items, "ao excluir item pedido consulta.");
}

} // namespace

void LoadDeletions(RunContext& run, store::Table& deletions) {
    Show(run, "Atualizando registro de exclusão...");
    deletions.set_physical();
    while (NextReceived(run, deletions)) {
        const Deletion& entry = deletions.rec<Deletion>();
        const std::string_view table = entry.TABELA.view();
        const int32_t id = entry.ID_REGISTRO;
        if (table == "produto") {
            DeleteProductEverywhere(run, id);
        } else if (table == "cliente") {
            store::Table& clients = run.table(tables::kClientes);
            clients.clear();
            clients.rec<Client>().ID = id;
            DeleteIfPresent(run, clients, Client::KEYID, "ao excluir cliente.");
        } else if (table == "vendedor") {
            store::Table& sellers = run.table(tables::kVendedor);
            sellers.clear();
            sellers.rec<Seller>().ID = id;
            DeleteIfPresent(run, sellers, Seller::KEYID, "ao excluir vendedor.");
        } else if (table == "formapag") {
            store::Table& forms = run.table(tables::kFormapag);
            forms.clear();
            forms.rec<PaymentForm>().ID = id;
            DeleteIfPresent(run, forms, PaymentForm::KEYID, "ao excluir forma de pagamento.");
        } else if (table == "municip") {
            store::Table& municipalities = run.table(tables::kMunicip);
            municipalities.clear();
            municipalities.rec<Municipality>().ID = id;
            DeleteIfPresent(run, municipalities, Municipality::KEYID, "ao excluir municipio.");
        } else if (table == "empresa") {
            store::Table& companies = run.table(tables::kEmpresa);
            companies.clear();
            companies.rec<Company>().ID_EMPRESA = id;
            DeleteIfPresent(run, companies, Company::KEYID, "ao excluir Empresa.");
        } else {
            ErrorBox(run, "Tabela desconhecida: " + cp1252_to_utf8(entry.TABELA.raw()));
        }
    }
}

void LoadProducts(RunContext& run, store::Table& products) {
    Show(run, "Atualizando tabela de produtos...");
    UpsertAll(run, run.table(tables::kProduto), products, Product::KEYID, "ao gravar produtos.", "Erro3");
}

void LoadAccessories(RunContext& run) {
    Show(run, "Atualizando tabela de acessórios...");
    store::TextFile file{std::string(tables::kAcessoriText)};
    if (!OpenTextFile(run, file)) return;
    store::Table& accessories = run.table(tables::kAcessorio);
    uint64_t done = 0;
    for (std::string line; NextLine(run, file, line);) {
        accessories.clear();
        accessories.rec<Accessory>().ID_ACESSORIO = static_cast<int32_t>(store::line_number(line, 1, 6));
        bool found = accessories.get(Accessory::PK_ACESSORIO) == store::kOk;
        tables::ReadAccessoryLine(line, accessories.rec<Accessory>());
        Write(run, accessories, found, "ao gravar acessório.");
        ShowRecordProgress(run, ++done);
    }
}

void LoadPaymentForms(RunContext& run, store::Table& payment_forms) {
    Show(run, "Atualizando tabela de formas de pagamento...");
    UpsertAll(run, run.table(tables::kFormapag), payment_forms, PaymentForm::KEYID,
              "ao gravar forma de pagamento.");
}

void LoadMunicipalities(RunContext& run, store::Table& municipalities) {
    Show(run, "Atualizando tabela de municipios...");
    UpsertAll(run, run.table(tables::kMunicip), municipalities, Municipality::KEYID, "ao gravar municipio.");
}

void LoadCompanies(RunContext& run, store::Table& companies) {
    Show(run, "Atualizando tabela de Empresas...");
    UpsertAll(run, run.table(tables::kEmpresa), companies, Company::KEYID, "ao gravar empresa.");
}

void LoadSellers(RunContext& run, store::Table& sellers) {
    Show(run, "Atualizando tabela de vendedor...");
    // Sellers that the head office no longer sends stay, inactive.
    store::Table& local = run.table(tables::kVendedor);
    local.set_physical();
    while (local.next() == store::kOk) {
        local.rec<Seller>().ATIVO = 0;
        Write(run, local, true, "ao gravar vendedor.");
    }
    UpsertAll(run, local, sellers, Seller::KEYID, "ao gravar vendedor.");
}

void LoadClients(RunContext& run, store::Table& clients, store::Table& partners) {
    Show(run, "Atualizando tabela de clientes...");
    store::Table& local = run.table(tables::kClientes);
    uint64_t done = 0;
    clients.set_physical();
    while (NextReceived(run, clients)) {
        const int32_t id = clients.rec<Client>().ID;
        const bool found = FindLocalClient(local, clients.rec<Client>());
        const int32_t local_id = found ? int32_t(local.rec<Client>().ID) : 0;
        local.copy_record_from(clients); // the record and its three memos
        int code = found ? local.update() : local.add();
        if (code != store::kOk) RecordErrorBox(run, code, "ao gravar clientes.");
        // Orders move to the new id only when the client now carries it.
        else if (local_id != 0 && local_id != id) RenumberClient(run, local_id, id);
        ReplacePartners(run, partners, id);
        ShowRecordProgress(run, ++done);
    }
}

void RenumberClient(RunContext& run, int32_t old_id, int32_t new_id) {
    // Each move takes an order out of the stretch of KEYCLIEN that holds the old id, so the orders are
    // listed first and then moved one by one through their unique id.
    store::Table& orders = run.table(tables::kVendas);
    std::vector<int32_t> order_ids;
    orders.clear();
    orders.rec<Order>().CLIEN = old_id;
    orders.set_key(Order::KEYCLIEN);
    while (orders.next() == store::kOk && orders.rec<Order>().CLIEN == old_id)
        order_ids.push_back(orders.rec<Order>().ID);
    for (int32_t order_id : order_ids) {
        orders.clear();
        orders.rec<Order>().ID = order_id;
        // An order that the sales application deleted or gave another client meanwhile is left alone.
        if (orders.get(Order::KEYID) != store::kOk || orders.rec<Order>().CLIEN != old_id) continue;
        orders.rec<Order>().CLIEN = new_id;
        Write(run, orders, true, "ao gravar pedidos.");
    }
    DeletePartners(run, old_id);
}

void ImportReceivables(RunContext& run) {
    Show(run, "Atualizando tabela de Contas a Receber...");
    store::TextFile file{std::string(tables::kCtrText)};
    if (!OpenTextFile(run, file)) return;
    store::Table& receivables = run.table(tables::kCtr);
    receivables.begin_buffered();

    // Receivables still open are replaced by what the head office holds now; settled ones stay.
    receivables.set_physical();
    while (receivables.next() == store::kOk)
        if (receivables.rec<Receivable>().SALDO.value() >= 0.009)
            EraseCurrent(run, receivables, "ao excluir o contas a receber.");

    uint64_t done = 0;
    for (std::string line; NextLine(run, file, line);) {
        receivables.clear();
        receivables.rec<Receivable>().NUMER = store::line_field(line, 1, 8);
        receivables.rec<Receivable>().ID_EMPRESA = 0;
        bool found = receivables.get(Receivable::KEYNUMERO) == store::kOk;
        tables::ReadReceivableLine(line, receivables.rec<Receivable>());
        Write(run, receivables, found, "ao gravar contas a receber.");
        ShowRecordProgress(run, ++done);
    }
    file.close();
    FlushBuffered(run, receivables);
}

void ImportOrderConsultations(RunContext& run, store::Table& orders, store::Table& items) {
    Show(run, "Atualizando tabela de Pedidos Consulta...");
    store::Table& local_orders = run.table(tables::kPedcon);
    store::Table& local_items = run.table(tables::kPedicon);
    local_orders.begin_buffered();
    local_items.begin_buffered();

    PurgeRecentConsultOrders(run, local_orders, local_items);
    uint64_t done = 0;
    orders.set_physical();
    while (NextReceived(run, orders)) {
        if (int code = Upsert(local_orders, orders, ConsultOrder::KEYNUMERO); code != store::kOk) {
            RecordErrorBox(run, code, "ao gravar pedido consulta.", "Erro2");
        } else {
            const ConsultOrder& order = orders.rec<ConsultOrder>();
            MergeConsultItems(run, local_items, items, order.NUMERO);
        }
        ShowRecordProgress(run, ++done);
    }

    FlushBuffered(run, local_orders);
    FlushBuffered(run, local_items);
}

} // namespace orvan
