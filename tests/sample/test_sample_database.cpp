// The sample's receivables and receipts in a real PostgreSQL database (the fixture "postgres"): the tables
// made where missing, rows for every seller of the representatives in the mix the send's rules sort, rows
// that name carriers and portfolios the head office has, and a second build that replaces the first's rows.
#include "sample_tables.h"
#include "scratch_database.h"
#include "settings/settings_files.h"
#include "work_folder.h"

#include <set>

namespace orvan::testing {
namespace {

using namespace tables;
namespace fs = std::filesystem;

TEST(SampleDatabase, ReceivablesOfEverySellerInTheMixTheSendSorts) {
    ScratchDatabase db;
    db.admin().exec("DROP SCHEMA tandro CASCADE"); // the builder makes what is missing
    WorkFolder work;
    sample::NetworkOptions options = SampleOptions(work.path() / "rede");
    options.database = db.settings();
    sample::NetworkReport report;
    ASSERT_TRUE(sample::BuildNetwork(options, report)) << report.error;
    EXPECT_TRUE(report.database_written);

    const fs::path head_office = work.path() / "rede/matriz";
    const std::string tandro = (head_office / "tandro.cfg").string();
    EXPECT_EQ(ReadSetting(tandro, "Configuração", "DataBase", ""), db.name());
    EXPECT_EQ(ReadSetting(tandro, "Configuração", "Servidor", ""), db.settings().server);
    EXPECT_EQ(ReadSetting(tandro, "Configuração", "Usuário", ""), db.settings().user);
    EXPECT_EQ(ReadSetting(tandro, "Configuração", "Senha", ""), db.settings().password);

    AdminConnection sql = db.admin();
    Company company = ReadRecords<Company>(kEmpresa, head_office / "dados/empresa.tps").at(0);
    const std::string of_company =
        "FROM tandro.ctr WHERE id_empresa=" + std::to_string(company.ID_EMP_GERENCIAL);
    EXPECT_EQ(sql.value("SELECT count(*) FROM tandro.ctr"), std::to_string(report.receivable_rows));
    EXPECT_EQ(sql.value("SELECT count(*) FROM tandro.recbtos"), std::to_string(report.receipt_rows));

    // The same mix for every seller of every representative: open, paid within 60 days, paid before.
    const std::string limit = "DATE '2026-12-12' - 60";
    for (const Seller& seller : ReadRecords<Seller>(kVendedor, head_office / "dados/vendedor.tps")) {
        if (seller.ID_REPRESENTANTE == 0) continue;
        const std::string mine = of_company + " AND cod_vendedor=" + std::to_string(seller.ID);
        EXPECT_NE(sql.value("SELECT count(*) " + mine + " AND saldo > 0 AND dt_baixa IS NULL"), "0")
            << seller.ID;
        EXPECT_NE(sql.value("SELECT count(*) " + mine + " AND saldo = 0 AND dt_baixa >= " + limit), "0");
        EXPECT_NE(sql.value("SELECT count(*) " + mine + " AND saldo = 0 AND dt_baixa < " + limit), "0");
        // Settled without being closed, by a receipt older than 60 days: the query finds it, the receipt
        // rule leaves it out.
        EXPECT_NE(sql.value("SELECT count(*) " + mine +
                            " AND saldo = 0 AND dt_baixa IS NULL AND (SELECT max(bom) "
                            "FROM tandro.recbtos r WHERE r.id_ctr = ctr.id_ctr) < " +
                            limit),
                  "0");
    }
    EXPECT_EQ(sql.value("SELECT count(*) FROM tandro.ctr WHERE id_empresa<>" +
                        std::to_string(company.ID_EMP_GERENCIAL)),
              std::to_string(report.other_company_rows));
    EXPECT_EQ(sql.value("SELECT count(*) FROM tandro.recbtos r WHERE NOT EXISTS "
                        "(SELECT 1 FROM tandro.ctr c WHERE c.id_ctr = r.id_ctr)"),
              "0");
    EXPECT_EQ(sql.value("SELECT count(DISTINCT substr(numero, 1, 8)) FROM tandro.ctr"),
              std::to_string(report.receivable_rows)); // the 8 characters a representative keys them by

    // Carriers and portfolios that the head office's data folder has.
    std::set<int> carriers, portfolios;
    for (const BankCarrier& b : ReadRecords<BankCarrier>(kPortador, head_office / "gestao/portador.tps"))
        carriers.insert(b.ID);
    for (const CodedDescription& c :
         ReadRecords<CodedDescription>(kAuxiliar, head_office / "gestao/auxiliar.tps"))
        if (c.TIPO == "CAR") portfolios.insert(c.CODIGO);
    EXPECT_EQ(sql.value("SELECT count(*) FROM tandro.ctr WHERE porta NOT BETWEEN " +
                        std::to_string(*carriers.begin()) + " AND " + std::to_string(*carriers.rbegin()) +
                        " OR cod_carteira NOT BETWEEN " + std::to_string(*portfolios.begin()) + " AND " +
                        std::to_string(*portfolios.rbegin())),
              "0");
    EXPECT_EQ(carriers.size(), static_cast<size_t>(*carriers.rbegin()));     // ids 1 to n, no gap
    EXPECT_EQ(portfolios.size(), static_cast<size_t>(*portfolios.rbegin())); // codes 1 to n, no gap

    // A second network on the same database replaces the rows of the first.
    sample::NetworkReport second;
    options.folder = work.path() / "outra";
    options.seed = 99;
    ASSERT_TRUE(sample::BuildNetwork(options, second)) << second.error;
    EXPECT_EQ(second.replaced_rows, report.receivable_rows);
    EXPECT_EQ(sql.value("SELECT count(*) FROM tandro.ctr"), std::to_string(second.receivable_rows));
    EXPECT_EQ(sql.value("SELECT count(*) FROM tandro.recbtos"), std::to_string(second.receipt_rows));
}

// Any number of rows per seller: the kinds in their order and every ninth of the second company, so a
// large network gets as many receivables as a benchmark asks for, in the same mix.
TEST(SampleDatabase, RowsPerSellerAsAsked) {
    ScratchDatabase db;
    WorkFolder work;
    sample::NetworkOptions options = SampleOptions(work.path() / "rede");
    options.database = db.settings();
    options.receivables_per_seller = 20;
    sample::NetworkReport report;
    ASSERT_TRUE(sample::BuildNetwork(options, report)) << report.error;
    const size_t sellers = report.representatives.size() * 2;
    EXPECT_EQ(report.receivable_rows, static_cast<int64_t>(sellers * 20));
    EXPECT_EQ(report.other_company_rows, static_cast<int64_t>(sellers * 2));
    AdminConnection sql = db.admin();
    EXPECT_EQ(sql.value("SELECT count(DISTINCT cod_vendedor) FROM tandro.ctr"), std::to_string(sellers));
    EXPECT_EQ(sql.value("SELECT count(*) FROM (SELECT cod_vendedor FROM tandro.ctr GROUP BY cod_vendedor "
                        "HAVING count(*) <> 20) AS other"),
              "0");
    // The first rows of a seller are the kinds in their order: not yet due, then overdue.
    EXPECT_EQ(sql.value("SELECT count(*) FROM (SELECT DISTINCT ON (cod_vendedor) vecto >= DATE '2026-12-12' "
                        "AS not_due FROM tandro.ctr ORDER BY cod_vendedor, id_ctr) AS first WHERE not_due"),
              std::to_string(sellers));

    options.folder = work.path() / "pequena";
    options.receivables_per_seller = 0;
    EXPECT_FALSE(sample::BuildNetwork(options, report));
    EXPECT_NE(report.error.find("receivables per seller"), std::string::npos) << report.error;
}

} // namespace
} // namespace orvan::testing
