// Files from the server that pass their size limit: the download stops at the limit, leaves nothing on
// disk, and the run says why in Portuguese. Against the real FTP server, with files made by the test (a
// sparse file of 2 GiB stands for a settings file gone wild).
#include "flow_fixture.h"
#include "flows/received_packages.h"
#include "flows/steps.h"

#include <chrono>
#include <fstream>

namespace orvan::testing {
namespace {

using Lines = std::vector<std::string>;

class DownloadLimits : public FlowTest {
  protected:
    // A file of `size` bytes in the server's folder: written out when small, sparse when large.
    void ServerFile(const std::string& name, uint64_t size) {
        std::filesystem::path path = vesto() / name;
        if (size <= (uint64_t(8) << 20)) {
            std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        } else {
            std::ofstream(path, std::ios::binary).put('x');
            std::filesystem::resize_file(path, size);
        }
    }

    // Whatever a download left in tmp/.
    static Lines TmpFiles() { return LocalFiles("tmp"); }
};

TEST_F(DownloadLimits, AFileOverTheLimitIsRefusedAndOneAtTheLimitArrives) {
    Configure(true);
    Connect();
    const uint64_t limit = 1 << 20;
    struct Case {
        const char* name;
        uint64_t size;
        bool arrives;
    } cases[] = {{"01_20261212_100000.usr", limit, true},
                 {"01_20261212_100001.usr", limit + 1, false},
                 {"01_20261212_100002.usr", 3 * limit, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerFile(c.name, c.size);
        EXPECT_EQ(FtpGetFile(run->connection, c.name, TmpPath(c.name), limit), c.arrives);
        if (c.arrives) {
            EXPECT_EQ(std::filesystem::file_size(TmpPath(c.name)), c.size);
            std::filesystem::remove(TmpPath(c.name));
        } else {
            EXPECT_EQ(FtpLastError(), kFtpFileTooLarge);
        }
        EXPECT_EQ(TmpFiles(), Lines{}) << "no partial file";
    }
}

// The package step: the box names the file and the limit, the log has the same, FALHA is set.
TEST_F(DownloadLimits, APackageOverTheLimitFailsTheStepWithItsReason) {
    Configure(true);
    Connect();
    const std::string name = "04_20261212_100000.usr";
    ServerFile(name, 3 << 20);
    EXPECT_FALSE(ReceiveServerFile(*run, name, 2 << 20));
    EXPECT_EQ(run->FALHA, 1);
    const std::string text =
        "Erro ao receber arquivo (" + name + ") do servidor|O arquivo " + name +
        " passa de 2 MB, o limite para este tipo de arquivo; a transferência foi interrompida.";
    EXPECT_EQ(Boxes(), Lines{"Erro: " + text});
    EXPECT_EQ(TmpFiles(), Lines{});
    EXPECT_EQ(ServerFiles(), Lines{name}) << "the package stays on the server";
    // The production limit lets real packages through and stops at 2 GiB.
    EXPECT_EQ(kMaxPackageBytes, uint64_t(2048) << 20);
}

// A server that trickles a package at 64 bytes a second, and one whose name list never ends: each step
// ends within the session's bounds with a box that says why, and the run fails.
TEST_F(DownloadLimits, ATrickledPackageAndAnEndlessListingEndWithTheirReason) {
    Configure(true);
    Connect();
    FtpServerOptions trickle, endless;
    trickle.send_rate = 64;
    endless.endless_nlst = true;
    FtpTestServer slow(trickle), talkative(endless);
    // The run's session on `at`, giving up after two seconds without progress.
    auto connect_to = [&](FtpTestServer& at) {
        ASSERT_TRUE(at.running()) << at.error();
        std::filesystem::create_directory(at.home() / "vesto");
        CloseFtpSession(run->session);
        run->session = OpenFtpSession(ui, "Comunicação", {std::chrono::seconds(2), std::chrono::seconds(2)});
        run->connection = ConnectFtp(run->session, at.address(), "vendas", "segredo");
        ASSERT_NE(run->connection, nullptr);
        ASSERT_TRUE(FtpChangeFolder(run->connection, "vesto"));
    };
    const std::string name = "04_20261212_100000.usr";
    ASSERT_NO_FATAL_FAILURE(connect_to(slow));
    std::ofstream(slow.home() / "vesto" / name, std::ios::binary) << std::string(64 << 10, 'x');

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReceivePackage(*run, name), Download::Failed);
    ASSERT_NO_FATAL_FAILURE(connect_to(talkative));
    EXPECT_TRUE(ListServerFiles(*run, "*.usr").empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
    EXPECT_EQ(run->FALHA, 1);
    EXPECT_EQ(Boxes(),
              (Lines{"Erro: Erro ao receber arquivo (" + name + ") do servidor|" + TooSlowText(),
                     "Erro: Erro ao receber a lista de arquivos do servidor|" + ListingTooLongText()}));
    EXPECT_EQ(TooSlowText(),
              "O servidor parou de responder ou enviou os dados devagar demais; a transferência "
              "foi interrompida.");
    EXPECT_EQ(ListingTooLongText(), "O servidor enviou uma lista de mais de 100000 nomes ou 8 MB; a "
                                    "transferência foi interrompida.");
    EXPECT_EQ(TmpFiles(), Lines{});
}

// A representative's settings file of 2 GiB on the server: the run ends at once with the run's box and
// its reason, and nothing of it stays in tmp/. A server that answers SIZE is stopped before a byte moves;
// one that announces no size is cut off once 16 MB arrived (it sends at most 64 MB a second here, so 2 GiB
// would take more than half a minute).
TEST_F(DownloadLimits, AHugeSettingsFileEndsTheRunAtItsLimit) {
    FtpServerOptions silent;
    silent.no_size = true;
    silent.send_rate = 64 << 20;
    FtpTestServer no_size(silent);
    ASSERT_TRUE(no_size.running()) << no_size.error();
    std::filesystem::create_directory(no_size.home() / "vesto");
    for (FtpTestServer* at : {&server, &no_size}) {
        SCOPED_TRACE(at == &server ? "server with SIZE" : "server without SIZE");
        ui = RecordingUi();
        ConfigForm form{7, false, "", at->address(), "vendas", "segredo", "senha"};
        ASSERT_TRUE(StoreConfigForm(ui, form));
        std::filesystem::path file = at->home() / "vesto" / "07_config.adm";
        std::ofstream(file, std::ios::binary).put('x');
        std::filesystem::resize_file(file, uint64_t(2) << 30);

        RunTables run_tables;
        ASSERT_TRUE(run_tables.open(ui));
        RunContext ctx(ui, options, &run_tables);
        auto start = std::chrono::steady_clock::now();
        RunCommunication(ctx);
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(ctx.incomplete);
        EXPECT_EQ(Boxes(),
                  Lines{"Erro: Erro ao receber arquivo de configurações.|O arquivo 07_config.adm passa "
                        "de 16 MB, o limite para este tipo de arquivo; a transferência foi interrompida."});
        EXPECT_EQ(TmpFiles(), Lines{});
        EXPECT_LT(seconds, 10.0);
        Lines commands = at->commands();
        bool retrieved = std::find(commands.begin(), commands.end(), "RETR 07_config.adm") != commands.end();
        EXPECT_EQ(retrieved, at == &no_size) << "with a size announced, the download never starts";
    }
}

} // namespace
} // namespace orvan::testing
