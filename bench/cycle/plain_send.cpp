// The head-office send's plain twin: the same records written with plain SQLite statements and packed, for
// bench/cycle/cycle to hold the send against what its own reads, writes and compression cost.
//
// Usage: bench_plain_send HEAD_OFFICE SENT_PACKAGES
//   HEAD_OFFICE     a copy of a head office as it was before its send (changed: its records are marked
//                   and confirmed as the send does)
//   SENT_PACKAGES   the bkp/ folder of the real send, whose packages give the two fixed-width text files
//                   (acessori.sap, ctr.sap) and the logo: the receivables come from PostgreSQL, which the
//                   comparison leaves out
//
// For the shared tables once and then for each representative that takes part, as the send selects them
// (changed products, payment forms and deletion entries; every municipality and company; the
// representative's configuration, sellers, changed clients with their partners, consultation orders with
// their items): SELECT from the head office's table, one INSERT per record into the exchange table, one
// UPDATE per record sent, each table in one transaction; then the thirteen files packed one VNL_PACK each
// (as the program packs them) into tmp/, and the sellers and clients confirmed. Every file is deflated for
// every package, as before the writer kept deflate streams for reuse: the twin is the cost the send beats.
// Prints its own time without the extraction of the text files, and the records of each package (compared by
// the caller with the real send's).
#include "run/clock.h"
#include "schema.h"
#include "tables.h"

#include "vornel.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::tables;

namespace {

[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "bench_plain_send: %s\n", what.c_str());
    std::exit(1);
}

// A connection to one table file.
struct Db {
    sqlite3* db = nullptr;
    std::string prefix;
    std::vector<store::schema::Column> columns;
    std::string names; // the columns, quoted, comma-separated

    Db(const store::TableDef& def, const std::string& path) : prefix(def.prefix) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            Die("open " + path);
        sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        columns = store::schema::columns(def.layout());
        for (const auto& c : columns) names += (names.empty() ? "" : ", ") + store::schema::quote(c.name);
    }
    ~Db() { sqlite3_close(db); }
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            Die(sql + ": " + sqlite3_errmsg(db));
        return stmt;
    }
    void exec(const std::string& sql) {
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            Die(sql + ": " + sqlite3_errmsg(db));
    }
};

// The exchange table, made anew with its schema, and its INSERT.
struct Exchange {
    Db db;
    sqlite3_stmt* insert = nullptr;
    int64_t added = 0;
    explicit Exchange(const store::TableDef& def) : db(def, Create(def)) {
        std::string params;
        for (std::size_t i = 0; i < db.columns.size(); ++i) params += i ? ", ?" : "?";
        insert = db.prepare("INSERT INTO " + store::schema::quote(db.prefix) + " (" + db.names +
                            ") VALUES (" + params + ")");
        db.exec("BEGIN");
    }
    ~Exchange() {
        db.exec("COMMIT");
        sqlite3_finalize(insert);
    }
    static std::string Create(const store::TableDef& def) {
        store::Table table(def);
        if (table.create() != store::kOk) Die("create " + std::string(def.path));
        return std::string(def.path);
    }
    // Adds the row the SELECT stands on (its columns after the rowid in column 0).
    void add(sqlite3_stmt* row) {
        for (int i = 0; i < static_cast<int>(db.columns.size()); ++i)
            sqlite3_bind_value(insert, i + 1, sqlite3_column_value(row, i + 1));
        if (sqlite3_step(insert) != SQLITE_DONE) Die(std::string("insert: ") + sqlite3_errmsg(db.db));
        sqlite3_reset(insert);
        ++added;
    }
};

// Copies the rows of `local` that `where` selects (bound by `bind`) into `out`, marking each with SIT_ATUAL
// 2 when `mark`; `each` sees every row copied.
void Copy(Db& local, Exchange& out, const std::string& where, bool mark,
          const std::function<void(sqlite3_stmt*)>& bind = nullptr,
          const std::function<bool(sqlite3_stmt*)>& keep = nullptr,
          const std::function<void(sqlite3_stmt*)>& each = nullptr) {
    sqlite3_stmt* select = local.prepare("SELECT rowid, " + local.names + " FROM " +
                                         store::schema::quote(local.prefix) + " " + where);
    sqlite3_stmt* update = mark ? local.prepare("UPDATE " + store::schema::quote(local.prefix) +
                                                " SET SIT_ATUAL = 2 WHERE rowid = ?")
                                : nullptr;
    if (bind) bind(select);
    while (sqlite3_step(select) == SQLITE_ROW) {
        if (keep && !keep(select)) continue;
        out.add(select);
        if (each) each(select);
        if (!update) continue;
        sqlite3_bind_int64(update, 1, sqlite3_column_int64(select, 0));
        if (sqlite3_step(update) != SQLITE_DONE) Die("update");
        sqlite3_reset(update);
    }
    sqlite3_finalize(select);
    sqlite3_finalize(update);
}

int Column(Db& db, const char* name) {
    for (std::size_t i = 0; i < db.columns.size(); ++i)
        if (db.columns[i].name == name) return static_cast<int>(i) + 1; // after the rowid
    Die(std::string("no column ") + name);
}

std::vector<int64_t> Numbers(Db& db, const std::string& sql) {
    std::vector<int64_t> out;
    sqlite3_stmt* stmt = db.prepare(sql);
    while (sqlite3_step(stmt) == SQLITE_ROW) out.push_back(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    return out;
}

std::string List(const std::vector<int64_t>& numbers) {
    std::string out;
    for (int64_t n : numbers) out += (out.empty() ? "" : ", ") + std::to_string(n);
    return out.empty() ? "NULL" : out;
}

bool Pack(const std::string& file, const std::string& archive) {
    char file_buffer[260] = {}, archive_buffer[260] = {}, folder[4] = {};
    std::snprintf(file_buffer, sizeof file_buffer, "%s", file.c_str());
    std::snprintf(archive_buffer, sizeof archive_buffer, "%s", archive.c_str());
    return VNL_PACK(file_buffer, archive_buffer, folder, VNL_METHOD_DEFLATE, VNLF_QUIET | VNLF_MAX) == 0;
}

// Extracts one item of a package into tmp/ (untimed preparation).
void Extract(const std::string& package, const char* item) {
    char name[260] = {}, directory[260] = {}, archive[260] = {};
    std::snprintf(name, sizeof name, "%s", item);
    std::snprintf(archive, sizeof archive, "%s", package.c_str());
    if (VNL_UNPACK(name, directory, archive, "tmp/", VNLF_QUIET | VNLF_OVERWRITE) != 0)
        Die("extract " + std::string(item) + " from " + package);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) Die("usage: bench_plain_send HEAD_OFFICE SENT_PACKAGES");
    VNL_PACKCACHE(0); // no kept streams: each package deflates its shared files again
    const fs::path sent = fs::absolute(argv[2]);
    fs::current_path(argv[1]);
    fs::create_directories("tmp");
    fs::create_directories("twin");
    std::map<int, std::string> real_packages; // representative -> its package of the real send
    for (const auto& entry : fs::directory_iterator(sent))
        if (entry.path().extension() == ".adm")
            real_packages[std::stoi(entry.path().filename().string().substr(0, 2))] = entry.path().string();
    if (real_packages.empty()) Die("no package in " + sent.string());
    const int32_t today = DayNumber(SystemLocalTime());
    auto day = [](int64_t yyyymmdd) {
        return store::day_number({int(yyyymmdd / 10000), int(yyyymmdd / 100 % 100), int(yyyymmdd % 100)});
    };
    double extracting = 0, extracting_cpu = 0;
    auto cpu_now = [] { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; };
    const auto started = std::chrono::steady_clock::now();
    const double cpu_started = cpu_now();

    Db products(kProduto, "dados/produto.tps"), payment_forms(kFormapag, "dados/formapag.tps"),
        municipalities(kMunicip, "dados/municip.tps"), companies(kEmpresa, "dados/empresa.tps"),
        deletions(kRex, "dados/rex.tps"), representatives(kRepresentante, "dados/represen.tps"),
        sellers(kVendedor, "dados/vendedor.tps"), links(kSupxven, "dados/supxven.tps"),
        clients(kClientes, "dados/clientes.tps"), partners(kSocios, "dados/socios.tps"),
        orders(kPedcon, "dados/pedcon.tps"), items(kPedicon, "dados/pedicon.tps");
    for (Db* db : {&products, &payment_forms, &deletions, &sellers, &clients}) db->exec("BEGIN");
    {
        Exchange p(kProcom), f(kFpcom), m(kMuncom), e(kEmpcom), r(kRexcom);
        Copy(products, p, "WHERE SIT_ATUAL <> 0", true);
        Copy(payment_forms, f, "WHERE SIT_ATUAL <> 0", true);
        Copy(municipalities, m, "", false);
        Copy(companies, e, "", false);
        Copy(deletions, r, "WHERE SIT_ATUAL <> 0", true);
    }
    for (Db* db : {&products, &payment_forms, &deletions}) db->exec("COMMIT");

    std::string report;
    sqlite3_stmt* reps = representatives.prepare("SELECT rowid, " + representatives.names + " FROM REP");
    const int rep_id = Column(representatives, "ID"), rep_enabled = Column(representatives, "LIB_COMUNICA"),
              rep_type = Column(representatives, "TIPO");
    const int order_number = Column(orders, "NUMERO"), order_state = Column(orders, "SITUACAO"),
              order_date = Column(orders, "DATA_PEDIDO"), order_invoiced = Column(orders, "DATA_FATUR");
    const int client_id = Column(clients, "ID");
    while (sqlite3_step(reps) == SQLITE_ROW) {
        if (sqlite3_column_int(reps, rep_enabled) == 0) continue;
        const int rep = sqlite3_column_int(reps, rep_id);
        const char* type = reinterpret_cast<const char*>(sqlite3_column_text(reps, rep_type));
        const auto extract_started = std::chrono::steady_clock::now();
        const double extract_cpu = cpu_now();
        if (!real_packages.count(rep)) Die("no package of representative " + std::to_string(rep));
        for (const char* text : {"acessori.sap", "ctr.sap", "logo2.wmf"}) Extract(real_packages[rep], text);
        extracting +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - extract_started).count();
        extracting_cpu += cpu_now() - extract_cpu;

        const std::vector<int64_t> own =
            Numbers(sellers,
                    "SELECT ID FROM VEN WHERE ID_REPRESENTANTE = " + std::to_string(rep) + " ORDER BY rowid");
        int64_t records = 0;
        {
            Exchange config(kCfgcom), seller_out(kVencom), client_out(kClicom), partner_out(kSoccom),
                order_out(kPedconCom), item_out(kPediconCom);
            Copy(representatives, config, "WHERE ID = " + std::to_string(rep), false);
            const std::string sent_sellers =
                type != nullptr && type[0] == 'S'
                    ? List(Numbers(links, "SELECT ID_VENDEDOR FROM SUPXVEN WHERE ID_SUPERVISOR = " +
                                              std::to_string(rep)))
                    : List(own);
            Copy(sellers, seller_out, "WHERE ID IN (" + sent_sellers + ")", true);
            sqlite3_stmt* partners_of =
                partners.prepare("SELECT rowid, " + partners.names + " FROM SOC WHERE ID_CLIENTE = ?");
            Copy(clients, client_out,
                 "WHERE VENDE IN (" + List(own) + ") AND ID < " +
                     std::to_string(kFirstRepresentativeClientId) + " AND SIT_ATUAL <> 0 ORDER BY rowid",
                 true, nullptr, nullptr, [&](sqlite3_stmt* client) {
                     sqlite3_bind_int64(partners_of, 1, sqlite3_column_int64(client, client_id));
                     while (sqlite3_step(partners_of) == SQLITE_ROW) partner_out.add(partners_of);
                     sqlite3_reset(partners_of);
                 });
            sqlite3_finalize(partners_of);
            sqlite3_stmt* items_of =
                items.prepare("SELECT rowid, " + items.names + " FROM PEDICON WHERE NUM_PEDIDO = ?");
            Copy(
                orders, order_out, "WHERE ID_VENDEDOR IN (" + List(own) + ")", false, nullptr,
                [&](sqlite3_stmt* order) {
                    int64_t placed = sqlite3_column_int64(order, order_date);
                    int64_t invoiced = sqlite3_column_int64(order, order_invoiced);
                    if (sqlite3_column_int(order, order_state) == 4 &&
                        (placed == 0 || today - day(placed) > 360))
                        return false;
                    return !(invoiced != 0 && today - day(invoiced) > 60);
                },
                [&](sqlite3_stmt* order) {
                    sqlite3_bind_int64(items_of, 1, sqlite3_column_int64(order, order_number));
                    while (sqlite3_step(items_of) == SQLITE_ROW) item_out.add(items_of);
                    sqlite3_reset(items_of);
                });
            sqlite3_finalize(items_of);
            for (Exchange* x : {&config, &seller_out, &client_out, &partner_out, &order_out, &item_out})
                records += x->added;
        }
        const std::string package = "twin/" + std::to_string(rep) + ".adm";
        for (std::string_view file : {kProcom.path, kAcessoriText, kFpcom.path, kRexcom.path, kVencom.path,
                                      kClicom.path, kSoccom.path, kCtrText, kPedconCom.path, kPediconCom.path,
                                      kMuncom.path, kEmpcom.path, std::string_view("tmp/logo2.wmf")})
            if (!Pack(std::string(file), package)) Die("pack " + std::string(file));
        sellers.exec("UPDATE VEN SET SIT_ATUAL = 0 WHERE SIT_ATUAL = 2 AND ID_REPRESENTANTE = " +
                     std::to_string(rep));
        clients.exec("UPDATE CLI SET SIT_ATUAL = 0 WHERE SIT_ATUAL = 2 AND VENDE IN (" + List(own) + ")");
        report += (report.empty() ? "" : " ") + std::to_string(rep) + ":" + std::to_string(records);
    }
    sqlite3_finalize(reps);
    sellers.exec("COMMIT");
    clients.exec("COMMIT");
    products.exec("UPDATE PRO SET SIT_ATUAL = 0 WHERE SIT_ATUAL = 2");
    payment_forms.exec("UPDATE FORPAG SET SIT_ATUAL = 0 WHERE SIT_ATUAL = 2");
    deletions.exec("DELETE FROM REX WHERE SIT_ATUAL = 2");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() - extracting;
    std::printf("%.3f %.3f\n%s\n", seconds, cpu_now() - cpu_started - extracting_cpu, report.c_str());
    return 0;
}
