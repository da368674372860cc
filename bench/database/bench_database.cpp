// The database layer's cost: reading receivable rows into GCTR records (SqlTable) next to reading the same
// rows as plain ODBC texts without storing them, and one ExecSql on the generic cursor (a connection per
// call) and on an open table (the latest receipt of a receivable, as the send flow asks it). The counter
// "per_row" is the cost of one row; the ratio of the two readers is the cost of filling the record.
#include "layouts.h"
#include "recording_ui.h"
#include "services/database.h"
#include "test_postgres_server.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using orvan::SqlTable;
using orvan::odbc::Statement;

// Rows inserted into each of tandro.ctr and tandro.recbtos; BM_ExecSqlOnTable cycles id_ctr
// through 1..kRows.
constexpr int kRows = 20000;
// Carries this process's id, the same id given to the fixture's start and stop scripts, so runs at
// the same time make different databases.
const std::string kScratch = "orvbench_" + std::to_string(getpid());
// Every row Prepare inserts passes this filter. All have company 1 and seller 5, even n leave
// dt_baixa NULL and odd n get a date past the bound, so each pass reads every inserted row.
const std::string kSelect = "SELECT * FROM ONLY tandro.ctr WHERE id_empresa=1 AND cod_vendedor=5 AND "
                            "(dt_baixa>='2026-01-01' or dt_baixa IS NULL);";

// The fixture's server on its port, read after start has run.
orvan::DatabaseSettings Settings(const std::string& database) { return orvan::testing::TestServer(database); }

// When the open or the execute fails, prints the SQL and the statement's error message to stderr
// and returns false.
bool Exec(orvan::odbc::Connection& c, const std::string& sql) {
    Statement s;
    if (s.open(c) && s.execute(sql)) return true;
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), s.error().message.c_str());
    return false;
}

// Stops at the first failure. It starts the fixture for this pid, connects to the postgres
// database, copies orvancom_template into the scratch database, connects to it, then inserts the
// rows. main calls Finish on failure as well.
bool Prepare() {
    std::string start = std::string(ORVANCOM_POSTGRES_FIXTURE) + "/start " + std::to_string(getpid());
    if (std::system(start.c_str()) != 0) return false;
    orvan::odbc::Connection admin;
    if (!admin.connect(orvan::testing::ConnectionStringOf(Settings("postgres")))) return false;
    if (!Exec(admin, "CREATE DATABASE " + kScratch + " TEMPLATE orvancom_template")) return false;
    orvan::odbc::Connection db;
    if (!db.connect(orvan::testing::ConnectionStringOf(Settings(kScratch)))) return false;
    // n runs 1..kRows: porta is n % 7, cod_carteira n % 3, and valor and saldo n * 1.25 (n = 4
    // gives 5.00). The second insert makes one receipt for each id_ctr from 1 to kRows.
    return Exec(db,
                "INSERT INTO tandro.ctr (id_empresa, cod_vendedor, prefixo, numero, docto, porta, deved, "
                "emiss, vecto, valor, recbt, saldo, desco, juros, base_comissao, taxa_comissao, especie, "
                "nbanco, judia, despcart, obs, cod_carteira, situacao, num_parcela, dt_baixa) "
                "SELECT 1, 5, 'NF', 'N' || n, 'D' || n, n % 7, n, date '2026-01-01' + n % 300, "
                "date '2026-02-01' + n % 300, n * 1.25, 0, n * 1.25, 0, 0.5, n, 3.5, 'DM', 'Banco', 0, 0, "
                "'Observação ' || n, n % 3, 'A', 1, CASE WHEN n % 2 = 0 THEN NULL ELSE date '2026-06-01' END "
                "FROM generate_series(1, " +
                    std::to_string(kRows) + ") AS n") &&
           Exec(db, "INSERT INTO tandro.recbtos (id_ctr, data, bom, valor, tarifa) "
                    "SELECT n, date '2026-01-01' + n % 300, date '2026-01-02' + n % 300, 1, 0.1 "
                    "FROM generate_series(1, " +
                        std::to_string(kRows) + ") AS n");
}

// The braces destroy the admin connection before the stop script runs. WITH (FORCE) drops the
// database even while sessions are still connected to it.
void Finish() {
    {
        orvan::odbc::Connection admin;
        if (admin.connect(orvan::testing::ConnectionStringOf(Settings("postgres"))))
            Exec(admin, "DROP DATABASE IF EXISTS " + kScratch + " WITH (FORCE)");
    }
    std::string stop = std::string(ORVANCOM_POSTGRES_FIXTURE) + "/stop " + std::to_string(getpid());
    if (std::system(stop.c_str()) != 0) std::fprintf(stderr, "the test server did not stop\n");
}

// Opens the table once, outside the timing. Each iteration sends kSelect and reads until next() is
// nonzero, touching SALDO so the record fill is not optimized away; rows sums over all iterations.
void BM_ReadIntoRecords(benchmark::State& state, orvan::Database* database) {
    SqlTable ctr(*database, orvan::tables::DbReceivable::layout(), "tandro.ctr");
    if (ctr.open() != 0) return state.SkipWithError(ctr.error_text().c_str());
    int64_t rows = 0;
    for (auto _ : state) {
        if (ctr.send(kSelect) != 0) return state.SkipWithError(ctr.error_text().c_str());
        while (ctr.next() == 0) {
            benchmark::DoNotOptimize(ctr.rec<orvan::tables::DbReceivable>().SALDO.units());
            ++rows;
        }
    }
    // kIsRate divides rows by the total seconds and kInvert turns that into seconds per row: 40000
    // rows in 0.1 s give 400000 rows/s, shown as 2.5 microseconds.
    state.counters["per_row"] = benchmark::Counter(static_cast<double>(rows),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Uses a separate connection on the same connection string and one Statement for all iterations.
// Each column is fetched as text by its 1-based index.
void BM_ReadAsPlainTexts(benchmark::State& state, orvan::Database* database) {
    orvan::odbc::Connection c;
    if (!c.connect(database->connection_string())) return state.SkipWithError(c.error().message.c_str());
    Statement s;
    s.open(c);
    int64_t rows = 0;
    for (auto _ : state) {
        if (!s.execute(kSelect)) return state.SkipWithError(s.error().message.c_str());
        int columns = s.column_count();
        while (s.fetch() == Statement::Fetched::Row) {
            for (int col = 1; col <= columns; ++col) benchmark::DoNotOptimize(s.text(col));
            ++rows;
        }
    }
    state.counters["per_row"] = benchmark::Counter(static_cast<double>(rows),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// After the loop, any box recorded on ui marks the benchmark failed with the first box's text.
void BM_ExecSqlWithoutTable(benchmark::State& state, orvan::Database* database) {
    orvan::testing::RecordingUi ui;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            orvan::ExecSql(ui, *database, "SELECT count(*) FROM tandro.ctr WHERE id_ctr < 10"));
    if (!ui.boxes.empty()) state.SkipWithError(ui.boxes[0].text.c_str());
}

// ++id % kRows + 1 cycles the id_ctr asked for: id 1 asks for 2, id 19999 for 20000, and id 20000
// for 1. Any result other than the text "1" stops the benchmark with an error.
void BM_ExecSqlOnTable(benchmark::State& state, orvan::Database* database) {
    orvan::testing::RecordingUi ui;
    SqlTable rec(*database, orvan::tables::DbReceipt::layout(), "tandro.recbtos");
    if (rec.open() != 0) return state.SkipWithError(rec.error_text().c_str());
    int id = 0;
    for (auto _ : state) {
        std::string sql =
            "SELECT * FROM ONLY tandro.recbtos WHERE id_ctr=" + std::to_string(++id % kRows + 1) +
            " ORDER BY bom DESC LIMIT 1;";
        if (orvan::ExecSql(ui, rec, sql) != "1") return state.SkipWithError("no receipt");
    }
}

} // namespace

// Initialize runs first so the library's flags are taken from argv. database outlives every
// registered benchmark, which hold only its address.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!Prepare()) {
        std::fprintf(stderr, "bench_database: the test database could not be prepared\n");
        Finish();
        return 1;
    }
    orvan::testing::RecordingUi ui;
    orvan::Database database;
    orvan::OpenDatabase(ui, database, Settings(kScratch));
    // Each benchmark works on this database, handed to it as an argument.
    benchmark::RegisterBenchmark("BM_ReadIntoRecords", BM_ReadIntoRecords, &database)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ReadAsPlainTexts", BM_ReadAsPlainTexts, &database)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ExecSqlWithoutTable", BM_ExecSqlWithoutTable, &database)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ExecSqlOnTable", BM_ExecSqlOnTable, &database)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Finish();
    return 0;
}
