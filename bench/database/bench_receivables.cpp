// The head office's receivables step (WriteReceivablesFile for every representative of a sample network)
// next to its plain twin: the same rows read over the same ODBC driver in one statement for the company,
// their latest receipts joined on the server, kept in memory as texts and written as fixed-width lines of
// the same width, with the carrier and portfolio names from maps. Prints the CPU time (user + system) of
// this process and the wall time of each, round by round; the database server's own work is in neither.
//
//   bench_receivables [REPRESENTATIVES [RECEIVABLES_PER_SELLER [ROUNDS]]]   (default 20 200 3)
#include "flows/head_office_send.h"
#include "recording_ui.h"
#include "run/run_context.h"
#include "run/run_tables.h"
#include "sample.h"
#include "services/database.h"
#include "settings/settings_record.h"
#include "table.h"
#include "tables.h"
#include "test_postgres_server.h"
#include "work_folder.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using orvan::odbc::Statement;
// Named after this process's id, the same id given to the fixture's start and stop scripts.
const std::string kScratch = "orvbench_recv_" + std::to_string(getpid());

// Seconds spent by one measured call; wall comes from the steady clock.
struct Cost {
    double cpu = 0; // seconds of user and system time of this process
    double wall = 0;
};

// User plus system time of this process so far, with microseconds folded in: 2 s and 500000 µs
// give 2.5.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Reads both clocks, runs work once and returns the differences, so a Cost covers only what work
// itself did.
template <typename F> Cost Measure(F work) {
    double cpu = CpuSeconds();
    auto wall = std::chrono::steady_clock::now();
    work();
    return {CpuSeconds() - cpu,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count()};
}

// On failure, prints the SQL and the driver's message to stderr and returns false.
bool Exec(orvan::odbc::Connection& c, const std::string& sql) {
    Statement s;
    if (s.open(c) && s.execute(sql)) return true;
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), s.error().message.c_str());
    return false;
}

// The program's step for every representative that takes part; the lines written, over all of them.
int64_t ProgramStep(orvan::RunContext& run) {
    int64_t bytes = 0;
    orvan::KeptConnection kept(run.database); // as the send keeps it over its representatives
    orvan::store::Table& reps = run.table(orvan::tables::kRepresentante);
    reps.set_physical();
    while (reps.next() == orvan::store::kOk) {
        // Representatives with LIB_COMUNICA zero are skipped and add nothing to the count.
        if (reps.rec<orvan::tables::Representative>().LIB_COMUNICA == 0) continue;
        orvan::WriteReceivablesFile(run);
        // The size of tmp/ctr.sap is read right after each call, so each representative's file is
        // counted as it stands after its own call.
        bytes += static_cast<int64_t>(std::filesystem::file_size("tmp/ctr.sap"));
    }
    // Each twin line is 180 bytes: 8+10+6 of text, three dates of 8, seven cent fields of 12 and
    // one of 6, two names of 20, and CR LF. Dividing by 180 turns the bytes into lines that
    // compare with the twin's count.
    return bytes / 180;
}

// A text cut or blank-padded to `width`.
void Field(std::string& line, const std::string& text, size_t width) {
    line.append(text, 0, std::min(text.size(), width));
    line.append(width - std::min(text.size(), width), ' ');
}

// Digits of a decimal text in cents, zero-padded to `width`.
void Cents(std::string& line, const std::string& text, size_t width) {
    std::string digits;
    size_t point = text.find('.');
    for (size_t i = 0; i < text.size() && i < point; ++i)
        if (text[i] >= '0' && text[i] <= '9') digits += text[i];
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    fraction.resize(2, '0');
    digits += fraction;
    if (digits.size() < width) line.append(width - digits.size(), '0');
    line += digits;
}

// A yyyy-mm-dd text as ddmmyyyy, eight zeros for none.
void DateField(std::string& line, const std::string& text) {
    // NULL columns arrive as empty texts through value_or(""), so any text under 10 characters
    // becomes eight zeros. Otherwise day, month and year are copied from offsets 8, 5 and 0.
    if (text.size() < 10) return line.append(8, '0'), void();
    line.append(text, 8, 2).append(text, 5, 2).append(text, 0, 4);
}

// The plain twin: one statement for the company, every row in memory, then the lines.
int64_t PlainTwin(orvan::odbc::Connection& c, int company, const std::string& limit, int32_t today_number,
                  const std::unordered_map<std::string, std::string>& carriers,
                  const std::unordered_map<std::string, std::string>& portfolios) {
    (void)today_number;
    Statement s;
    if (!s.open(c)) return -1;
    // The lateral subquery takes each receivable's latest receipt by bom, joined only when saldo
    // is below 0.01. Receivables still open get NULL receipt columns, so recent is true for them.
    // Ordering by cod_vendedor then ctid groups the rows by seller.
    const std::string sql =
        "SELECT c.numero, c.docto, c.deved, c.emiss, c.vecto, c.valor, c.juros, c.despcart, c.recbt, r.bom, "
        "c.desco, c.judia, c.base_comissao, c.taxa_comissao, c.porta, c.cod_carteira, c.saldo, r.data, "
        "c.cod_vendedor, (r.data IS NULL OR r.data >= date '" +
        limit +
        "') AS recent "
        "FROM ONLY tandro.ctr c LEFT JOIN LATERAL (SELECT data, bom FROM ONLY tandro.recbtos x "
        "WHERE x.id_ctr = c.id_ctr ORDER BY bom DESC LIMIT 1) r ON c.saldo < 0.01 "
        "WHERE c.id_empresa=" +
        std::to_string(company) + " AND (c.dt_baixa>='" + limit +
        "' or c.dt_baixa IS NULL) ORDER BY c.cod_vendedor, c.ctid;";
    if (!s.execute(sql)) {
        std::fprintf(stderr, "%s\n", s.error().message.c_str());
        return -1;
    }
    // Every row is fetched and kept before the file is opened, so the timing includes holding all
    // of the company's rows in memory.
    std::vector<std::vector<std::string>> rows;
    const int columns = s.column_count();
    while (s.fetch() == Statement::Fetched::Row) {
        std::vector<std::string>& row = rows.emplace_back();
        for (int col = 1; col <= columns; ++col) row.push_back(s.text(col).value_or(""));
    }
    std::FILE* out = std::fopen("tmp/ctr_plain.sap", "wb");
    if (!out) return -1;
    std::string line;
    int64_t lines = 0;
    for (const std::vector<std::string>& r : rows) {
        // Indices follow the SELECT list, where recent is the 20th column; adding a column there
        // shifts every index below.
        if (r[19] == "0") continue; // settled and its latest receipt older than 60 days
        line.clear();
        Field(line, r[0], 8);
        Field(line, r[1], 10);
        Field(line, r[2], 6);
        DateField(line, r[3]);
        DateField(line, r[4]);
        Cents(line, r[5], 12);
        Cents(line, r[6], 12);
        Cents(line, r[7], 12);
        Cents(line, r[8], 12);
        DateField(line, r[9]);
        Cents(line, r[10], 12);
        Cents(line, r[11], 12);
        Cents(line, r[12], 12);
        Cents(line, r[13], 6);
        // porta and cod_carteira are matched as their fetched texts against the maps' decimal
        // keys; a code with no entry writes 20 blanks.
        auto carrier = carriers.find(r[14]);
        Field(line, carrier == carriers.end() ? "" : carrier->second, 20);
        auto portfolio = portfolios.find(r[15]);
        Field(line, portfolio == portfolios.end() ? "" : portfolio->second, 20);
        // The file is opened in binary mode, so CR LF reaches it unchanged.
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), out);
        ++lines;
    }
    std::fclose(out);
    return lines;
}

} // namespace

int main(int argc, char** argv) {
    // atoi turns a non-numeric argument into 0; missing arguments take 20, 200 and 3.
    const int representatives = argc > 1 ? std::atoi(argv[1]) : 20;
    const int per_seller = argc > 2 ? std::atoi(argv[2]) : 200;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    std::string start = std::string(ORVANCOM_POSTGRES_FIXTURE) + "/start " + std::to_string(getpid());
    if (std::system(start.c_str()) != 0) return 1;
    int status = 1;
    {
        orvan::testing::WorkFolder scratch(false);
        orvan::odbc::Connection admin;
        if (!admin.connect(orvan::testing::ConnectionStringOf(orvan::testing::TestServer("postgres"))) ||
            !Exec(admin, "CREATE DATABASE " + kScratch + " TEMPLATE orvancom_template"))
            return 1;
        // The sample network gets 100 clients per representative, 20 products and per_seller
        // receivables for each seller, all in the scratch database.
        orvan::sample::NetworkOptions options;
        options.folder = scratch.path() / "rede";
        options.ftp_server = "127.0.0.1:2121";
        options.ftp_user = "vendas";
        options.ftp_password = "segredo";
        options.database = orvan::testing::TestServer(kScratch);
        options.representatives = representatives;
        options.clients = representatives * 100;
        options.products = 20;
        options.receivables_per_seller = per_seller;
        orvan::sample::NetworkReport network;
        if (!orvan::sample::BuildNetwork(options, network)) {
            std::fprintf(stderr, "%s\n", network.error.c_str());
        } else {
            // Both readers write under tmp/ relative to the working folder, so the head office
            // becomes the working folder before anything runs.
            std::filesystem::current_path(network.head_office);
            orvan::testing::RecordingUi ui;
            orvan::RunTables tables;
            orvan::Database database;
            orvan::OpenDatabase(ui, database, *options.database);
            orvan::RunOptions run_options;
            run_options.company = 1;
            if (tables.open(ui)) {
                orvan::RunContext run(ui, run_options, &tables, &database);
                orvan::ReadSettings(run.settings);
                // The names the twin looks up, read once.
                std::unordered_map<std::string, std::string> carriers, portfolios;
                {
                    // Keys are the decimal texts of ID and CODIGO, which lets them match the codes
                    // the twin fetches as text. Only auxiliary records of TIPO "CAR" become
                    // portfolios.
                    orvan::store::Table t(orvan::tables::kPortador);
                    t.set_name(network.data_folder.string() + "/portador.tps");
                    t.open();
                    t.set_physical();
                    while (t.next() == 0)
                        carriers[std::to_string(t.rec<orvan::tables::BankCarrier>().ID)] =
                            std::string(t.rec<orvan::tables::BankCarrier>().NOME.view());
                    orvan::store::Table a(orvan::tables::kAuxiliar);
                    a.set_name(network.data_folder.string() + "/auxiliar.tps");
                    a.open();
                    a.set_physical();
                    while (a.next() == 0)
                        if (a.rec<orvan::tables::CodedDescription>().TIPO == "CAR")
                            portfolios[std::to_string(a.rec<orvan::tables::CodedDescription>().CODIGO)] =
                                std::string(a.rec<orvan::tables::CodedDescription>().DESCRICAO.view());
                }
                orvan::odbc::Connection plain;
                plain.connect(database.connection_string());
                // limit is the day 60 days before the run's clock, written as zero-padded
                // yyyy-mm-dd so it quotes into SQL as a date. Both the dt_baixa filter and the
                // recent flag use it.
                const int32_t today = orvan::DayNumber(run.clock());
                orvan::store::CivilDate l = orvan::store::civil_date(today - 60);
                char limit[16];
                std::snprintf(limit, sizeof limit, "%04d-%02d-%02d", l.year, l.month, l.day);
                std::printf("%d representatives, %d receivables per seller, %lld rows in tandro.ctr\n",
                            representatives, per_seller, static_cast<long long>(network.receivable_rows));
                std::printf("%-6s %-12s %10s %10s %10s\n", "round", "reader", "lines", "cpu_s", "wall_s");
                // Each round times the program's step first and then the twin. stdout is flushed
                // so a round's rows show before the next round starts.
                for (int round = 1; round <= rounds; ++round) {
                    int64_t lines = 0;
                    Cost step = Measure([&] { lines = ProgramStep(run); });
                    std::printf("%-6d %-12s %10lld %10.3f %10.3f\n", round, "step",
                                static_cast<long long>(lines), step.cpu, step.wall);
                    Cost twin =
                        Measure([&] { lines = PlainTwin(plain, 10, limit, today, carriers, portfolios); });
                    std::printf("%-6d %-12s %10lld %10.3f %10.3f\n", round, "plain_twin",
                                static_cast<long long>(lines), twin.cpu, twin.wall);
                    std::fflush(stdout);
                }
                // The exit status is 0 only when no box was recorded during setup or the rounds;
                // every recorded box is printed to stderr.
                status = ui.boxes.empty() ? 0 : 1;
                for (const auto& box : ui.boxes)
                    std::fprintf(stderr, "%s: %s\n", box.caption.c_str(), box.text.c_str());
            }
        }
        // The working folder leaves the network before the database is dropped and before the
        // scratch folder's scope ends.
        std::filesystem::current_path("/");
        Exec(admin, "DROP DATABASE IF EXISTS " + kScratch + " WITH (FORCE)");
    }
    // Runs after the block has destroyed the admin connection and the scratch folder.
    std::string stop = std::string(ORVANCOM_POSTGRES_FIXTURE) + "/stop " + std::to_string(getpid());
    if (std::system(stop.c_str()) != 0) std::fprintf(stderr, "the test server did not stop\n");
    return status;
}
