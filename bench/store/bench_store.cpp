// The table store's cost over plain SQLite: add, get by key, update, and walks in key order over a clients
// table of 10 000 and 100 000 records, each next to the same work written as plain SQLite statements on a
// file of the same schema. The counter "per_record" gives the cost of one record; the ratio of a store
// benchmark to its plain twin is the store's overhead, and the ratio of 100 000 to 10 000 shows the growth.
#include "schema.h"
#include "tables.h"
#include "work_folder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <random>

using namespace orvan::tables;
using orvan::store::Table;

namespace {

// VENDE is id % kSellers, so the clients share 100 seller codes with n / 100 each: at n = 10000,
// seller 0 holds ids 100, 200, …, 10000.
constexpr int kSellers = 100;

// A client as the sales application fills one.
void fill(Client& c, int32_t id) {
    // Sets the fields that bind_plain binds by name; every other field keeps what the caller's
    // clear() left.
    c.ID = id;
    c.ATIVO = 1;
    c.CGCPF = "00.000.000/" + std::to_string(100000 + id);
    c.NOME = "Cliente " + std::to_string(id);
    c.RAZAO = "Com\xE9rcio de Confec\xE7\xF5"
              "es " +
              std::to_string(id) + " Ltda";
    c.ENDER = "Rua das Flores, " + std::to_string(id % 1000);
    c.MUNIC = "S\xE3o Paulo";
    c.ESTAD = "SP";
    c.VENDE = id % kSellers;
    c.LIMCRED = id * 1.5;
    c.SIT_ATUAL = 1;
}

// Binds the same client values, the way a program written directly against SQLite would: the columns it
// fills from its own variables, zeros and empty texts for the others.
enum class Role { Zero, Empty, Id, One, Seller, Limit, Cgcpf, Nome, Razao, Ender, Munic, Estad };

// Makes one role per schema column, in schema order, so role i binds parameter i + 1. Columns
// missing from the map get Empty when their type text starts with 'T', and Zero otherwise.
std::vector<Role> roles(const std::vector<orvan::store::schema::Column>& columns) {
    const std::map<std::string, Role> named = {
        {"ID", Role::Id},         {"ATIVO", Role::One},   {"SIT_ATUAL", Role::One}, {"VENDE", Role::Seller},
        {"LIMCRED", Role::Limit}, {"CGCPF", Role::Cgcpf}, {"NOME", Role::Nome},     {"RAZAO", Role::Razao},
        {"ENDER", Role::Ender},   {"MUNIC", Role::Munic}, {"ESTAD", Role::Estad},
    };
    std::vector<Role> out;
    for (const auto& c : columns) {
        auto it = named.find(c.name);
        out.push_back(it != named.end() ? it->second : c.type[0] == 'T' ? Role::Empty : Role::Zero);
    }
    return out;
}

void bind_plain(sqlite3_stmt* stmt, const std::vector<Role>& roles, int32_t id) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because each value is a
    // temporary string gone after the call. The literals below live for the whole program and use
    // SQLITE_STATIC.
    auto text = [&](int p, const std::string& v) {
        sqlite3_bind_text(stmt, p, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    };
    for (std::size_t i = 0; i < roles.size(); ++i) {
        int p = static_cast<int>(i) + 1;
        switch (roles[i]) {
        case Role::Zero: sqlite3_bind_int(stmt, p, 0); break;
        case Role::Empty: sqlite3_bind_text(stmt, p, "", 0, SQLITE_STATIC); break;
        case Role::Id: sqlite3_bind_int(stmt, p, id); break;
        case Role::One: sqlite3_bind_int(stmt, p, 1); break;
        case Role::Seller: sqlite3_bind_int(stmt, p, id % kSellers); break;
        case Role::Limit: sqlite3_bind_double(stmt, p, id * 1.5); break;
        case Role::Cgcpf: text(p, "00.000.000/" + std::to_string(100000 + id)); break;
        case Role::Nome: text(p, "Cliente " + std::to_string(id)); break;
        case Role::Razao: text(p, "Comércio de Confecções " + std::to_string(id) + " Ltda"); break;
        case Role::Ender: text(p, "Rua das Flores, " + std::to_string(id % 1000)); break;
        case Role::Munic: sqlite3_bind_text(stmt, p, "São Paulo", -1, SQLITE_STATIC); break;
        case Role::Estad: sqlite3_bind_text(stmt, p, "SP", -1, SQLITE_STATIC); break;
        }
    }
}

// Reads every column of the current row as its own type, as the program reading a record would.
void read_columns(sqlite3_stmt* stmt) {
    // Each column is read by its stored type; NULL, text and blob values all go through
    // sqlite3_column_text.
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c)); break;
        case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(stmt, c)); break;
        default: benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        }
}

// roles is initialized from columns, so columns must stay declared first. The file is opened
// read-write without create, so it must already exist; callers make it with Table::create or
// filled. A failed prepare aborts the process.
struct Plain {
    sqlite3* db = nullptr;
    std::vector<orvan::store::schema::Column> columns = orvan::store::schema::columns(Client::layout());
    std::vector<Role> roles = ::roles(columns);
    explicit Plain(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    }
    ~Plain() { sqlite3_close(db); }
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) std::abort();
        return stmt;
    }
    // Gives the quoted, comma-separated column names, so columns ID and NOME give "ID", "NOME".
    // params gives one ? per column, "?, ?" for two.
    std::string names() const {
        std::string out;
        for (const auto& c : columns) out += (out.empty() ? "\"" : ", \"") + c.name + "\"";
        return out;
    }
    std::string params() const {
        std::string out;
        for (std::size_t i = 0; i < columns.size(); ++i) out += i ? ", ?" : "?";
        return out;
    }
};

// A folder for the whole run, with one filled table per size.
orvan::testing::WorkFolder& folder() {
    // A function-local static, made on the first call and kept until exit. filled and the add
    // benchmarks call it before they name any file.
    static orvan::testing::WorkFolder f;
    return f;
}

// made records per size whether the table was built, so the get, update and walk benchmarks of one
// size share one file built on first use. The update benchmarks write into this shared file.
std::string filled(int n) {
    folder();
    std::string path = "filled" + std::to_string(n) + ".tps";
    static std::map<int, bool> made;
    if (!made[n]) {
        Table t(Client::layout(), "CLI", path);
        t.create();
        t.open();
        t.begin_buffered();
        for (int32_t id = 1; id <= n; ++id) {
            t.clear();
            fill(t.rec<Client>(), id);
            t.add();
        }
        t.close();
        made[n] = true;
    }
    return path;
}

// kIsIterationInvariantRate multiplies records by the iterations and divides by the elapsed
// seconds, and kInvert then gives seconds per record. 10000 records in one 0.05 s iteration give
// 200000 per second, shown as 5u.
void per_record(benchmark::State& state, int64_t records) {
    // CPU seconds per record (printed with an SI prefix: 12.3u is 12.3 microseconds).
    state.counters["per_record"] =
        benchmark::Counter(static_cast<double>(records),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Seed 42 is fixed, so a store benchmark and its plain twin ask for the same ids in the same
// order. Ids fall in 1..n and may repeat, so some records are asked for more than once and others
// never.
std::vector<int32_t> random_ids(int n) {
    std::vector<int32_t> ids(static_cast<std::size_t>(n));
    std::mt19937 rng(42);
    for (auto& id : ids) id = static_cast<int32_t>(rng() % static_cast<unsigned>(n)) + 1;
    return ids;
}

// Each iteration goes from create through n adds to close, so the timing includes making and
// closing the table. A failed add marks the benchmark failed without leaving the loop.
void BM_StoreAdd(benchmark::State& state) {
    folder();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Table t(Client::layout(), "CLI", "add.tps");
        t.create();
        t.open();
        t.begin_buffered();
        for (int32_t id = 1; id <= n; ++id) {
            t.clear();
            fill(t.rec<Client>(), id);
            if (t.add() != 0) state.SkipWithError("add failed");
        }
        t.close();
    }
    per_record(state, n);
}

void BM_PlainAdd(benchmark::State& state) {
    folder();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The store's create makes the file with the schema the plain statements rely on. The
        // inserts then run inside one explicit transaction.
        Table(Client::layout(), "CLI", "add.tps").create();
        Plain plain("add.tps");
        sqlite3_stmt* insert =
            plain.prepare("INSERT INTO CLI (" + plain.names() + ") VALUES (" + plain.params() + ")");
        sqlite3_exec(plain.db, "BEGIN", nullptr, nullptr, nullptr);
        for (int32_t id = 1; id <= n; ++id) {
            bind_plain(insert, plain.roles, id);
            if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
            // The reset lets the prepared insert run again; every parameter is rebound for the
            // next id.
            sqlite3_reset(insert);
        }
        sqlite3_exec(plain.db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
    }
    per_record(state, n);
}

void BM_StoreGet(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Table t(Client::layout(), "CLI", filled(n));
    t.open();
    const auto ids = random_ids(n);
    for (auto _ : state)
        for (int32_t id : ids) {
            // The key field is set in the record buffer, then get looks the record up by KEYID.
            t.rec<Client>().ID = id;
            if (t.get(Client::KEYID) != 0) state.SkipWithError("get failed");
        }
    per_record(state, n);
}

void BM_PlainGet(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Plain plain(filled(n));
    sqlite3_stmt* get = plain.prepare("SELECT rowid, " + plain.names() + " FROM CLI WHERE ID = ?");
    const auto ids = random_ids(n);
    for (auto _ : state)
        for (int32_t id : ids) {
            sqlite3_bind_int(get, 1, id);
            if (sqlite3_step(get) != SQLITE_ROW) state.SkipWithError("get failed");
            read_columns(get);
            sqlite3_reset(get);
        }
    sqlite3_finalize(get);
    per_record(state, n);
}

void BM_StoreUpdate(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Table t(Client::layout(), "CLI", filled(n));
    t.open();
    const auto ids = random_ids(n);
    for (auto _ : state) {
        // Buffering begins and flush runs inside each iteration, so the flush is part of every
        // timed pass.
        t.begin_buffered();
        for (int32_t id : ids) {
            t.rec<Client>().ID = id;
            if (t.get(Client::KEYID) != 0) state.SkipWithError("get failed");
            t.rec<Client>().SIT_ATUAL = 2;
            if (t.update() != 0) state.SkipWithError("update failed");
        }
        t.flush();
    }
    per_record(state, n);
}

void BM_PlainUpdate(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Plain plain(filled(n));
    sqlite3_stmt* get = plain.prepare("SELECT rowid, " + plain.names() + " FROM CLI WHERE ID = ?");
    std::string sets;
    // sets holds one "name" = ? per column, and the rowid is the parameter after the last column:
    // with 3 columns it is ?4.
    for (const auto& c : plain.columns) sets += (sets.empty() ? "\"" : ", \"") + c.name + "\" = ?";
    sqlite3_stmt* update = plain.prepare("UPDATE CLI SET " + sets + " WHERE rowid = ?");
    const int rowid_param = static_cast<int>(plain.columns.size()) + 1;
    const auto ids = random_ids(n);
    for (auto _ : state) {
        sqlite3_exec(plain.db, "BEGIN", nullptr, nullptr, nullptr);
        for (int32_t id : ids) {
            sqlite3_bind_int(get, 1, id);
            if (sqlite3_step(get) != SQLITE_ROW) state.SkipWithError("get failed");
            // The rowid is read before the reset, while the select still stands on its row.
            int64_t rowid = sqlite3_column_int64(get, 0);
            sqlite3_reset(get);
            bind_plain(update, plain.roles, id);
            sqlite3_bind_int64(update, rowid_param, rowid);
            if (sqlite3_step(update) != SQLITE_DONE) state.SkipWithError("update failed");
            sqlite3_reset(update);
        }
        sqlite3_exec(plain.db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(get);
    sqlite3_finalize(update);
    per_record(state, n);
}

// Walks a key to its end: KEYID (unique) or KEYVENDE (duplicates, n / 100 clients per seller).
void BM_StoreWalk(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // range(1) chooses the key: 0 walks KEYID and any other value walks KEYVENDE.
    const int key = state.range(1) ? Client::KEYVENDE : Client::KEYID;
    Table t(Client::layout(), "CLI", filled(n));
    t.open();
    for (auto _ : state) {
        t.set_key_first(key);
        int64_t count = 0;
        while (t.next() == 0) ++count;
        // A complete walk visits exactly n records, whichever key is walked.
        if (count != n) state.SkipWithError("walk missed records");
    }
    per_record(state, n);
}

void BM_PlainWalk(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Plain plain(filled(n));
    // rowid breaks ties among a seller's clients, which gives the plain walk of the duplicate key
    // a fixed order.
    sqlite3_stmt* walk = plain.prepare("SELECT rowid, " + plain.names() + " FROM CLI ORDER BY " +
                                       (state.range(1) ? "VENDE, rowid" : "ID"));
    for (auto _ : state) {
        int64_t count = 0;
        while (sqlite3_step(walk) == SQLITE_ROW) {
            read_columns(walk);
            ++count;
        }
        // The reset rewinds the statement, so the next iteration reads from the first row again.
        sqlite3_reset(walk);
        if (count != n) state.SkipWithError("walk missed records");
    }
    sqlite3_finalize(walk);
    per_record(state, n);
}

// A walk of 10 000 records takes tens of milliseconds: one walk per figure scatters with the machine's load,
// so each walk benchmark (store and plain alike) walks its key this many times.
constexpr int kWalks = 5;

// One timed pass per size, since each pass already covers all n records.
#define SIZES ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)
// Each pair is {records, key}: key 0 walks the unique ID and key 1 walks the seller key.
#define WALKS                                                                                                \
    ->Args({10000, 0})                                                                                       \
        ->Args({100000, 0})                                                                                  \
        ->Args({10000, 1})                                                                                   \
        ->Args({100000, 1})                                                                                  \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->Iterations(kWalks)
BENCHMARK(BM_StoreAdd) SIZES;
BENCHMARK(BM_PlainAdd) SIZES;
BENCHMARK(BM_StoreGet) SIZES;
BENCHMARK(BM_PlainGet) SIZES;
BENCHMARK(BM_StoreUpdate) SIZES;
BENCHMARK(BM_PlainUpdate) SIZES;
BENCHMARK(BM_StoreWalk) WALKS;
BENCHMARK(BM_PlainWalk) WALKS;

} // namespace
