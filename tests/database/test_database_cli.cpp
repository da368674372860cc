// The database at the program's start, as a user meets it through orvancom-cli: the head office's
// tandro.cfg in the start folder, the real PostgreSQL server and a real FTP server for the run.
#include "cp1252.h"
#include "ftp_test_server.h"
#include "scratch_database.h"
#include "work_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

namespace orvan::testing {
namespace {

struct Result {
    int status;
    std::string err; // the message boxes, one "caption: text" line each
};

Result Cli(const std::string& args) {
    std::string command = std::string(ORVANCOM_CLI) + " " + args + " >cli.out 2>cli.err";
    int raw = std::system(command.c_str());
    Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes("cli.err")};
    std::filesystem::remove("cli.out");
    std::filesystem::remove("cli.err");
    return r;
}

// tandro.cfg as the head office's sales application writes it: Windows-1252, CR LF.
void WriteTandroCfg(const DatabaseSettings& s) {
    std::ofstream("tandro.cfg", std::ios::binary)
        << utf8_to_cp1252("[Configuração]\r\nDataBase=" + s.database + "\r\nServidor=" + s.server +
                          "\r\nUsuário=" + s.user + "\r\nSenha=" + s.password + "\r\n");
}

TEST(DatabaseAtStart, AWrongPasswordShowsTheDriversTextAndTheRunGoesOn) {
    ScratchDatabase db;
    FtpTestServer server;
    ASSERT_TRUE(server.running()) << server.error();
    std::filesystem::create_directory(server.home() / "vesto");
    WorkFolder folder;
    ASSERT_EQ(Cli("config --admin --server " + server.address() +
                  " --user vendas --ftp-password segredo --password pxlvoqremta --tls off")
                  .status,
              0);
    const std::string done = "Aviso: Comunicação concluída com sucesso.\n";

    DatabaseSettings wrong = db.settings();
    wrong.password = "errada";
    WriteTandroCfg(wrong);
    Result refused = Cli("run");
    EXPECT_EQ(refused.status, 0) << refused.err;
    EXPECT_EQ(refused.err.rfind("Erro (90): ", 0), 0u) << refused.err;
    EXPECT_NE(refused.err.find("password authentication failed for user \"orvan\""), std::string::npos)
        << refused.err;
    ASSERT_GT(refused.err.size(), done.size());
    EXPECT_EQ(refused.err.substr(refused.err.size() - done.size()), done);

    WriteTandroCfg(db.settings());
    Result connected = Cli("run");
    EXPECT_EQ(connected.status, 0);
    EXPECT_EQ(connected.err, done);
}

} // namespace
} // namespace orvan::testing
