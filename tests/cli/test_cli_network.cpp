// A head office and two representatives set up with orvancom-cli alone, as the README shows (no other tool
// touches their tables), one exchange through the real FTP server with the head office's database on the
// real PostgreSQL, then the status of the network: which installation has not collected its package, what
// came from the other, and the status without the server. The company's management data (the folder with
// portador.tps and auxiliar.tps, the database) come from a sample network, as they exist at a head office
// before the program is installed.
#include "sample_network.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;

// The line of `json` (one object a line) of the installation, "" when there is none.
std::string JsonObject(const std::string& json, int representative, const std::string& point) {
    std::istringstream in(json);
    const std::string start =
        "{\"representative\":" + std::to_string(representative) + ",\"point\":\"" + point + "\"";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0) return line;
    return "";
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CliNetwork, StatusTellsWhichInstallationHasNotCollectedItsPackageAndWhichConfirmedIt) {
    FtpTestServer server;
    ScratchDatabase database;
    WorkFolder work(false);
    sample::NetworkReport sample;
    BuildSampleNetwork(work.path() / "amostra", server, database, {3, 30, 20, 1}, sample);
    ASSERT_FALSE(HasFatalFailure());

    const fs::path sede = work.path() / "sede", rep01 = work.path() / "rep01", rep02 = work.path() / "rep02";
    for (const fs::path& folder : {sede, rep01, rep02}) fs::create_directory(folder);
    auto cli = [](const fs::path& folder, const std::string& args) {
        return RunInFolder(ORVANCOM_CLI, folder, args);
    };
    const std::string ftp = " --server " + server.address() + " --user vendas --ftp-password segredo";

    // The head office: its settings, its database, its logo and its two representatives.
    ProgramRun step = cli(sede, "config --admin" + ftp + " --password pxlvoqremta --data-folder '" +
                                    sample.data_folder.string() + "'");
    ASSERT_EQ(step.status, 0) << step.err;
    const DatabaseSettings db = database.settings();
    WriteBytes(sede / "tandro.cfg", "[Configuração]\nDataBase=" + db.database + "\nServidor=" + db.server +
                                        "\nUsuário=" + db.user + "\nSenha=" + db.password + "\n");
    WriteBytes(sede / "logo2.wmf", ReadBytes(sample.head_office / "logo2.wmf"));
    WriteBytes(sede / "senha01", "ana-01\n");
    WriteBytes(sede / "senha02", "bruno-02\n");
    step = cli(sede, "representative add --id 1 --name 'Ana Lúcia' --password-file senha01");
    ASSERT_EQ(step.status, 0) << step.err;
    step = cli(sede, "representative add --id 2 --name 'Bruno' --password-file - <'" +
                         (sede / "senha02").string() + "'");
    ASSERT_EQ(step.status, 0) << step.err;
    // The representatives: each with the password its head office keeps for it.
    ASSERT_EQ(cli(rep01, "config --id 1" + ftp + " --password ana-01").status, 0);
    ASSERT_EQ(cli(rep02, "config --id 2" + ftp + " --password bruno-02").status, 0);

    // One exchange: the head office sends, representative 01 collects and sends, the head office receives.
    // Representative 02 does not run.
    step = cli(sede, "run --send");
    ASSERT_EQ(step.status, 0) << step.err;
    step = cli(rep01, "run");
    ASSERT_EQ(step.status, 0) << step.err;
    step = cli(sede, "run");
    ASSERT_EQ(step.status, 0) << step.err;

    ProgramRun text = cli(sede, "status");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    const size_t one = text.out.find("01 Ana Lúcia\n"), two = text.out.find("02 Bruno\n");
    ASSERT_NE(one, std::string::npos) << text.out;
    ASSERT_NE(two, std::string::npos) << text.out;
    const std::string first = text.out.substr(one, two - one), second = text.out.substr(two);
    EXPECT_TRUE(Has(first, " - confirmado pela instalação em ")) << first;
    EXPECT_TRUE(Has(first, "Último pacote recebido: 01_")) << first;
    EXPECT_TRUE(Has(first, "0 pedidos, 0 clientes novos\n")) << first;
    EXPECT_TRUE(Has(first, ", há 0 dias\n")) << first;
    EXPECT_TRUE(Has(second, " - aguardando no servidor, a instalação não o recolheu\n")) << second;
    EXPECT_TRUE(Has(second, "Último contato:         nunca\n")) << second;

    ProgramRun json = cli(sede, "status --json");
    ASSERT_EQ(json.status, 0) << json.err;
    const std::string a = JsonObject(json.out, 1, ""), b = JsonObject(json.out, 2, "");
    EXPECT_TRUE(Has(a, "\"package_waiting\":false")) << json.out;
    EXPECT_TRUE(Has(a, "\"last_received\":\"01_")) << a;
    EXPECT_TRUE(Has(a, "\"days_silent\":0,\"revoked\":false}")) << a;
    EXPECT_FALSE(Has(a, "\"last_contact\":null")) << a;
    EXPECT_TRUE(Has(b, "\"package_waiting\":true")) << json.out;
    EXPECT_TRUE(Has(b, "\"last_sent\":\"02_")) << b;
    EXPECT_TRUE(Has(b, "\"last_contact\":null,\"days_silent\":null,\"revoked\":false}")) << b;
    for (const fs::directory_entry& file : fs::directory_iterator(server.home() / "vesto")) {
        const std::string name = file.path().filename().string();
        if (name.rfind("02_2", 0) == 0) {
            EXPECT_TRUE(Has(b, name)) << "the package on the server is named";
        }
    }

    // For monitoring: 02 was never heard from; with its communication off, nobody is overdue.
    EXPECT_EQ(cli(sede, "status --overdue 0").status, 4);
    ASSERT_EQ(cli(sede, "representative set --id 2 --disable").status, 0);
    EXPECT_EQ(cli(sede, "status --overdue 0").status, 0);

    // Without the server: said on standard error, and what the head office knows is still shown.
    server.stop();
    ProgramRun offline = cli(sede, "status --json");
    EXPECT_EQ(offline.status, 0);
    EXPECT_TRUE(
        Has(offline.err, "servidor FTP não consultado (Erro (7) ao conectar " + server.address() + ")"))
        << offline.err;
    const std::string known = JsonObject(offline.out, 1, "");
    EXPECT_TRUE(Has(known, "\"package_waiting\":null")) << offline.out;
    EXPECT_TRUE(Has(known, "\"last_received\":\"01_")) << known;
    EXPECT_TRUE(Has(known, "\"days_silent\":0,\"revoked\":false}")) << known;
}

// On a sample network (representative 01 at points A and B, 02 a supervisor, 03 taking no part, 04 single)
// each point is seen on its own, and the orders and new clients of the package received are counted.
TEST(CliNetwork, OnASampleNetworkEachPointIsSeenOnItsOwnAndAPackagesOrdersAreCounted) {
    FtpTestServer server;
    ScratchDatabase database;
    WorkFolder work(false);
    sample::NetworkReport network;
    BuildSampleNetwork(work.path() / "rede", server, database, {4, 60, 30, 2}, network);
    ASSERT_FALSE(HasFatalFailure());
    auto installation = [&](int representative, const std::string& point) {
        for (const sample::Installation& i : network.installations)
            if (i.representative == representative && i.point == point) return i.folder;
        ADD_FAILURE() << "no installation " << representative << point;
        return fs::path();
    };
    auto run = [](const fs::path& folder, const std::string& args) {
        ProgramRun r = RunInFolder(ORVANCOM_CLI, folder, args);
        EXPECT_EQ(r.status, 0) << folder << " " << args << "\n" << r.err;
    };

    run(network.head_office, "run --send");
    const fs::path rep04 = installation(4, "");
    run(rep04, "run");
    sample::SalesOptions sales;
    sales.folder = rep04;
    sales.orders = 3;
    sales.new_clients = 1;
    sample::SalesReport typed;
    ASSERT_TRUE(sample::AddSales(sales, typed)) << typed.error;
    run(rep04, "run");
    run(installation(1, "A"), "run");
    run(network.head_office, "run");

    ProgramRun json = RunInFolder(ORVANCOM_CLI, network.head_office, "status --json");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(Has(JsonObject(json.out, 1, "A"), "\"package_waiting\":false")) << json.out;
    EXPECT_TRUE(Has(JsonObject(json.out, 1, "B"), "\"package_waiting\":true")) << json.out;
    EXPECT_TRUE(Has(JsonObject(json.out, 2, ""), "\"package_waiting\":true")) << json.out;
    EXPECT_TRUE(Has(JsonObject(json.out, 3, ""), "\"enabled\":false")) << json.out;
    const std::string four = JsonObject(json.out, 4, "");
    EXPECT_TRUE(Has(four, "\"package_waiting\":false")) << json.out;
    EXPECT_TRUE(Has(four, "\"orders\":" + std::to_string(typed.order_numbers.size()) + ",")) << four;
    EXPECT_TRUE(Has(four, "\"new_clients\":" + std::to_string(typed.new_clients.size()) + ",")) << four;
    EXPECT_TRUE(Has(four, "\"imported\":true")) << four;
    EXPECT_TRUE(Has(four, "\"days_silent\":0,\"revoked\":false}")) << four;
    // 01B and 02 have not collected theirs.
    EXPECT_EQ(RunInFolder(ORVANCOM_CLI, network.head_office, "status --overdue 30").status, 4);
}

} // namespace
} // namespace orvan::testing
