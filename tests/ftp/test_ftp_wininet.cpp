// The WinINet session under Wine against the project's Linux test FTP server (pyftpdlib on loopback, started
// by wininet_servers.sh, which names each server in the environment): logging in, listings with patterns
// and hostile names, downloads with a size limit, uploads under a temporary name, renames over a file,
// deletes, the switch to passive mode, servers that die in a transfer or leave a command unanswered.
#include "common/log.h"
#include "cp1252.h"
#include "recording_ui.h"
#include "services/ftp_session.h"
#include "work_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using std::chrono::steady_clock;

// A server that wininet_servers.sh started: ORVANCOM_FTP_<KIND> is "port|home|command log", the folders
// as Linux paths, which Wine shows under the drive Z:.
struct Server {
    std::string address;
    fs::path home;
    fs::path log;

    explicit Server(const char* kind) {
        const char* value = std::getenv((std::string("ORVANCOM_FTP_") + kind).c_str());
        if (!value) return;
        std::string text = value;
        size_t first = text.find('|'), second = text.find('|', first + 1);
        address = "127.0.0.1:" + text.substr(0, first);
        home = fs::path("Z:" + text.substr(first + 1, second - first - 1));
        log = fs::path("Z:" + text.substr(second + 1));
    }
    bool running() const { return !address.empty(); }
    fs::path vesto() const { return home / "vesto"; }

    std::vector<std::string> commands() const {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The commands of files and folders, without the ones that set up a transfer.
std::vector<std::string> FileCommands(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        for (const char* verb : {"STOR ", "RETR ", "RNFR ", "RNTO ", "DELE ", "LIST", "CWD "})
            if (line.starts_with(verb)) kept.push_back(line);
    return kept;
}

// `size` bytes of a fixed pseudo-random sequence, every byte value included.
std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// A session connected to one of the servers, in its folder "vesto" (emptied first), working in a fresh
// folder with "tmp".
class WinInetTest : public ::testing::Test {
  protected:
    void Open(const char* kind, FtpTimeouts timeouts = {}) {
        server = Server(kind);
        ASSERT_TRUE(server.running()) << "no server " << kind << ": run the tests through wininet_servers.sh";
        std::error_code ec;
        fs::remove_all(server.vesto(), ec);
        fs::create_directories(server.vesto());
        fs::create_directory("tmp");
        session = OpenFtpSession(ui, "Comunicação", timeouts);
        ASSERT_NE(session, nullptr) << FtpLastError();
        connection = ConnectFtp(session, server.address, "vendas", "segredo");
        ASSERT_NE(connection, nullptr) << FtpLastError() << " " << FtpFailureReason(FtpLastFailure(session));
        ASSERT_TRUE(FtpChangeFolder(connection, "vesto")) << FtpLastError();
    }
    void TearDown() override {
        if (session) CloseFtpSession(session);
    }

    WorkFolder work;
    RecordingUi ui;
    Server server{"PLAIN"};
    FtpSession* session = nullptr;
    FtpConnection* connection = nullptr;
};

TEST(WinInetConnect, FailuresGiveWinInetsNumberAndTheCauseInWords) {
    Server server("PLAIN");
    ASSERT_TRUE(server.running());
    RecordingUi ui;
    FtpSession* session = OpenFtpSession(ui, "Comunicação", {seconds(5), seconds(5)});
    ASSERT_NE(session, nullptr);
    struct Case {
        const char* what;
        std::string server, user, password;
        FtpTls tls;
        uint32_t code;
        const char* reason; // as it starts
        bool sends;         // whether anything reaches the server
    } cases[] = {
        {"wrong password",
         server.address,
         "vendas",
         "errada",
         {},
         12015,
         "usuário ou senha recusados pelo servidor (530 ",
         true},
        {"a line break would smuggle a command",
         server.address,
         "vendas",
         "segredo\r\nMKD x",
         {},
         kFtpBadArgument,
         "nome, usuário ou senha inválidos",
         false},
        {"TLS required",
         server.address,
         "vendas",
         "segredo",
         {FtpTlsMode::Require, ""},
         kFtpTlsRefused,
         "o cliente FTP do Windows (WinINet) não tem conexão segura (TLS)",
         false},
        {"no such port", "127.0.0.1:99999", "vendas", "segredo", {}, kFtpBadArgument, "nome, usuário", false},
        {"nobody listens",
         "127.0.0.1:1",
         "vendas",
         "segredo",
         {},
         12029,
         "não foi possível conectar ao servidor",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t sent = server.commands().size();
        EXPECT_EQ(ConnectFtp(session, c.server, c.user, c.password, c.tls), nullptr);
        EXPECT_EQ(FtpLastError(), c.code);
        EXPECT_EQ(FtpLastError(session), c.code);
        std::string reason = FtpFailureReason(FtpLastFailure(session));
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
        EXPECT_EQ(server.commands().size() > sent, c.sends);
    }
    // Try goes plain, says so in the log, and trailing blanks of the server name are not part of it.
    FtpConnection* connection =
        ConnectFtp(session, server.address + "  ", "vendas", "segredo", {FtpTlsMode::Try, ""});
    ASSERT_NE(connection, nullptr) << FtpLastError();
    EXPECT_FALSE(FtpConnectionSecured(connection));
    // The log is written in Windows-1252.
    EXPECT_NE(
        ReadBytes(kLogFileName).find(utf8_to_cp1252("não oferece TLS; a conexão segue sem criptografia.")),
        std::string::npos);
    EXPECT_TRUE(CloseFtpSession(session));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(WinInetTest, ListingKeepsTheMatchingNamesCaseSensitively) {
    Open("PLAIN");
    EXPECT_TRUE(FtpListFiles(connection, "*.usr").empty()) << "an empty folder is an empty list";
    EXPECT_EQ(FtpLastError(connection), 0u);
    for (const char* name :
         {"05_20260102_080000.adm", "05A_20260102_080000.adm", "15_20260102_080000.adm",
          "05_20260102_090000.adm.tmp", "05_config.adm", "05_X.ADM", "07_20260102_080000.usr"})
        WriteBytes(server.vesto() / name, "x");
    std::vector<std::string> names = FtpListFiles(connection, "05*.adm");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"05A_20260102_080000.adm", "05_20260102_080000.adm",
                                               "05_config.adm"}));
    EXPECT_EQ(FtpListFiles(connection, "*.usr"), std::vector<std::string>{"07_20260102_080000.usr"});
    EXPECT_TRUE(FtpListFiles(connection, "99*.adm").empty());

    // A listing that fails reads as an empty one; the error number tells them apart.
    fs::remove_all(server.vesto());
    std::vector<std::string> failed = {"de antes"};
    EXPECT_FALSE(FtpListFiles(connection, "*.usr", failed));
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(FtpLastError(), 12003u);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(WinInetTest, ListedNamesThatWouldLeaveTheFolderAreRefusedWithANotice) {
    Open("HOSTILE");
    WriteBytes(server.vesto() / "05_20260102_080000.usr", "pacote");
    std::vector<std::string> names = FtpListFiles(connection, "*.usr");
    EXPECT_EQ(names, std::vector<std::string>{"05_20260102_080000.usr"});
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Aviso");
    EXPECT_EQ(ui.boxes[0].text, "O servidor listou nomes de arquivo inválidos, que foram ignorados:"
                                "|../fora.usr|sub/dentro.usr|..\\win.usr|a?b.usr|x?[2Jy.usr");
}

TEST_F(WinInetTest, GetReplacesTheLocalCopyOnlyWithAWholeFileWithinItsLimit) {
    Open("PLAIN");
    const std::string bytes("novo\r\n\0\x1a\xff", 9);
    WriteBytes(server.vesto() / "05_config.adm", bytes);
    WriteBytes(server.vesto() / "grande.adm", RandomBytes(300000, 1));
    struct Case {
        const char* what;
        const char* remote;
        uint64_t max_bytes;
        uint32_t error; // 0: the file arrives
    } cases[] = {
        {"binary, over the old copy", "05_config.adm", 0, 0},
        {"exactly at the limit", "05_config.adm", 9, 0},
        {"one byte over the limit", "05_config.adm", 8, kFtpFileTooLarge},
        {"far over the limit", "grande.adm", 100000, kFtpFileTooLarge},
        {"a missing file", "07_config.adm", 0, kFtpNoSuchFile},
        {"a folder", "..", 0, kFtpCannotRetrieve},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("tmp/config.sap", "antigo, mais longo");
        bool got = FtpGetFile(connection, c.remote, "tmp/config.sap", c.max_bytes);
        EXPECT_EQ(got, c.error == 0);
        if (c.error == 0) {
            EXPECT_EQ(ReadBytes("tmp/config.sap"), bytes);
        } else {
            EXPECT_EQ(FtpLastError(connection), c.error) << FtpFailureReason(FtpLastFailure(connection));
            EXPECT_EQ(ReadBytes("tmp/config.sap"), "antigo, mais longo");
        }
        EXPECT_FALSE(fs::exists("tmp/config.sap.part"));
    }
    // The connection is still sound after every refusal.
    ASSERT_TRUE(FtpGetFile(connection, "grande.adm", "tmp/grande.adm")) << FtpLastError();
    EXPECT_TRUE(ReadBytes("tmp/grande.adm") == RandomBytes(300000, 1));
}

TEST_F(WinInetTest, PutWritesATemporaryNameAndRenamesItOverTheOldFile) {
    Open("PLAIN");
    WriteBytes(server.vesto() / "05_20260102_080000.usr", "versão anterior");
    const std::string bytes = RandomBytes(200000, 2);
    WriteBytes("tmp/pacote.usr", bytes);
    ASSERT_TRUE(FtpPutFile(connection, "tmp/pacote.usr", "05_20260102_080000.usr")) << FtpLastError();
    EXPECT_TRUE(ReadBytes(server.vesto() / "05_20260102_080000.usr") == bytes);
    EXPECT_FALSE(fs::exists(server.vesto() / "05_20260102_080000.usr.tmp"));
    std::vector<std::string> commands = FileCommands(server.commands());
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(commands.end() - 3, commands.end()),
              (std::vector<std::string>{"STOR 05_20260102_080000.usr.tmp", "RNFR 05_20260102_080000.usr.tmp",
                                        "RNTO 05_20260102_080000.usr"}));

    // A local file that cannot be read sends nothing.
    EXPECT_FALSE(FtpPutFile(connection, "tmp/nao_existe.usr", "x.usr"));
    EXPECT_EQ(FtpLastError(), 2u);
    EXPECT_EQ(FileCommands(server.commands()).size(), commands.size());

    // Delete, then the same again: the server refuses what is no longer there.
    EXPECT_TRUE(FtpDeleteFile(connection, "05_20260102_080000.usr")) << FtpLastError();
    EXPECT_FALSE(fs::exists(server.vesto() / "05_20260102_080000.usr"));
    EXPECT_FALSE(FtpDeleteFile(connection, "05_20260102_080000.usr"));
    EXPECT_EQ(FtpLastError(), kFtpCommandRefused);
    EXPECT_EQ(FtpFailureReason(FtpLastFailure(connection)).rfind("o servidor recusou o acesso", 0), 0u);
}

TEST_F(WinInetTest, RenameReplacesAFileTheServerWillNotRenameOverOnlyWhenTheSourceIsThere) {
    Open("NORENAME");
    WriteBytes(server.vesto() / "05_config.adm", "senha antiga");
    WriteBytes("tmp/05_config.adm", "senha nova");
    ASSERT_TRUE(FtpPutFile(connection, "tmp/05_config.adm", "05_config.adm")) << FtpLastError();
    EXPECT_EQ(ReadBytes(server.vesto() / "05_config.adm"), "senha nova");
    EXPECT_FALSE(fs::exists(server.vesto() / "05_config.adm.tmp"));
    EXPECT_TRUE(Contains(server.commands(), "DELE 05_config.adm"));

    // Without the source, the file it would have replaced stays.
    EXPECT_FALSE(FtpRenameFile(connection, "nao_existe.tmp", "05_config.adm", true));
    EXPECT_EQ(FtpLastError(), kFtpCommandRefused);
    EXPECT_EQ(ReadBytes(server.vesto() / "05_config.adm"), "senha nova");
}

// The server refuses PORT: the first transfer is made again in passive mode, the switch is logged once,
// and no PORT is sent after it. (A server that takes PORT and never connects back is not tried here: Wine
// waits for its connection without limit.)
TEST_F(WinInetTest, ActiveModeRefusedTurnsTheSessionPassiveForGood) {
    Open("NOACTIVE", {seconds(5), seconds(5)});
    WriteBytes(server.vesto() / "05_20260102_080000.adm", std::string("pacote\0\xff", 8));
    WriteBytes("tmp/pacote.usr", "pedidos");
    auto start = steady_clock::now();
    EXPECT_EQ(FtpListFiles(connection, "*.adm"), std::vector<std::string>{"05_20260102_080000.adm"})
        << FtpLastError();
    EXPECT_TRUE(FtpPutFile(connection, "tmp/pacote.usr", "05_20260102_090000.usr")) << FtpLastError();
    EXPECT_TRUE(FtpGetFile(connection, "05_20260102_080000.adm", "tmp/recebido.adm")) << FtpLastError();
    EXPECT_LT(steady_clock::now() - start, seconds(30));
    EXPECT_EQ(ReadBytes(server.vesto() / "05_20260102_090000.usr"), "pedidos");
    EXPECT_EQ(ReadBytes("tmp/recebido.adm"), std::string("pacote\0\xff", 8));

    std::string log = ReadBytes(kLogFileName);
    const std::string line = "Modo ativo recusado pelo servidor; usando modo passivo.";
    EXPECT_NE(log.find(line), std::string::npos);
    EXPECT_EQ(log.find(line), log.rfind(line)) << "logged once";
    std::vector<std::string> commands = server.commands();
    auto first_passive = std::find(commands.begin(), commands.end(), "PASV");
    ASSERT_NE(first_passive, commands.end());
    EXPECT_NE(std::find_if(commands.begin(), first_passive,
                           [](const std::string& c) { return c.starts_with("PORT "); }),
              first_passive)
        << "active mode first";
    EXPECT_TRUE(std::none_of(first_passive, commands.end(),
                             [](const std::string& c) { return c.starts_with("PORT "); }));
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "PASV"), 3) << "one for each transfer";
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(WinInetTest, ADownloadBrokenByTheServersEndLeavesTheLocalFileAsItWas) {
    Open("DIESGET");
    WriteBytes(server.vesto() / "05_20260102_080000.adm", RandomBytes(4u << 20, 3));
    WriteBytes("tmp/05_20260102_080000.adm", "cópia anterior");
    EXPECT_FALSE(FtpGetFile(connection, "05_20260102_080000.adm", "tmp/05_20260102_080000.adm"));
    EXPECT_NE(FtpLastError(), 0u);
    EXPECT_TRUE(Contains(server.commands(), "STOPPED"));
    EXPECT_EQ(ReadBytes("tmp/05_20260102_080000.adm"), "cópia anterior");
    EXPECT_FALSE(fs::exists("tmp/05_20260102_080000.adm.part"));
}

TEST_F(WinInetTest, AnUploadBrokenByTheServersEndNeverReachesTheFinalName) {
    Open("DIESPUT");
    WriteBytes(server.vesto() / "05_20260102_080000.usr", "versão anterior");
    WriteBytes("tmp/05_20260102_080000.usr", RandomBytes(4u << 20, 4));
    EXPECT_FALSE(FtpPutFile(connection, "tmp/05_20260102_080000.usr", "05_20260102_080000.usr"));
    EXPECT_NE(FtpLastError(), 0u);
    EXPECT_TRUE(Contains(server.commands(), "STOPPED"));
    EXPECT_EQ(ReadBytes(server.vesto() / "05_20260102_080000.usr"), "versão anterior");
    EXPECT_FALSE(Contains(server.commands(), "RNFR 05_20260102_080000.usr.tmp"));
}

// A command the server receives and never answers fails in bounded time with the time-out's number: the
// stall time on Windows, Wine's own 30 seconds for a reply under Wine.
TEST_F(WinInetTest, AnUnansweredCommandFailsInTimeWithTheTimeOutNumber) {
    Open("STALL", {seconds(2), seconds(2)});
    WriteBytes(server.vesto() / "05_config.adm", "senha");
    auto start = steady_clock::now();
    EXPECT_FALSE(FtpDeleteFile(connection, "05_config.adm"));
    EXPECT_LT(steady_clock::now() - start, seconds(60));
    EXPECT_EQ(FtpLastError(), kFtpTimedOut);
    EXPECT_EQ(FtpFailureReason(FtpLastFailure(connection)), "tempo esgotado: o servidor parou de responder");
    EXPECT_EQ(server.commands().back(), "STALLED");
}

} // namespace
} // namespace orvan::testing
