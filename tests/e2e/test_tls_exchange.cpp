// A whole exchange cycle over explicit TLS: a sample network (with the head office's database) switched to
// a server that takes nothing in clear, every installation reconfigured with orvancom-cli config --tls
// require and the company's own certificate authority, its passwords read from files; every run completes
// and every order typed at a representative reaches the head office.
#include "common/log.h"
#include "sample_network.h"
#include "table.h"
#include "tables.h"
#include "tls_certificates.h"
#include "work_folder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;

ProgramRun Cli(const fs::path& folder, const std::string& args) {
    return RunInFolder(ORVANCOM_CLI, folder, args);
}

std::set<int32_t> OrderNumbers(const fs::path& installation) {
    std::set<int32_t> numbers;
    store::Table table(tables::kVendas);
    table.set_name((installation / tables::kVendas.path).string());
    if (table.open(store::AccessMode::ReadOnly) != 0) return numbers;
    table.set_physical();
    while (table.next() == 0) numbers.insert(table.rec<tables::Order>().NUMER);
    table.close();
    return numbers;
}

TEST(TlsExchange, AFullCycleThroughAServerThatTakesOnlyTlsCompletes) {
    TlsTestCertificates certificates;
    ASSERT_TRUE(certificates.made()) << certificates.error();
    FtpServerOptions server_options;
    server_options.tls_cert = certificates.server();
    server_options.tls_required = true;
    FtpTestServer server(server_options);
    WorkFolder scratch;
    ScratchDatabase database;
    sample::NetworkReport network;
    ASSERT_NO_FATAL_FAILURE(
        BuildSampleNetwork(scratch.path() / "rede", server, database, {3, 40, 20, 11}, network));

    // Each installation switched to TLS the documented way, its passwords never on the command line.
    const std::string common = " --server " + server.address() + " --user vendas --ftp-password-file '" +
                               (scratch.path() / "ftp.senha").string() + "' --tls require --ca-file '" +
                               certificates.ca() + "'";
    WriteBytes(scratch.path() / "ftp.senha", "segredo\n");
    WriteBytes(scratch.path() / "matriz.senha", "pxlvoqremta\n");
    ProgramRun run = Cli(network.head_office, "config --admin --password-file '" +
                                                  (scratch.path() / "matriz.senha").string() + "'" + common);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const sample::Installation& installation : network.installations) {
        fs::path password = installation.folder / "senha";
        WriteBytes(password, installation.password + "\n");
        std::string point = installation.point.empty() ? "" : " --point " + installation.point;
        run = Cli(installation.folder, "config --id " + std::to_string(installation.representative) + point +
                                           " --password-file senha" + common);
        ASSERT_EQ(run.status, 0) << installation.folder << "\n" << run.err;
    }

    // The head office sends, every installation receives its package, one of them types orders and sends
    // them, and the head office receives them.
    run = Cli(network.head_office, "run --send");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (const sample::Installation& installation : network.installations) {
        run = Cli(installation.folder, "run");
        ASSERT_EQ(run.status, 0) << installation.folder << "\n" << run.out << run.err;
    }
    sample::SalesOptions sales_options;
    sales_options.folder = network.installations.front().folder;
    sales_options.orders = 3;
    sales_options.new_clients = 1;
    sample::SalesReport sales;
    ASSERT_TRUE(sample::AddSales(sales_options, sales)) << sales.error;
    run = Cli(sales_options.folder, "run");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    run = Cli(network.head_office, "run");
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    std::set<int32_t> office_orders = OrderNumbers(network.head_office);
    for (int32_t number : sales.order_numbers) EXPECT_TRUE(office_orders.count(number)) << number;
    EXPECT_EQ(ReadBytes(network.head_office / kLogFileName).find("sem criptografia"), std::string::npos);

    // The server, which refuses anything in clear, saw every login after AUTH TLS.
    std::vector<std::string> commands = server.commands();
    size_t secured = std::count(commands.begin(), commands.end(), "AUTH TLS");
    size_t logins = std::count_if(commands.begin(), commands.end(),
                                  [](const std::string& line) { return line.starts_with("USER "); });
    EXPECT_EQ(secured, logins);
    EXPECT_EQ(logins, network.installations.size() + 3);
}

} // namespace
} // namespace orvan::testing
