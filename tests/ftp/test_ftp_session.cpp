// The FTP client against a real server (pyftpdlib on loopback): connecting, the data folder, listings,
// transfers whole and broken, uploads under a temporary name, servers that stall or crawl, closing with
// CloseInternet.
#include "ftp_test_server.h"
#include "recording_ui.h"
#include "run/communication.h"
#include "services/ftp_session.h"
#include "work_folder.h"

#include <algorithm>
#include <chrono>
#include <curl/curl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using std::chrono::steady_clock;

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The commands that follow the login, without the ones libcurl sends to set up a transfer.
std::vector<std::string> FileCommands(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        for (const char* verb : {"STOR ", "RETR ", "RNFR ", "RNTO ", "DELE ", "NLST", "CWD "})
            if (line.starts_with(verb)) kept.push_back(line);
    return kept;
}

// Writes `size` bytes of a fixed pseudo-random sequence, every byte value included.
void WriteRandomFile(const fs::path& file, size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::ofstream out(file, std::ios::binary);
    std::vector<char> chunk(1 << 16);
    for (size_t done = 0; done < size; done += chunk.size()) {
        for (char& c : chunk) c = static_cast<char>(random());
        out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), size - done)));
    }
}

// Compares two files piece by piece.
bool SameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream in_a(a, std::ios::binary), in_b(b, std::ios::binary);
    if (!in_a || !in_b) return false;
    std::vector<char> buf_a(1 << 16), buf_b(1 << 16);
    while (in_a && in_b) {
        in_a.read(buf_a.data(), static_cast<std::streamsize>(buf_a.size()));
        in_b.read(buf_b.data(), static_cast<std::streamsize>(buf_b.size()));
        if (in_a.gcount() != in_b.gcount() ||
            !std::equal(buf_a.begin(), buf_a.begin() + in_a.gcount(), buf_b.begin()))
            return false;
    }
    return !in_a && !in_b;
}

// A session that gives up on a server after two seconds without progress, where a run waits minutes.
constexpr FtpTimeouts kShortTimeouts{seconds(2), seconds(2)};
// Well above the short time-outs, well below the production ones and libcurl's own.
constexpr auto kGivesUpWithin = seconds(30);

// A server with a folder "vesto", a work folder with "tmp", and a session connected and in "vesto".
class FtpSessionTest : public ::testing::Test {
  protected:
    explicit FtpSessionTest(FtpServerOptions options = {}, FtpTimeouts timeouts = {})
        : server(options), timeouts(timeouts) {}

    void SetUp() override {
        ASSERT_TRUE(server.running()) << server.error();
        fs::create_directory(vesto());
        fs::create_directory("tmp");
        session = OpenFtpSession(ui, "Comunicação", timeouts);
        ASSERT_NE(session, nullptr);
        connection = ConnectFtp(session, server.address(), "vendas", "segredo");
        ASSERT_NE(connection, nullptr) << FtpLastError();
        ASSERT_TRUE(FtpChangeFolder(connection, "vesto")) << FtpLastError();
    }
    void TearDown() override {
        if (session) CloseFtpSession(session);
    }

    fs::path vesto() const { return server.home() / "vesto"; }

    WorkFolder work;
    RecordingUi ui;
    FtpTestServer server;
    FtpTimeouts timeouts;
    FtpSession* session = nullptr;
    FtpConnection* connection = nullptr;
};

TEST(FtpWildcard, MatchesStarAndQuestionMarkCaseSensitively) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.usr", "05_20260101_101010.usr", true},
        {"*.usr", "05_20260101_101010.usr.tmp", false}, // an upload still under way
        {"*.usr", "x.USR", false},
        {"*.usr", ".usr", true},
        {"05*.adm", "05_20260101_101010.adm", true},
        {"05*.adm", "05A_20260101_101010.adm", true},
        {"05*.adm", "15_20260101_101010.adm", false},
        {"05*.adm", "05_config.adm.tmp", false},
        {"0?_*.adm", "07_x.adm", true},
        {"0?_*.adm", "7_x.adm", false},
        {"*a*a", "banana", true},
        {"*a*b", "banana", false},
        {"", "", true},
        {"*", "", true},
        {"?", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

TEST(FtpConnect, FailuresGiveTheClientsErrorNumberAndLeaveNoConnection) {
    FtpTestServer server;
    ASSERT_TRUE(server.running()) << server.error();
    RecordingUi ui;
    FtpSession* session = OpenFtpSession(ui, "Comunicação");
    ASSERT_NE(session, nullptr);

    EXPECT_EQ(ConnectFtp(session, server.address(), "vendas", "errada"), nullptr);
    EXPECT_EQ(FtpLastError(), static_cast<uint32_t>(CURLE_LOGIN_DENIED));

    // An empty user is sent as an empty text; the server, not the client, turns it down.
    EXPECT_EQ(ConnectFtp(session, server.address(), "", "segredo"), nullptr);
    EXPECT_NE(FtpLastError(), 0u);
    EXPECT_TRUE(Contains(server.commands(), "USER ")) << "no empty USER command was sent";

    // A blank at the end of a password is part of it: the password goes as it is and is refused here.
    EXPECT_EQ(ConnectFtp(session, server.address(), "vendas", "segredo "), nullptr);
    EXPECT_EQ(FtpLastError(), static_cast<uint32_t>(CURLE_LOGIN_DENIED));
    EXPECT_TRUE(Contains(server.commands(), "PASS segredo "));

    // A line break would smuggle a command of its own behind USER or PASS: nothing is sent.
    size_t sent = server.commands().size();
    for (auto [user, password] :
         {std::pair{"vendas\r\nMKD u", "segredo"}, std::pair{"vendas", "segredo\nMKD p"}}) {
        EXPECT_EQ(ConnectFtp(session, server.address(), user, password), nullptr);
        EXPECT_EQ(FtpLastError(), static_cast<uint32_t>(CURLE_BAD_FUNCTION_ARGUMENT));
    }
    EXPECT_EQ(server.commands().size(), sent);

    // Trailing blanks of the server name are not part of it.
    FtpConnection* connection = ConnectFtp(session, server.address() + "   ", "vendas", "segredo");
    ASSERT_NE(connection, nullptr) << FtpLastError();
    EXPECT_FALSE(FtpChangeFolder(connection, "vesto")); // the home folder has no "vesto"
    EXPECT_EQ(FtpLastError(), static_cast<uint32_t>(CURLE_REMOTE_ACCESS_DENIED));
    EXPECT_TRUE(CloseFtpConnection(connection));

    server.stop();
    EXPECT_EQ(ConnectFtp(session, server.address(), "vendas", "segredo"), nullptr);
    EXPECT_EQ(FtpLastError(), static_cast<uint32_t>(CURLE_COULDNT_CONNECT));
    EXPECT_TRUE(CloseFtpSession(session));
    EXPECT_TRUE(ui.boxes.empty());
}

// Sets environment variables for the length of a test and puts back what was there.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old != nullptr, old ? old : ""});
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        for (const Saved& s : saved_) {
            if (s.present) setenv(s.name.c_str(), s.value.c_str(), 1);
            else unsetenv(s.name.c_str());
        }
    }

  private:
    struct Saved {
        std::string name;
        bool present;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// The session always connects directly: a proxy named in the environment is not used.
TEST(FtpConnect, IgnoresAProxyInTheEnvironment) {
    FtpTestServer server;
    ASSERT_TRUE(server.running()) << server.error();
    fs::create_directory(server.home() / "vesto");
    WriteBytes(server.home() / "vesto/05_config.adm", "x");
    FtpTestServer gone; // a loopback address where nothing answers any more
    ASSERT_TRUE(gone.running()) << gone.error();
    gone.stop();
    std::string proxy = "http://" + gone.address();
    ScopedEnvironment environment{{"ftp_proxy", proxy.c_str()},
                                  {"all_proxy", proxy.c_str()},
                                  {"ALL_PROXY", proxy.c_str()},
                                  {"no_proxy", nullptr},
                                  {"NO_PROXY", nullptr}};

    RecordingUi ui;
    FtpSession* session = OpenFtpSession(ui, "Comunicação");
    ASSERT_NE(session, nullptr);
    FtpConnection* connection = ConnectFtp(session, server.address(), "vendas", "segredo");
    ASSERT_NE(connection, nullptr) << FtpLastError();
    EXPECT_TRUE(FtpChangeFolder(connection, "vesto")) << FtpLastError();
    EXPECT_EQ(FtpListFiles(connection, "05*.adm"), std::vector<std::string>{"05_config.adm"})
        << FtpLastError();
    EXPECT_TRUE(CloseFtpSession(session));
    EXPECT_TRUE(Contains(server.commands(), "USER vendas"));
}

TEST_F(FtpSessionTest, ListingKeepsTheMatchingNamesInServerOrder) {
    for (const char* name : {"05_20260102_080000.adm", "05A_20260102_080000.adm", "15_20260102_080000.adm",
                             "05_20260102_090000.adm.tmp", "05_config.adm", "07_20260102_080000.usr"})
        WriteBytes(vesto() / name, "x");
    EXPECT_EQ(
        FtpListFiles(connection, "05*.adm"),
        (std::vector<std::string>{"05A_20260102_080000.adm", "05_20260102_080000.adm", "05_config.adm"}));
    EXPECT_EQ(FtpListFiles(connection, "*.usr"), std::vector<std::string>{"07_20260102_080000.usr"});
    EXPECT_TRUE(FtpListFiles(connection, "99*.adm").empty());

    // A listing that fails reads as an empty one; the error number tells them apart.
    fs::remove_all(vesto());
    EXPECT_TRUE(FtpListFiles(connection, "*.usr").empty());
    EXPECT_EQ(FtpLastError(), static_cast<uint32_t>(CURLE_FTP_COULDNT_RETR_FILE));
    EXPECT_TRUE(ui.boxes.empty());
}

class FtpHostileListing : public FtpSessionTest {
  protected:
    FtpHostileListing()
        : FtpSessionTest([] {
              FtpServerOptions options;
              options.extra_names = {"../fora.usr",
                                     "sub/dentro.usr",
                                     "..\\win.usr",
                                     "x\ty.usr",
                                     "../a|b\x1b[2J.usr",
                                     "outro.adm",
                                     "x|Comunicação concluída com sucesso.usr"};
              return options;
          }()) {}
};

TEST_F(FtpHostileListing, NamesThatWouldLeaveTheFolderAreRefusedWithANotice) {
    WriteBytes(vesto() / "05_20260102_080000.usr", "pacote");
    std::vector<std::string> names = FtpListFiles(connection, "*.usr");
    EXPECT_EQ(names, std::vector<std::string>{"05_20260102_080000.usr"});
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Aviso");
    EXPECT_EQ(ui.boxes[0].text, "O servidor listou nomes de arquivo inválidos, que foram ignorados:"
                                "|../fora.usr|sub/dentro.usr|..\\win.usr|x?y.usr|../a?b?[2J.usr"
                                "|x?Comunicação concluída com sucesso.usr");

    // What a flow does with a listing: fetch every name into tmp. Nothing lands anywhere else.
    for (const std::string& name : names) EXPECT_TRUE(FtpGetFile(connection, name, "tmp/" + name));
    std::vector<fs::path> written;
    for (const auto& entry : fs::recursive_directory_iterator(work.path())) written.push_back(entry.path());
    EXPECT_EQ(written,
              (std::vector<fs::path>{work.path() / "tmp", work.path() / "tmp/05_20260102_080000.usr"}));
}

TEST_F(FtpSessionTest, GetReplacesTheLocalCopyOnlyWithAWholeFile) {
    WriteBytes(vesto() / "05_config.adm", std::string("novo\r\n\0\x1a\xff", 9));
    WriteBytes("tmp/config.sap", "antigo, mais longo");
    ASSERT_TRUE(FtpGetFile(connection, "05_config.adm", "tmp/config.sap")) << FtpLastError();
    EXPECT_EQ(ReadBytes("tmp/config.sap"), std::string("novo\r\n\0\x1a\xff", 9));

    WriteBytes(vesto() / "vazio.adm", "");
    ASSERT_TRUE(FtpGetFile(connection, "vazio.adm", "tmp/vazio.adm"));
    EXPECT_TRUE(fs::exists("tmp/vazio.adm"));
    EXPECT_EQ(fs::file_size("tmp/vazio.adm"), 0u);

    // A missing remote file leaves the local copy as it was and nothing beside it.
    EXPECT_FALSE(FtpGetFile(connection, "07_config.adm", "tmp/config.sap"));
    EXPECT_EQ(FtpLastError(), static_cast<uint32_t>(CURLE_REMOTE_FILE_NOT_FOUND));
    EXPECT_EQ(ReadBytes("tmp/config.sap"), std::string("novo\r\n\0\x1a\xff", 9));
    EXPECT_FALSE(fs::exists("tmp/config.sap.part"));

    // A local folder that does not exist fails before any transfer.
    EXPECT_FALSE(FtpGetFile(connection, "05_config.adm", "nada/config.sap"));
    EXPECT_EQ(FtpLastError(), static_cast<uint32_t>(CURLE_WRITE_ERROR));
}

TEST_F(FtpSessionTest, PutWritesATemporaryNameAndRenamesItOverTheOldFile) {
    WriteBytes(vesto() / "05_20260102_080000.usr", "versão anterior");
    WriteBytes("tmp/pacote.usr", "versão nova");
    ASSERT_TRUE(FtpPutFile(connection, "tmp/pacote.usr", "05_20260102_080000.usr")) << FtpLastError();
    EXPECT_EQ(ReadBytes(vesto() / "05_20260102_080000.usr"), "versão nova");
    EXPECT_FALSE(fs::exists(vesto() / "05_20260102_080000.usr.tmp"));

    std::vector<std::string> commands = FileCommands(server.commands());
    EXPECT_EQ(std::vector<std::string>(commands.end() - 3, commands.end()),
              (std::vector<std::string>{"STOR 05_20260102_080000.usr.tmp", "RNFR 05_20260102_080000.usr.tmp",
                                        "RNTO 05_20260102_080000.usr"}));

    // A local file that cannot be read sends nothing.
    EXPECT_FALSE(FtpPutFile(connection, "tmp/nao_existe.usr", "x.usr"));
    EXPECT_EQ(FtpLastError(), static_cast<uint32_t>(CURLE_READ_ERROR));
    EXPECT_EQ(FileCommands(server.commands()).size(), commands.size());
}

class FtpNoRenameOver : public FtpSessionTest {
  protected:
    FtpNoRenameOver()
        : FtpSessionTest([] {
              FtpServerOptions options;
              options.refuse_rename_over = true;
              return options;
          }()) {}
};

TEST_F(FtpNoRenameOver, PutDeletesTheOldFileWhenTheServerWillNotRenameOverIt) {
    WriteBytes(vesto() / "05_config.adm", "senha antiga");
    WriteBytes("tmp/05_config.adm", "senha nova");
    ASSERT_TRUE(FtpPutFile(connection, "tmp/05_config.adm", "05_config.adm")) << FtpLastError();
    EXPECT_EQ(ReadBytes(vesto() / "05_config.adm"), "senha nova");
    EXPECT_FALSE(fs::exists(vesto() / "05_config.adm.tmp"));

    std::vector<std::string> commands = FileCommands(server.commands());
    EXPECT_EQ(
        std::vector<std::string>(commands.end() - 6, commands.end()),
        (std::vector<std::string>{"STOR 05_config.adm.tmp", "RNFR 05_config.adm.tmp", "RNTO 05_config.adm",
                                  "DELE 05_config.adm", "RNFR 05_config.adm.tmp", "RNTO 05_config.adm"}));
}

TEST_F(FtpSessionTest, DeleteRemovesTheFileAndReportsAMissingOne) {
    WriteBytes(vesto() / "05_20260102_080000.usr", "x");
    EXPECT_TRUE(FtpDeleteFile(connection, "05_20260102_080000.usr"));
    EXPECT_FALSE(fs::exists(vesto() / "05_20260102_080000.usr"));
    EXPECT_FALSE(FtpDeleteFile(connection, "05_20260102_080000.usr"));
    EXPECT_EQ(FtpLastError(), static_cast<uint32_t>(CURLE_QUOTE_ERROR));

    // A name with a line break is refused before it reaches the server as two commands.
    WriteBytes(vesto() / "b.usr", "x");
    EXPECT_FALSE(FtpDeleteFile(connection, "a.usr\r\nDELE b.usr"));
    EXPECT_EQ(FtpLastError(), static_cast<uint32_t>(CURLE_BAD_FUNCTION_ARGUMENT));
    EXPECT_TRUE(fs::exists(vesto() / "b.usr"));
}

// An empty name would make a request on the folder itself (a get would store its listing): refused.
TEST_F(FtpSessionTest, AnEmptyRemoteNameIsRefusedByEveryTransfer) {
    WriteBytes(vesto() / "05_20260102_080000.usr", "x");
    WriteBytes("tmp/pacote.usr", "pacote");
    struct Case {
        const char* operation;
        std::function<bool()> run;
    } cases[] = {
        {"get", [&] { return FtpGetFile(connection, "", "tmp/pacote.usr"); }},
        {"put", [&] { return FtpPutFile(connection, "tmp/pacote.usr", ""); }},
        {"delete", [&] { return FtpDeleteFile(connection, ""); }},
    };
    size_t sent = server.commands().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        EXPECT_FALSE(c.run());
        EXPECT_EQ(FtpLastError(), static_cast<uint32_t>(CURLE_BAD_FUNCTION_ARGUMENT));
    }
    EXPECT_EQ(server.commands().size(), sent);
    EXPECT_EQ(ReadBytes("tmp/pacote.usr"), "pacote");
    std::vector<fs::path> remote;
    for (const auto& entry : fs::directory_iterator(vesto())) remote.push_back(entry.path().filename());
    EXPECT_EQ(remote, std::vector<fs::path>{"05_20260102_080000.usr"});
}

// Also shows that transfers are binary and in active mode on the one control connection.
TEST_F(FtpSessionTest, FiftyMegabytesGoUpAndComeBackByteIdentical) {
    constexpr size_t kSize = 50u << 20;
    WriteRandomFile("tmp/grande.usr", kSize, 7);
    ASSERT_TRUE(FtpPutFile(connection, "tmp/grande.usr", "05_20260102_080000.usr")) << FtpLastError();
    EXPECT_TRUE(SameBytes("tmp/grande.usr", vesto() / "05_20260102_080000.usr"));
    ASSERT_TRUE(FtpGetFile(connection, "05_20260102_080000.usr", "tmp/volta.usr")) << FtpLastError();
    EXPECT_EQ(fs::file_size("tmp/volta.usr"), kSize);
    EXPECT_TRUE(SameBytes("tmp/grande.usr", "tmp/volta.usr"));

    std::vector<std::string> commands = server.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "USER vendas"), 1) << "the login was not kept";
    std::string type; // the transfer type in force: libcurl sends TYPE only when it changes
    int transfers = 0;
    for (const std::string& c : commands) {
        if (c.starts_with("TYPE ")) type = c;
        if (c.starts_with("STOR ") || c.starts_with("RETR ")) {
            ++transfers;
            EXPECT_EQ(type, "TYPE I") << c;
        }
    }
    EXPECT_EQ(transfers, 2);
    EXPECT_TRUE(std::none_of(commands.begin(), commands.end(),
                             [](const std::string& c) { return c == "PASV" || c == "EPSV"; }));
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [](const std::string& c) {
        return c.starts_with("EPRT |1|127.0.0.1|") || c.starts_with("PORT 127,0,0,1,");
    }));
}

class FtpServerDies : public FtpSessionTest {
  protected:
    FtpServerDies()
        : FtpSessionTest([] {
              FtpServerOptions options;
              options.stop_after_bytes = 1 << 20;
              return options;
          }()) {}
};

TEST_F(FtpServerDies, ABrokenDownloadLeavesTheLocalFileAsItWas) {
    WriteRandomFile(vesto() / "05_20260102_080000.adm", 8u << 20, 1);
    WriteBytes("tmp/05_20260102_080000.adm", "cópia anterior");
    EXPECT_FALSE(FtpGetFile(connection, "05_20260102_080000.adm", "tmp/05_20260102_080000.adm"));
    EXPECT_NE(FtpLastError(), 0u);
    EXPECT_EQ(ReadBytes("tmp/05_20260102_080000.adm"), "cópia anterior");
    EXPECT_FALSE(fs::exists("tmp/05_20260102_080000.adm.part"));
    EXPECT_TRUE(Contains(server.commands(), "STOPPED"));
}

TEST_F(FtpServerDies, ABrokenUploadNeverReachesTheFinalName) {
    WriteBytes(vesto() / "05_20260102_080000.usr", "versão anterior");
    WriteRandomFile("tmp/05_20260102_080000.usr", 8u << 20, 2);
    EXPECT_FALSE(FtpPutFile(connection, "tmp/05_20260102_080000.usr", "05_20260102_080000.usr"));
    EXPECT_NE(FtpLastError(), 0u);
    EXPECT_TRUE(Contains(server.commands(), "STOPPED"));
    EXPECT_EQ(ReadBytes(vesto() / "05_20260102_080000.usr"), "versão anterior");
    // What arrived lies under the temporary name only, cut short.
    ASSERT_TRUE(fs::exists(vesto() / "05_20260102_080000.usr.tmp"));
    EXPECT_LT(fs::file_size(vesto() / "05_20260102_080000.usr.tmp"), 8u << 20);
}

// A server that hangs in the middle of a transfer, keeping its connections open.
class FtpServerStalls : public FtpSessionTest {
  protected:
    FtpServerStalls()
        : FtpSessionTest(
              [] {
                  FtpServerOptions options;
                  options.stall_after_bytes = 1 << 20;
                  return options;
              }(),
              kShortTimeouts) {}
};

TEST_F(FtpServerStalls, AStalledDownloadFailsInTimeAndLeavesTheLocalFileAsItWas) {
    WriteRandomFile(vesto() / "05_20260102_080000.adm", 8u << 20, 3);
    WriteBytes("tmp/05_20260102_080000.adm", "cópia anterior");
    auto start = steady_clock::now();
    EXPECT_FALSE(FtpGetFile(connection, "05_20260102_080000.adm", "tmp/05_20260102_080000.adm"));
    EXPECT_LT(steady_clock::now() - start, kGivesUpWithin);
    EXPECT_EQ(FtpLastError(), static_cast<uint32_t>(CURLE_OPERATION_TIMEDOUT));
    EXPECT_TRUE(Contains(server.commands(), "STALLED"));
    EXPECT_EQ(ReadBytes("tmp/05_20260102_080000.adm"), "cópia anterior");
    EXPECT_FALSE(fs::exists("tmp/05_20260102_080000.adm.part"));
}

TEST_F(FtpServerStalls, AStalledUploadFailsInTimeAndNeverReachesTheFinalName) {
    WriteBytes(vesto() / "05_20260102_080000.usr", "versão anterior");
    WriteRandomFile("tmp/05_20260102_080000.usr", 8u << 20, 4);
    auto start = steady_clock::now();
    EXPECT_FALSE(FtpPutFile(connection, "tmp/05_20260102_080000.usr", "05_20260102_080000.usr"));
    EXPECT_LT(steady_clock::now() - start, kGivesUpWithin);
    EXPECT_EQ(FtpLastError(), static_cast<uint32_t>(CURLE_OPERATION_TIMEDOUT));
    EXPECT_TRUE(Contains(server.commands(), "STALLED"));
    EXPECT_EQ(ReadBytes(vesto() / "05_20260102_080000.usr"), "versão anterior");
}

// A command the server receives and never answers, at each stage of a session's work.
TEST(FtpUnansweredCommand, FailsAfterTheStallTimeWithTheTimeOutCode) {
    WorkFolder work;
    fs::create_directory("tmp");
    struct Case {
        const char* verb;
        std::function<bool(FtpConnection*)> operation; // on a connection in "vesto"
    } cases[] = {
        {"CWD", [](FtpConnection*) { return true; }},
        {"RETR", [](FtpConnection* c) { return FtpGetFile(c, "05_config.adm", "tmp/05_config.adm"); }},
        {"DELE", [](FtpConnection* c) { return FtpDeleteFile(c, "05_config.adm"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        FtpServerOptions options;
        options.stall_on = c.verb;
        FtpTestServer server(options);
        ASSERT_TRUE(server.running()) << server.error();
        fs::create_directory(server.home() / "vesto");
        WriteBytes(server.home() / "vesto/05_config.adm", "senha");
        RecordingUi ui;
        FtpSession* session = OpenFtpSession(ui, "Comunicação", kShortTimeouts);
        ASSERT_NE(session, nullptr);
        FtpConnection* connection = ConnectFtp(session, server.address(), "vendas", "segredo");
        ASSERT_NE(connection, nullptr) << FtpLastError();

        auto start = steady_clock::now();
        EXPECT_FALSE(FtpChangeFolder(connection, "vesto") && c.operation(connection));
        EXPECT_LT(steady_clock::now() - start, kGivesUpWithin);
        EXPECT_EQ(FtpLastError(), static_cast<uint32_t>(CURLE_OPERATION_TIMEDOUT));
        EXPECT_EQ(server.commands().back(), "STALLED");
        EXPECT_FALSE(fs::exists("tmp/05_config.adm"));
        EXPECT_FALSE(fs::exists("tmp/05_config.adm.part"));
        EXPECT_EQ(ReadBytes(server.home() / "vesto/05_config.adm"), "senha");
        EXPECT_TRUE(CloseFtpSession(session));
    }
}

// A server that sends so slowly that a download lasts longer than the stall time, yet never stops.
class FtpSlowServer : public FtpSessionTest {
  protected:
    FtpSlowServer()
        : FtpSessionTest(
              [] {
                  FtpServerOptions options;
                  options.send_rate = 64 << 10;
                  return options;
              }(),
              kShortTimeouts) {}
};

TEST_F(FtpSlowServer, ASlowDownloadThatKeepsMovingIsNotCutShort) {
    constexpr size_t kSize = 320u << 10;
    WriteRandomFile(vesto() / "05_20260102_080000.adm", kSize, 5);
    auto start = steady_clock::now();
    ASSERT_TRUE(FtpGetFile(connection, "05_20260102_080000.adm", "tmp/lento.adm")) << FtpLastError();
    // The download outlasted the stall time, or this shows nothing.
    EXPECT_GT(steady_clock::now() - start, kShortTimeouts.stall);
    EXPECT_TRUE(SameBytes(vesto() / "05_20260102_080000.adm", "tmp/lento.adm"));
}

// The peak of the process's resident memory (VmHWM), in KiB.
long PeakMemoryKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

// A server whose name list never ends: the listing stops at its bounds, in seconds, with no names and its
// own error number, and holds no more than its bounds meanwhile.
class FtpEndlessListing : public FtpSessionTest {
  protected:
    FtpEndlessListing()
        : FtpSessionTest([] {
              FtpServerOptions options;
              options.endless_nlst = true;
              return options;
          }()) {}
};

TEST_F(FtpEndlessListing, StopsAtItsBoundsAndFails) {
    const long before = PeakMemoryKiB();
    auto start = steady_clock::now();
    std::vector<std::string> names = {"de antes"};
    EXPECT_FALSE(FtpListFiles(connection, "*", names));
    EXPECT_LT(steady_clock::now() - start, kGivesUpWithin);
    EXPECT_EQ(FtpLastError(), kFtpListingTooLong);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(ui.boxes.empty()) << "the caller says what failed";
    // The bounds are 8 MB of text and 100,000 names; the sanitizers' allocator keeps some more.
    EXPECT_LT(PeakMemoryKiB() - before, 128L << 10);
}

// A server that sends a file a few bytes at a time: under the session's minimum rate the transfer fails once
// the stall time is over; a slow line above it gets its file whole.
TEST(FtpTrickle, ATransferUnderTheMinimumRateEndsAndASlowLineGetsThrough) {
    WorkFolder work;
    fs::create_directory("tmp");
    struct Case {
        long long rate; // bytes a second the server sends
        size_t size;
        bool arrives;
    } cases[] = {{64, 64u << 10, false}, {8u << 10, 40u << 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        FtpServerOptions options;
        options.send_rate = c.rate;
        FtpTestServer server(options);
        ASSERT_TRUE(server.running()) << server.error();
        fs::create_directory(server.home() / "vesto");
        WriteRandomFile(server.home() / "vesto/05_20260102_080000.adm", c.size, 8);
        RecordingUi ui;
        FtpSession* session = OpenFtpSession(ui, "Comunicação", kShortTimeouts);
        ASSERT_NE(session, nullptr);
        FtpConnection* connection = ConnectFtp(session, server.address(), "vendas", "segredo");
        ASSERT_NE(connection, nullptr) << FtpLastError();
        ASSERT_TRUE(FtpChangeFolder(connection, "vesto"));

        auto start = steady_clock::now();
        EXPECT_EQ(FtpGetFile(connection, "05_20260102_080000.adm", "tmp/lento.adm"), c.arrives);
        EXPECT_LT(steady_clock::now() - start, kGivesUpWithin);
        if (c.arrives) {
            EXPECT_TRUE(SameBytes(server.home() / "vesto/05_20260102_080000.adm", "tmp/lento.adm"));
            // The download outlasted the stall time, or this shows nothing.
            EXPECT_GT(steady_clock::now() - start, kShortTimeouts.stall);
        } else {
            EXPECT_EQ(FtpLastError(), kFtpTimedOut);
            EXPECT_FALSE(fs::exists("tmp/lento.adm.part"));
        }
        fs::remove("tmp/lento.adm");
        EXPECT_TRUE(CloseFtpSession(session));
    }
}

// CloseInternet in the states a run can leave: connected, session only, nothing open.
TEST(CloseInternet, ReportsEachStepAndClearsTheHandles) {
    FtpTestServer server;
    ASSERT_TRUE(server.running()) << server.error();
    RecordingUi ui;
    RunOptions options;
    RunContext ctx(ui, options);
    ctx.server = server.address();
    ctx.session = OpenFtpSession(ui, "Comunicação");
    ASSERT_NE(ctx.session, nullptr);
    ctx.connection = ConnectFtp(ctx.session, ctx.server, "vendas", "segredo");
    ASSERT_NE(ctx.connection, nullptr);

    CloseInternet(ctx);
    EXPECT_EQ(ui.actions, std::vector<std::string>{"Finalizando serviços da internet..."});
    EXPECT_EQ(ui.history, (std::vector<std::string>{"Desconectando de " + ctx.server + "...",
                                                    "Desconectado com sucesso de " + ctx.server + ".",
                                                    "Finalizando funções da internet...",
                                                    "Funções da internet finalizadas com sucesso."}));
    EXPECT_EQ(ctx.connection, nullptr);
    EXPECT_EQ(ctx.session, nullptr);
    EXPECT_EQ(server.commands().back(), "QUIT");

    // A run whose connect failed has only the session to close.
    ui.history.clear();
    ctx.session = OpenFtpSession(ui, "Comunicação");
    CloseInternet(ctx);
    EXPECT_EQ(ui.history, (std::vector<std::string>{"Finalizando funções da internet...",
                                                    "Funções da internet finalizadas com sucesso."}));

    ui.history.clear();
    CloseInternet(ctx);
    EXPECT_TRUE(ui.history.empty());
    EXPECT_TRUE(ui.boxes.empty());
}

} // namespace
} // namespace orvan::testing
