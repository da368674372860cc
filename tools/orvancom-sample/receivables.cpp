// Receivables and receipts of the sample in the head office's database.
#include "receivables.h"

#include "random.h"
#include "services/odbc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace orvan::sample {

namespace {

// Marks every row the builder writes, so that the next run replaces them and nothing else.
constexpr const char* kMarker = "orvancom-sample";

// The tables as the head office's management system has them, made only where they are missing.
constexpr const char* kSchemaStatements[] = {
    "CREATE SCHEMA IF NOT EXISTS tandro",
    "CREATE TABLE IF NOT EXISTS tandro.ctr (id_ctr serial PRIMARY KEY, id_empresa integer, prefixo "
    "varchar(3), "
    "numero varchar(15), docto varchar(15), porta integer, deved integer, emiss date, vecto date, "
    "valor numeric(15,2), recbt numeric(15,2), saldo numeric(15,2), desco numeric(15,2), juros "
    "numeric(15,2), "
    "cod_vendedor integer, base_comissao numeric(15,2), taxa_comissao numeric(7,2), id_pedido integer, "
    "id_nf integer, especie varchar(5), nbanco varchar(20), judia numeric(15,2), despcart numeric(15,2), "
    "obs varchar(80), id_conta integer, data_desconto date, id_remessa integer, cobr_cartorio smallint, "
    "cod_carteira integer, dt_prev_recbto date, id_os integer, negativar smallint, situacao varchar(1), "
    "num_parcela integer, dt_baixa date, data_recompra date, sit_desconto varchar(1), num_fatura integer, "
    "id_ctc integer)",
    "CREATE INDEX IF NOT EXISTS ctr_vendedor ON tandro.ctr (id_empresa, cod_vendedor)",
    "CREATE TABLE IF NOT EXISTS tandro.recbtos (id_recbto serial PRIMARY KEY, origem varchar(1), "
    "id_ctr integer, id_pedido integer, data date, forma smallint, valor numeric(15,2), banco integer, "
    "data_credito date, docto integer, tarifa numeric(13,2), bom date, id_cheque integer, obs varchar(40), "
    "id_natureza integer, rec_emitido smallint)",
    "CREATE INDEX IF NOT EXISTS recbtos_ctr ON tandro.recbtos (id_ctr, bom)",
};

// The bank numbers of the carriers 1 to kCarriers (carrier 1 is the company's own portfolio).
constexpr int kCarrierBanks[kCarriers] = {0, 1, 104, 237, 341, 748};

// Turns a day number into a quoted SQL date literal of the form 'YYYY-MM-DD', ready to be pasted
// into a statement.
std::string SqlDate(int32_t day) {
    store::CivilDate d = store::civil_date(day);
    char text[24];
    std::snprintf(text, sizeof text, "'%04d-%02d-%02d'", d.year, d.month, d.day);
    return text;
}

// Writes cents as a decimal with two places: 452190 gives 4521.90. Every amount passed here is
// non-negative, where division and remainder split the value cleanly.
std::string SqlMoney(int64_t cents) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(cents / 100),
                  static_cast<long long>(cents % 100));
    return text;
}

// The kinds of receivable each seller gets, in this order.
enum class Kind { NotDue, Overdue, PartlyPaid, PaidRecently, PaidLongAgo, SettledNeverClosed };
// Eight kinds per round; the repeats make NotDue and PaidRecently twice as common as each of the
// others.
constexpr Kind kKinds[] = {Kind::NotDue,       Kind::Overdue,     Kind::PartlyPaid,
                           Kind::PaidRecently, Kind::PaidLongAgo, Kind::SettledNeverClosed,
                           Kind::NotDue,       Kind::PaidRecently};

class Writer {
  public:
    // Every row draws from the one "ctr" stream, so each row depends on the order in which sellers
    // and kinds are written.
    Writer(const NetworkPlan& plan, NetworkReport& report)
        : plan_(plan), report_(report), random_(plan.seed, "ctr") {}

    // Three steps, each stopping with report.error set: find a driver, connect, open the statement
    // that all later SQL runs on. The driver's problem text has its '|' separators turned into
    // spaces for the message.
    bool Connect(const DatabaseSettings& settings) {
        DriverChoice driver = FindDriver(settings.driver);
        if (driver.driver.empty()) {
            std::string problem = driver.problem;
            std::replace(problem.begin(), problem.end(), '|', ' ');
            report_.error = "no ODBC driver for PostgreSQL: " + problem;
            return false;
        }
        if (!connection_.connect(BuildConnectionString(settings, driver.driver))) {
            report_.error = "cannot reach the database \"" + settings.database + "\" on \"" +
                            settings.server + "\": " + connection_.error().message;
            return false;
        }
        if (!statement_.open(connection_)) {
            report_.error = "cannot use the database: " + statement_.error().message;
            return false;
        }
        return true;
    }

    bool Run(const std::string& sql) {
        if (statement_.execute(sql)) return true;
        // The message quotes at most the first 300 characters of the statement.
        report_.error =
            "the database refused a statement: " + statement_.error().message + "\n  " + sql.substr(0, 300);
        return false;
    }

    // Runs a statement that gives one number back.
    bool Count(const std::string& sql, int64_t& value) {
        if (!Run(sql)) return false;
        if (statement_.fetch() != odbc::Statement::Fetched::Row) {
            report_.error = "the database gave no result for: " + sql;
            return false;
        }
        // The first column is read as text and parsed; a NULL reads as 0.
        value = std::strtoll(statement_.text(1).value_or("0").c_str(), nullptr, 10);
        return true;
    }

    // Creates the schema, tables and indexes only where missing, then deletes the rows an earlier
    // run marked with kMarker, receipts before receivables, so a rerun replaces the sample instead
    // of adding to it. The count of deleted receivables goes to replaced_rows; the receipt count
    // is read and dropped.
    bool PrepareTables() {
        for (const char* sql : kSchemaStatements)
            if (!Run(sql)) return false;
        int64_t receipts = 0;
        std::string marker = std::string("'") + kMarker + "'";
        return Count("WITH d AS (DELETE FROM tandro.recbtos WHERE obs = " + marker +
                         " RETURNING 1) "
                         "SELECT count(*) FROM d",
                     receipts) &&
               Count("WITH d AS (DELETE FROM tandro.ctr WHERE obs = " + marker +
                         " RETURNING 1) "
                         "SELECT count(*) FROM d",
                     report_.replaced_rows);
    }

    // The seller's rows: the kinds in their order, then one of the second company, over again.
    bool WriteSeller(int seller, int rows) {
        // A round is the eight kinds for company 10 plus one NotDue row for the branch, 9 rows:
        // with 20 rows per seller, rows 8 and 17 go to the branch and rows 18 and 19 start again
        // as NotDue and Overdue.
        constexpr int kRound = static_cast<int>(std::size(kKinds)) + 1;
        for (int i = 0; i < rows; ++i) {
            int place = i % kRound;
            bool written = place < kRound - 1 ? WriteOne(seller, kKinds[place], kCompanyManagementId)
                                              : WriteOne(seller, Kind::NotDue, kBranchManagementId);
            if (!written) return false;
        }
        return true;
    }

  private:
    bool WriteOne(int seller, Kind kind, int company) {
        const int32_t today = plan_.today;
        // Amounts are in cents: 4521 with 90 cents is 452190. These defaults serve NotDue; every
        // other kind redraws the issue and due dates.
        int64_t value = random_.between(300, 15000) * 100 + random_.pick({0, 50, 90});
        int64_t received = 0;
        int32_t issued = today - random_.between(10, 40);
        int32_t due = today + random_.between(5, 60);
        int32_t settled = 0; // dt_baixa, 0 for none
        int32_t receipt = 0; // the receipt's date, 0 for none
        int64_t interest = 0;
        switch (kind) {
        case Kind::NotDue: break;
        case Kind::Overdue:
            issued = today - random_.between(60, 100);
            due = today - random_.between(5, 40);
            // Two percent interest: 452190 gives 9043 cents.
            interest = value * 2 / 100;
            break;
        case Kind::PartlyPaid:
            issued = today - random_.between(45, 90);
            due = today - random_.between(1, 30);
            receipt = today - random_.between(1, 30);
            // Forty percent paid: 452190 gives 180876 received and a balance of 271314.
            received = value * 4 / 10;
            break;
        case Kind::PaidRecently:
            issued = today - random_.between(40, 120);
            due = issued + 30;
            // Paid in full and closed on the receipt's own date, so dt_baixa and the receipt's
            // date match.
            receipt = settled = today - random_.between(1, 50);
            received = value;
            break;
        case Kind::PaidLongAgo:
            issued = today - random_.between(150, 400);
            due = issued + 30;
            receipt = settled = today - random_.between(70, 300);
            received = value;
            break;
        case Kind::SettledNeverClosed:
            issued = today - random_.between(150, 300);
            due = issued + 30;
            // Paid in full with a receipt but no dt_baixa; the balance is forced to 0 below.
            receipt = today - random_.between(90, 200);
            received = value;
            break;
        }
        // Carrier 1 is the own portfolio: it gets no bank number (NULL) and none of the 3.50
        // carrier expense.
        int carrier = random_.between(1, kCarriers);
        int portfolio = random_.between(1, kPortfolios);
        int debtor = plan_.ClientOf(seller, random_);
        int parcel = random_.between(1, 3);
        // Raised before use, so the first row is document 10001: numero '010001-2' for parcel 2
        // and docto 'NF 010001'.
        ++document_;
        char number[16];
        std::snprintf(number, sizeof number, "'%06d-%d'", document_, parcel); // 8 characters, unique
        char docto[16];
        std::snprintf(docto, sizeof docto, "'NF %06d'", document_);
        int64_t balance = kind == Kind::SettledNeverClosed ? 0 : value - received;

        // judia is value * 33 / 100000 in cents (452190 gives 149, that is 1.49); situacao is A
        // while a balance remains, B otherwise; the commission rate is 3.00, 4.00 or 5.00.
        std::string insert =
            "INSERT INTO tandro.ctr (id_empresa, prefixo, numero, docto, porta, deved, emiss, vecto, valor, "
            "recbt, "
            "saldo, desco, juros, cod_vendedor, base_comissao, taxa_comissao, especie, nbanco, judia, "
            "despcart, "
            "obs, cod_carteira, situacao, num_parcela, dt_baixa) VALUES (" +
            std::to_string(company) + ", 'DP', " + number + ", " + docto + ", " + std::to_string(carrier) +
            ", " + std::to_string(debtor) + ", " + SqlDate(issued) + ", " + SqlDate(due) + ", " +
            SqlMoney(value) + ", " + SqlMoney(received) + ", " + SqlMoney(balance) + ", 0, " +
            SqlMoney(interest) + ", " + std::to_string(seller) + ", " + SqlMoney(value) + ", " +
            SqlMoney(random_.pick({300, 400, 500})) + ", 'DM', " +
            (carrier > 1 ? "'" + std::to_string(random_.between(10000000, 99999999)) + "'" : "NULL") + ", " +
            SqlMoney(value * 33 / 100000) + ", " + SqlMoney(carrier > 1 ? 350 : 0) + ", '" + kMarker + "', " +
            std::to_string(portfolio) + ", " + (balance > 0 ? "'A'" : "'B'") + ", " + std::to_string(parcel) +
            ", " + (settled ? SqlDate(settled) : "NULL") + ") RETURNING id_ctr";
        std::string sql = insert;
        if (receipt) {
            // With a receipt, the receivable insert becomes a CTE whose returned id_ctr feeds the
            // receipt insert, so one statement writes both rows and the receipt points at the new
            // id. Its bank is kCarrierBanks at carrier - 1, and the credit falls one day after the
            // receipt.
            sql = "WITH c AS (" + insert +
                  ") INSERT INTO tandro.recbtos (origem, id_ctr, data, forma, valor, banco, data_credito, "
                  "docto, "
                  "tarifa, bom, obs, id_natureza, rec_emitido) SELECT 'C', id_ctr, " +
                  SqlDate(receipt) + ", 1, " + SqlMoney(received) + ", " +
                  std::to_string(kCarrierBanks[carrier - 1]) + ", " + SqlDate(receipt + 1) + ", " +
                  std::to_string(document_) + ", 0, " + SqlDate(receipt) + ", '" + kMarker + "', 1, 1 FROM c";
        }
        // The counters rise only after the database accepts the statement.
        if (!Run(sql)) return false;
        ++report_.receivable_rows;
        if (company != kCompanyManagementId) ++report_.other_company_rows;
        if (receipt) ++report_.receipt_rows;
        return true;
    }

    const NetworkPlan& plan_;
    NetworkReport& report_;
    Random random_;
    odbc::Connection connection_;
    odbc::Statement statement_;
    int document_ = 10000; // the running document number of the receivables
};

} // namespace

// Connects and clears the earlier sample rows, then writes per_seller rows for each seller of
// every representative, the disabled one included, while the house seller gets none: 5
// representatives with 20 rows per seller give 200 receivables. Stops at the first failure.
bool WriteReceivables(const NetworkPlan& plan, const DatabaseSettings& settings, int per_seller,
                      NetworkReport& report) {
    Writer writer(plan, report);
    if (!writer.Connect(settings) || !writer.PrepareTables()) return false;
    for (const RepresentativePlan& rep : plan.representatives)
        for (int seller : rep.sellers)
            if (!writer.WriteSeller(seller, per_seller)) return false;
    return true;
}

} // namespace orvan::sample
