// A whole exchange cycle through an FTP server that refuses active mode, as a server reached through a
// router or one set up for passive mode only does: orvancom-cli in every installation of a sample network
// (with the head office's database), each installation's first run turning passive at its first transfer,
// its later runs passive from the start, and every run completing.
#include "common/log.h"
#include "sample_network.h"
#include "table.h"
#include "tables.h"
#include "work_folder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSwitchLine = " - Modo ativo recusado pelo servidor; usando modo passivo.\r\n";

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Runs orvancom-cli in an installation's folder: completed, with no box but the final one.
::testing::AssertionResult Completes(const fs::path& folder, const std::string& args) {
    return CompletedCleanly(RunInFolder(ORVANCOM_CLI, folder, args)) << " in " << folder;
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

TEST(PassiveMode, AFullCycleThroughAServerThatRefusesActiveModeCompletes) {
    FtpServerOptions server_options;
    server_options.refuse_active = true;
    FtpTestServer server(server_options);
    WorkFolder scratch;
    ScratchDatabase database;
    sample::NetworkReport network;
    ASSERT_NO_FATAL_FAILURE(
        BuildSampleNetwork(scratch.path() / "rede", server, database, {3, 40, 20, 7}, network));

    // The head office sends, every installation receives its package, one of them types orders and sends
    // them, and the head office receives them.
    ASSERT_TRUE(Completes(network.head_office, "run --send"));
    for (const sample::Installation& installation : network.installations)
        ASSERT_TRUE(Completes(installation.folder, "run"));
    sample::SalesOptions sales_options;
    sales_options.folder = network.installations.front().folder;
    sales_options.orders = 3;
    sales_options.new_clients = 0;
    sample::SalesReport sales;
    ASSERT_TRUE(sample::AddSales(sales_options, sales)) << sales.error;
    ASSERT_TRUE(Completes(sales_options.folder, "run"));
    ASSERT_TRUE(Completes(network.head_office, "run"));

    std::set<int32_t> office_orders = OrderNumbers(network.head_office);
    for (int32_t number : sales.order_numbers) EXPECT_TRUE(office_orders.count(number)) << number;

    // Each installation's first run logged the switch and remembered passive mode for the server; its
    // second run started passive. The server saw PORT and EPRT only at each installation's first transfer.
    EXPECT_EQ(Occurrences(ReadBytes(network.head_office / kLogFileName), kSwitchLine), 1u);
    for (const sample::Installation& installation : network.installations)
        EXPECT_EQ(Occurrences(ReadBytes(installation.folder / kLogFileName), kSwitchLine), 1u)
            << installation.folder;
    EXPECT_NE(ReadBytes(network.head_office / "dados/conexao.cfg").find(server.address() + "=passivo"),
              std::string::npos);
    std::vector<std::string> commands = server.commands();
    size_t logins = std::count_if(commands.begin(), commands.end(),
                                  [](const std::string& line) { return line.starts_with("USER "); });
    size_t active = std::count_if(commands.begin(), commands.end(), [](const std::string& line) {
        return line.starts_with("PORT ") || line.starts_with("EPRT ");
    });
    const size_t installations = network.installations.size() + 1;
    const size_t runs = network.installations.size() + 3;
    EXPECT_EQ(active, 2 * installations) << "EPRT then PORT, at each installation's first run only";
    EXPECT_EQ(logins, runs + installations)
        << "a first run logs in again once, for its first passive transfer";
}

} // namespace
} // namespace orvan::testing
