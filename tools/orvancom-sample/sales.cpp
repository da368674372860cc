// AddSales: what a representative's sales application types at an installation that has received its
// package: new clients (ids from 900000 on) and finished orders waiting for transmission (SITUA 2).
#include "clients.h"
#include "common/text.h"
#include "documents.h"
#include "names.h"
#include "plan.h"
#include "random.h"
#include "run/clock.h"
#include "sample.h"
#include "table_file.h"
#include "tables.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <system_error>

namespace orvan::sample {

namespace fs = std::filesystem;
using namespace tables;

namespace {

// Each representative owns a block of a million order numbers, and each installation point owns a
// block of a hundred thousand inside it. For example, representative 4 at point C (index 2) gets
// base 4200000 and numbers 4200001 to 4299999. The points A to J give indexes 0 to 9, which is
// exactly the ten blocks of a representative.
constexpr int kNumbersPerRepresentative = 1000000;
constexpr int kNumbersPerPoint = 100000;

// One sellable product as read from the products table, kept once per id.
struct ProductChoice {
    int id;
    int company;
    int64_t price_units; // PRO:PRECO, 4 places
    bool accessories;    // PERMITE_ACESSORIOS "S"
};

// One active accessory; its price is added to the unit price of every item it is attached to.
struct AccessoryChoice {
    int id;
    int64_t price_cents;
};

// The local tables the sales are typed into, open for the whole of AddSales.
struct SalesTables {
    store::Table products{kProduto};
    store::Table accessories{kAcessorio};
    store::Table payment_forms{kFormapag};
    store::Table sellers{kVendedor};
    store::Table clients{kClientes};
    store::Table partners{kSocios};
    store::Table orders{kVendas};
    store::Table items{kVendasI};
    store::Table item_accessories{kPedacessorio};
};

// The installation's representative and point, from its settings record.
bool ReadInstallation(const fs::path& folder, int& representative, std::string& point, std::string& error) {
    // Only the first record in physical order is read; the installation keeps a single settings
    // record.
    store::Table settings(kVestocfg);
    settings.set_name((folder / "dados/vestocfg.tps").string());
    if (settings.open(store::AccessMode::ReadOnly) != 0) {
        error = folder.string() + " is no installation: " + TableError("cannot open", settings);
        return false;
    }
    // found is false both when the scan cannot start and when the table has no record. The record
    // read just after is used only once found holds.
    bool found = settings.set_physical() == 0 && settings.next() == 0;
    const Settings s = settings.rec<Settings>();
    settings.close();
    if (!found) {
        error = folder.string() + " is no installation yet: its settings record is empty";
        return false;
    }
    // ADMINISTRADOR 1 marks the head office's own installation, which is refused.
    if (s.ADMINISTRADOR == 1) {
        error = folder.string() + " is the head office; sales are typed at a representative's installation";
        return false;
    }
    representative = s.ID_REPRESENTANTE;
    point = s.PONTO_INSTALACAO.str();
    // The representative must lie in 1 to 99. The point is either empty, for a single
    // installation, or starts with A to J, so that point_index stays within the ten number blocks.
    // Only its first character is checked.
    if (representative < 1 || representative > 99 || (!point.empty() && (point[0] < 'A' || point[0] > 'J'))) {
        error =
            folder.string() + ": the settings record names no valid representative and installation point";
        return false;
    }
    return true;
}

bool OpenSalesTables(const fs::path& folder, SalesTables& t, std::string& error) {
    // The first four files are checked in order, and the first missing one names the error.
    const fs::path dados = folder / "dados";
    // What the package brings must be there; the tables the sales application fills are made when missing.
    struct Required {
        store::Table& table;
        const char* file;
        const char* what;
    } required[] = {{t.products, "produto.tps", "products"},
                    {t.payment_forms, "formapag.tps", "payment forms"},
                    {t.sellers, "vendedor.tps", "sellers"},
                    {t.clients, "clientes.tps", "clients"}};
    std::error_code ec;
    for (const Required& r : required) {
        if (!fs::exists(dados / r.file, ec)) {
            error = folder.string() + " has no " + r.what + " yet (dados/" + r.file +
                    " is missing): it must receive its package first";
            return false;
        }
        if (!OpenTable(r.table, dados / r.file, false, error)) return false;
    }
    // The chain stops at the first table that fails, leaving that table's message in error.
    return OpenTable(t.accessories, dados / "acessori.tps", true, error) &&
           OpenTable(t.partners, dados / "socios.tps", true, error) &&
           OpenTable(t.orders, dados / "pedidos.tps", true, error) &&
           OpenTable(t.items, dados / "peditens.tps", true, error) &&
           OpenTable(t.item_accessories, dados / "pedacess.tps", true, error);
}

// The highest value of a key's first field, by reading the key backwards from its end; 0 when empty.
template <typename R, typename Get> int64_t LastInKey(store::Table& table, int key, Get get) {
    // set_key_last places the key past its end, and previous steps back to its last record. Any
    // nonzero status, as on an empty table, yields 0, so numbering then starts at 1.
    if (table.set_key_last(key) != 0 || table.previous() != 0) return 0;
    return get(table.rec<R>());
}

// What the installation's tables offer to sell with.
struct Stock {
    std::vector<ProductChoice> products;
    std::vector<AccessoryChoice> accessories;
    std::vector<int> payment_forms;
    std::vector<int> sellers;        // this representative's active sellers
    std::vector<int> clients;        // every local client id
    std::set<std::string> documents; // every CNPJ/CPF in the local clients
    int next_client = kFirstRepresentativeClientId;
};

bool ReadStock(SalesTables& t, int representative, Stock& stock, std::string& error, const fs::path& folder) {
    // One choice per product id, even when companies share ids: the items of an order have distinct ids.
    std::vector<ProductChoice> inactive;
    std::set<int> seen;
    for (t.products.set_physical(); t.products.next() == 0;) {
        const Product& p = t.products.rec<Product>();
        if (!seen.insert(p.ID).second) continue;
        ProductChoice choice{p.ID, p.ID_EMPRESA, p.PRECO.units(), p.PERMITE_ACESSORIOS == "S"};
        (p.ATIVO ? stock.products : inactive).push_back(choice);
    }
    if (stock.products.empty()) stock.products = inactive;
    for (t.accessories.set_physical(); t.accessories.next() == 0;) {
        const Accessory& a = t.accessories.rec<Accessory>();
        // Inactive accessories are dropped, with no fallback; an empty list just means items
        // without accessories.
        if (a.ATIVO) stock.accessories.push_back({a.ID_ACESSORIO, a.PRECO.units()});
    }
    for (t.payment_forms.set_physical(); t.payment_forms.next() == 0;)
        stock.payment_forms.push_back(t.payment_forms.rec<PaymentForm>().ID);
    std::vector<int> others;
    // Sellers of other representatives and this representative's inactive sellers both land in
    // others.
    for (t.sellers.set_physical(); t.sellers.next() == 0;) {
        const Seller& s = t.sellers.rec<Seller>();
        if (s.ID_REPRESENTANTE == representative && s.ATIVO) stock.sellers.push_back(s.ID);
        else others.push_back(s.ID);
    }
    // A supervisor's installation may hold only sellers of others; sell through them then.
    if (stock.sellers.empty()) stock.sellers = others;
    for (t.clients.set_physical(); t.clients.next() == 0;) {
        const Client& c = t.clients.rec<Client>();
        stock.clients.push_back(c.ID);
        if (!c.CGCPF.blank()) stock.documents.insert(c.CGCPF.str());
        // next_client becomes the highest id plus one, but never drops below its starting value.
        // With ids up to 900004 it becomes 900005; with all ids below the start it stays
        // unchanged.
        if (c.ID >= stock.next_client) stock.next_client = c.ID + 1;
    }
    // The first empty list in this order names the message. Accessories are not required.
    std::string missing = stock.products.empty()        ? "products"
                          : stock.clients.empty()       ? "clients"
                          : stock.sellers.empty()       ? "sellers"
                          : stock.payment_forms.empty() ? "payment forms"
                                                        : "";
    if (!missing.empty()) {
        error = folder.string() + " has no " + missing + " yet: it must receive its package first";
        return false;
    }
    // Sorted, so that random.pick draws clients by their place among the ids rather than by the
    // table's physical order.
    std::sort(stock.clients.begin(), stock.clients.end());
    return true;
}

// Head-office clients whose CNPJ/CPF this installation lacks, read from the head office's client table
// beside the installation (DIR/../matriz/dados/clientes.tps), when there is one.
struct HeadOfficeClients {
    // True only once the head office's client table has been opened; it is reported as
    // head_office_read.
    bool read = false;
    std::vector<std::pair<int, std::string>> missing; // id, document
    std::set<std::string> documents;                  // every CNPJ/CPF of the head office's clients
    // Left open after reading, so AddNewClients can fetch a matched client's whole record by id.
    store::Table table{kClientes};
};

bool ReadHeadOfficeClients(const fs::path& folder, const Stock& stock, HeadOfficeClients& head_office,
                           std::string& error) {
    // The head office's folder "matriz" is a sibling of the installation's folder.
    fs::path file = folder.parent_path() / "matriz/dados/clientes.tps";
    std::error_code ec;
    // A missing file is no error: read stays false and missing stays empty, so AddNewClients
    // matches no client.
    if (!fs::exists(file, ec)) return true; // an installation on its own
    head_office.table.set_name(file.string());
    if (head_office.table.open(store::AccessMode::ReadOnly) != 0) {
        error = TableError("cannot read the head office's clients:", head_office.table);
        return false;
    }
    head_office.read = true;
    // Clients of this representative's sellers come first: the head office sends those to this
    // installation once it has matched them, which moves the typed copy to the head office's id.
    std::vector<std::pair<int, std::string>> others;
    for (head_office.table.set_physical(); head_office.table.next() == 0;) {
        const Client& c = head_office.table.rec<Client>();
        // documents collects every non-blank document before the filter below, so new documents
        // avoid even the skipped clients.
        if (!c.CGCPF.blank()) head_office.documents.insert(c.CGCPF.str());
        // Skipped are clients typed at representatives (ids from kFirstRepresentativeClientId on),
        // clients without a document, and documents this installation already holds.
        if (c.ID >= kFirstRepresentativeClientId || c.CGCPF.blank() || stock.documents.count(c.CGCPF.str()))
            continue;
        // A client counts as own when its VENDE is one of the sellers this installation sells
        // through.
        bool own =
            std::find(stock.sellers.begin(), stock.sellers.end(), int32_t(c.VENDE)) != stock.sellers.end();
        (own ? head_office.missing : others).push_back({c.ID, c.CGCPF.str()});
    }
    // Other representatives' clients are offered only when no own client is missing.
    if (head_office.missing.empty()) head_office.missing = std::move(others);
    return true;
}

bool AddNewClients(const SalesOptions& o, SalesTables& t, Stock& stock, HeadOfficeClients& head_office,
                   int32_t today, Random& random, SalesReport& report) {
    // About a third of the new clients (at least one of two or more) are clients the head office already
    // has under their CNPJ/CPF: the representative typed them anew.
    size_t matches = o.new_clients >= 2 ? std::max(1, o.new_clients / 3) : 0;
    // Capped by the candidates, so an installation with no head office beside it gets no matches.
    matches = std::min(matches, head_office.missing.size());
    // A new document must collide with neither the installation's documents nor the head office's.
    std::set<std::string> taken = stock.documents;
    taken.insert(head_office.documents.begin(), head_office.documents.end());
    ClientMemos memos;
    for (int i = 0; i < o.new_clients; ++i) {
        NewClient made;
        made.id = stock.next_client++;
        int seller = random.pick(stock.sellers);
        t.clients.clear();
        Client& c = t.clients.rec<Client>();
        // Matches go to clients 1, 4, 7 and so on. The count of such positions is never below
        // matches, so every match is used; 7 clients with 2 matches use positions 1 and 4.
        if (i % 3 == 1 && matches > 0) {
            --matches;
            // The drawn candidate is erased, so no head-office client is typed twice.
            size_t pick = random.below(static_cast<uint32_t>(head_office.missing.size()));
            auto [head_office_id, document] = head_office.missing[pick];
            head_office.missing.erase(head_office.missing.begin() + static_cast<std::ptrdiff_t>(pick));
            // The id is set in the head office table's record buffer, and get then fills that
            // buffer from KEYID.
            Client& found = head_office.table.rec<Client>();
            found.ID = head_office_id;
            if (head_office.table.get(Client::KEYID) != 0) {
                report.error = TableError("cannot read", head_office.table);
                return false;
            }
            // The whole head-office record is copied, keeping its document and other data. Only
            // the id, seller, date and SIT_ATUAL are then replaced by local values.
            t.clients.copy_record_from(head_office.table);
            c.ID = made.id;
            c.VENDE = seller;
            c.DATA = today;
            c.SIT_ATUAL = 1;
            made.head_office_client = head_office_id;
            made.document = document;
        } else {
            made.document = NewDocument(random, taken);
            FillClient(c, memos, made.id, seller, made.document, today, random);
            // FillClient writes the memo texts into memos, and they go into the table's memo slots
            // before add.
            for (size_t m = 0; m < memos.size(); ++m) t.clients.memo(m) = memos[m];
        }
        // Counted from the filled record before it is written; the partners are added under
        // made.id right after the client.
        int partners = PartnerCount(c, random);
        if (t.clients.add() != 0) {
            report.error = TableError("cannot write", t.clients);
            return false;
        }
        for (int k = 0; k < partners; ++k) {
            t.partners.clear();
            FillPartner(t.partners.rec<Partner>(), made.id, random);
            if (t.partners.add() != 0) {
                report.error = TableError("cannot write", t.partners);
                return false;
            }
        }
        // The document is recorded in stock.documents, but the client id is not added to
        // stock.clients, so AddOrders reaches new clients only through report.new_clients.
        stock.documents.insert(made.document);
        report.new_clients.push_back(made);
    }
    return true;
}

bool AddOrders(const SalesOptions& o, SalesTables& t, const Stock& stock, int point_index, int32_t today,
               Random& random, SalesReport& report) {
    const int base = report.representative * kNumbersPerRepresentative + point_index * kNumbersPerPoint;
    // The highest order number already used in this installation's range.
    t.orders.clear();
    t.orders.rec<Order>().NUMER = base + kNumbersPerPoint;
    int running = 0;
    if (t.orders.set_key(Order::KEYNUMER) == 0 && t.orders.previous() == 0 &&
        t.orders.rec<Order>().NUMER > base)
        running = t.orders.rec<Order>().NUMER - base;
    // The last number written, base + running + orders, must stay within base + 99999.
    if (running + o.orders > kNumbersPerPoint - 1) {
        report.error = "the order numbers of this installation (" + std::to_string(base + 1) + " to " +
                       std::to_string(base + kNumbersPerPoint - 1) + ") are used up";
        return false;
    }
    // Order and item ids continue from the highest id in the whole table, independent of the
    // number block.
    int order_id =
        static_cast<int>(LastInKey<Order>(t.orders, Order::KEYID, [](const Order& r) { return r.ID; }));
    int item_id = static_cast<int>(LastInKey<OrderItem>(t.items, OrderItem::KEYID_VENDASI,
                                                        [](const OrderItem& r) { return r.ID_VENDASI; }));
    // The repeated empty strings make half of the items, and a third of the orders, carry no note.
    const char* const kItemNotes[] = {"", "", "", "Cor: cinza", "Tecido do mostruário", "Entregar montado"};
    const char* const kOrderNotes[] = {"",
                                       "",
                                       "Entregar pela manhã",
                                       "Cliente retira na fábrica",
                                       "Confirmar cor antes de produzir",
                                       "Pedido de reposição"};

    for (int k = 0; k < o.orders; ++k) {
        // Every new client gets an order, so that the head office meets it; then any client.
        int client =
            k < static_cast<int>(report.new_clients.size()) ? report.new_clients[static_cast<size_t>(k)].id
            : report.new_clients.empty() || random.percent(85)
                ? random.pick(stock.clients)
                : report.new_clients[random.below(static_cast<uint32_t>(report.new_clients.size()))].id;
        // The client is read back to copy its delivery address and seller into the order.
        t.clients.clear();
        t.clients.rec<Client>().ID = client;
        if (t.clients.get(Client::KEYID) != 0) {
            report.error = TableError("cannot read", t.clients);
            return false;
        }
        const Client customer = t.clients.rec<Client>();
        // The client's own seller is kept when the installation sells through it; otherwise a
        // random seller is drawn.
        int seller =
            std::find(stock.sellers.begin(), stock.sellers.end(), customer.VENDE) != stock.sellers.end()
                ? static_cast<int>(customer.VENDE)
                : random.pick(stock.sellers);

        ++order_id;
        int64_t total_cents = 0;
        // Overwritten by each chosen product, so the order takes the company of the product with
        // the highest index. The set iterates in ascending order, and at least one product is
        // always chosen.
        int company = kCompany;
        // From one to five distinct products, capped by the stock, so the loop below always ends.
        size_t count = std::min<size_t>(static_cast<size_t>(random.between(1, 5)), stock.products.size());
        std::set<size_t> chosen;
        while (chosen.size() < count)
            chosen.insert(random.below(static_cast<uint32_t>(stock.products.size())));
        for (size_t index : chosen) {
            const ProductChoice& product = stock.products[index];
            company = product.company;
            int quantity = random.between(1, 4);
            // Zero appears twice, so half the items carry no discount.
            int discount = random.pick({0, 0, 5, 10}); // percent
            // Accessories: distinct ones, only for a product that takes them.
            std::set<size_t> extras;
            // Zero to two distinct accessories, and only for a product marked PERMITE_ACESSORIOS.
            if (product.accessories && !stock.accessories.empty()) {
                size_t wanted =
                    std::min<size_t>(static_cast<size_t>(random.between(0, 2)), stock.accessories.size());
                while (extras.size() < wanted)
                    extras.insert(random.below(static_cast<uint32_t>(stock.accessories.size())));
            }
            int64_t extras_cents = 0;
            // The item id is raised before the accessories are written, so they carry the id of
            // the item added below them.
            ++item_id;
            for (size_t e : extras) {
                const AccessoryChoice& accessory = stock.accessories[e];
                extras_cents += accessory.price_cents;
                t.item_accessories.clear();
                ItemAccessory& a = t.item_accessories.rec<ItemAccessory>();
                a.ID_VENDASI = item_id;
                a.ID_ACESSORIO = accessory.id;
                PutUnits(a.VALOR, accessory.price_cents);
                if (t.item_accessories.add() != 0) {
                    report.error = TableError("cannot write", t.item_accessories);
                    return false;
                }
                ++report.accessories;
            }
            // The unit price is the product price in cents plus the prices of its accessories.
            int64_t unit_cents = product.price_units / 100 + extras_cents;
            // Integer division truncates. For example, unit 1234, quantity 3 and discount 10 give
            // 3 × 1234 × 90 / 100 = 3331 cents. DESCV is then (3702 − 3331) / 100 = 3.71.
            int64_t item_cents = quantity * unit_cents * (100 - discount) / 100;
            total_cents += item_cents;
            t.items.clear();
            OrderItem& i = t.items.rec<OrderItem>();
            i.ID_VENDASI = item_id;
            i.ID_VENDA = order_id;
            i.PRODU = product.id;
            i.QTD = quantity;
            i.PRUNI = static_cast<double>(unit_cents) / 100.0;
            i.DESCP = discount;
            i.DESCV = static_cast<double>(quantity * unit_cents - item_cents) / 100.0;
            PutCents(i.TOTAL, item_cents);
            i.COMIS = 3.0;
            Put(i.OBS, random.pick(kItemNotes));
            // The cost is 55% of the product price alone, accessories excluded.
            PutCents(i.CUSTO, product.price_units / 100 * 55 / 100);
            i.STATUS = 1;
            PutUnits(i.VALOR_PRODUTO, product.price_units);
            PutUnits(i.VALOR_ACESSORIOS, extras_cents);
            if (t.items.add() != 0) {
                report.error = TableError("cannot write", t.items);
                return false;
            }
            ++report.items;
        }

        t.orders.clear();
        Order& order = t.orders.rec<Order>();
        order.ID = order_id;
        order.ID_EMPRESA = company;
        // Pre-incremented, so the numbers run consecutively from just above the highest one found.
        order.NUMER = base + ++running;
        order.SITUA = 2; // finished, waiting for transmission
        order.DATA = today;
        order.CLIEN = client;
        order.VENDE = seller;
        order.E_ENDER = customer.E_ENDER.view();
        order.E_BAIRR = customer.E_BAIRR.view();
        order.E_MUNIC = customer.E_MUNIC.view();
        order.E_ESTAD = customer.E_ESTAD.view();
        order.E_CEP = customer.E_CEP.view();
        order.CONTA = customer.CONTA.view();
        order.FORMAPAG = random.pick(stock.payment_forms);
        PutCents(order.TOTPR, total_cents);
        // Three orders in ten get a freight of 50 to 400 whole units, which is 5000 to 40000
        // cents.
        int64_t freight_cents = random.percent(30) ? random.between(50, 400) * 100 : 0;
        PutCents(order.FRETE, freight_cents);
        PutCents(order.TOTAL, total_cents + freight_cents);
        order.TIPOV = 1;
        // Three percent of the products total, matching the COMIS of 3.0 on each item; freight
        // earns none.
        PutCents(order.COMIS, total_cents * 3 / 100);
        // AVIST is 1 only for payment form id 1.
        order.AVIST = order.FORMAPAG == 1 ? 1 : 0;
        Put(order.OBS, random.pick(kOrderNotes));
        order.PRZ_CON = 30;
        order.INF_USUARIO = 1;
        if (t.orders.add() != 0) {
            report.error = TableError("cannot write", t.orders);
            return false;
        }
        report.order_numbers.push_back(order.NUMER);
        report.order_ids.push_back(order_id);
    }
    return true;
}

int32_t Today(const std::optional<store::CivilDate>& today) {
    // A date given in the options wins; otherwise the system's local day is used.
    return today ? store::day_number(*today) : DayNumber(SystemLocalTime());
}

} // namespace

bool AddSales(const SalesOptions& o, SalesReport& report) {
    report = SalesReport{};
    // Both counts are checked before any table is touched.
    if (o.orders < 1 || o.orders > 10000 || o.new_clients < 0 || o.new_clients > 10000) {
        report.error = "orders must lie between 1 and 10000 and new clients between 0 and 10000";
        return false;
    }
    tables::RegisterLocalTables();
    fs::path folder = fs::absolute(o.folder).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path(); // "rede/rep04/": its parent is "rede"
    if (!ReadInstallation(folder, report.representative, report.point, report.error)) return false;
    // A single installation uses index 0, the same block as point A.
    const int point_index = report.point.empty() ? 0 : report.point[0] - 'A';

    SalesTables t;
    Stock stock;
    if (!OpenSalesTables(folder, t, report.error) ||
        !ReadStock(t, report.representative, stock, report.error, folder))
        return false;
    HeadOfficeClients head_office;
    if (!ReadHeadOfficeClients(folder, stock, head_office, report.error)) return false;
    report.head_office_read = head_office.read;

    // Each installation draws from its own stream, so two installations given one seed still differ.
    Random random(o.seed, "sales " + TwoDigits(report.representative) + report.point);
    const int32_t today = Today(o.today);
    for (store::Table* table : {&t.clients, &t.partners, &t.orders, &t.items, &t.item_accessories})
        if (table->begin_buffered() != 0) {
            report.error = TableError("cannot write", *table);
            return false;
        }
    if (!AddNewClients(o, t, stock, head_office, today, random, report) ||
        !AddOrders(o, t, stock, point_index, today, random, report))
        return false;
    // Each table is flushed in turn, and the first failure ends the run with that table's message.
    for (store::Table* table : {&t.clients, &t.partners, &t.orders, &t.items, &t.item_accessories})
        if (table->flush() != 0) {
            report.error = TableError("cannot write", *table);
            return false;
        }
    return true;
}

std::string SalesReport::text() const {
    // One header line, then the orders and then the new clients, each client on its own line.
    std::string out = "Representative " + TwoDigits(representative) +
                      (point.empty() ? std::string(", single installation") : ", point " + point) + "\n";
    out += "Added " + std::to_string(order_numbers.size()) + " orders waiting for transmission";
    // The first and last numbers bound the range, since the numbers are consecutive.
    if (!order_numbers.empty())
        out += " (numbers " + std::to_string(order_numbers.front()) + " to " +
               std::to_string(order_numbers.back()) + ")";
    out += ", " + std::to_string(items) + " items, " + std::to_string(accessories) + " item accessories\n";
    out += "Added " + std::to_string(new_clients.size()) + " new clients";
    if (!head_office_read)
        out += " (no head office beside this installation, so none matches one of its clients)";
    out += new_clients.empty() ? "\n" : ":\n";
    for (const NewClient& c : new_clients) {
        out += "  " + std::to_string(c.id) + "  " + c.document;
        if (c.head_office_client)
            out += "  the document of head-office client " + std::to_string(c.head_office_client) +
                   ", which this installation lacks";
        out += "\n";
    }
    return out;
}

} // namespace orvan::sample
