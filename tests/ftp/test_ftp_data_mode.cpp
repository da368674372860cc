// Active and passive data connections against a real server (pyftpdlib on loopback): a session starts in
// active mode, turns passive for good when the server cannot connect back, logs that once, and never asks a
// server that only speaks active mode for passive mode.
#include "common/log.h"
#include "ftp_test_server.h"
#include "recording_ui.h"
#include "services/ftp_session.h"
#include "work_folder.h"

#include <algorithm>
#include <chrono>
#include <curl/curl.h>
#include <gtest/gtest.h>

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using std::chrono::steady_clock;

constexpr const char* kSwitchLine = "Modo ativo recusado pelo servidor; usando modo passivo.\r\n";

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

bool IsActiveCommand(const std::string& line) {
    return line.starts_with("PORT ") || line.starts_with("EPRT ");
}
bool IsPassiveCommand(const std::string& line) { return line == "PASV" || line == "EPSV"; }

struct Case {
    const char* server; // what the server does with data connections
    bool refuse_active, drop_active, refuse_passive;
    bool works;         // the listing, the upload and the download succeed
    bool turns_passive; // the switch is logged and the session asks for passive mode
};

// A session's usual work, a listing, an upload and a download, against each kind of server. A server
// that never connects back costs the accept time once, not once per transfer. The accept time is what a
// server that does connect back is given, so it leaves room for a busy machine: five seconds, and three
// transfers that each waited for it would take 15.
TEST(FtpDataMode, ActiveFirstPassiveForTheRestOfTheSessionWhenTheServerCannotConnectBack) {
    constexpr seconds kAccept{5};
    const Case cases[] = {
        {"speaks both modes", false, false, false, true, false},
        {"refuses passive mode", false, false, true, true, false},
        {"refuses PORT and EPRT", true, false, false, true, true},
        {"never connects back", false, true, false, true, true},
        {"refuses both modes", true, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        FtpServerOptions options;
        options.refuse_active = c.refuse_active;
        options.drop_active = c.drop_active;
        options.refuse_passive = c.refuse_passive;
        FtpTestServer server(options);
        ASSERT_TRUE(server.running()) << server.error();
        fs::create_directory(server.home() / "vesto");
        WriteBytes(server.home() / "vesto" / "05_20260102_080000.adm", std::string("pacote\0\xff", 8));
        WorkFolder work;
        fs::create_directory("tmp");
        WriteBytes("tmp/pacote.usr", "pedidos");

        RecordingUi ui;
        FtpSession* session = OpenFtpSession(ui, "Comunicação", {seconds(5), seconds(20), kAccept});
        ASSERT_NE(session, nullptr);
        FtpConnection* connection = ConnectFtp(session, server.address(), "vendas", "segredo");
        ASSERT_NE(connection, nullptr) << FtpLastError();
        ASSERT_TRUE(FtpChangeFolder(connection, "vesto")) << FtpLastError();

        auto start = steady_clock::now();
        std::vector<std::string> names = FtpListFiles(connection, "*.adm");
        bool put = FtpPutFile(connection, "tmp/pacote.usr", "05_20260102_090000.usr");
        bool got = FtpGetFile(connection, "05_20260102_080000.adm", "tmp/recebido.adm");
        uint32_t error = FtpLastError();
        EXPECT_LT(steady_clock::now() - start, 3 * kAccept - seconds(1)) << "the accept time was spent again";
        CloseFtpSession(session);

        if (c.works) {
            EXPECT_EQ(names, std::vector<std::string>{"05_20260102_080000.adm"});
            EXPECT_TRUE(put) << error;
            EXPECT_TRUE(got) << error;
            EXPECT_EQ(ReadBytes(server.home() / "vesto" / "05_20260102_090000.usr"), "pedidos");
            EXPECT_EQ(ReadBytes("tmp/recebido.adm"), std::string("pacote\0\xff", 8));
        } else {
            EXPECT_TRUE(names.empty());
            EXPECT_FALSE(put);
            EXPECT_FALSE(got);
            EXPECT_NE(error, 0u);
            EXPECT_FALSE(fs::exists(server.home() / "vesto" / "05_20260102_090000.usr"));
        }
        EXPECT_TRUE(ui.boxes.empty());

        // The switch: one log line, and after the first transfer's active attempt no PORT or EPRT again.
        std::string log = ReadBytes(kLogFileName);
        EXPECT_EQ(Occurrences(log, kSwitchLine), c.turns_passive ? 1u : 0u) << log;
        std::vector<std::string> commands = server.commands();
        auto first_passive = std::find_if(commands.begin(), commands.end(), IsPassiveCommand);
        EXPECT_EQ(first_passive != commands.end(), c.turns_passive);
        EXPECT_EQ(std::find_if(first_passive, commands.end(), IsActiveCommand), commands.end());
        if (c.turns_passive && c.works) {
            EXPECT_EQ(std::count_if(commands.begin(), commands.end(), IsPassiveCommand), 3)
                << "each of the three transfers asked for passive mode once";
        }
        if (!c.turns_passive) {
            EXPECT_EQ(std::count_if(commands.begin(), commands.end(), IsActiveCommand), 3)
                << "each of the three transfers in active mode";
        }
    }
}

} // namespace
} // namespace orvan::testing
