// Transfers over a line that cuts every connection after a while (line_proxy.h in front of the test FTP
// server): a download continues from what arrived, within the call and at the next call (the next run), with
// few bytes sent twice; an upload continues its temporary file on the server (APPE); a file that changed on
// the server meanwhile starts over. And a rate cap, through the same line without its cuts.
#include "common/log.h"
#include "ftp_test_server.h"
#include "line_proxy.h"
#include "recording_ui.h"
#include "services/ftp_session.h"
#include "work_folder.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;

// Bytes that do not compress and do not repeat: a misplaced piece shows.
std::string Noise(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

class FtpLineCuts : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << server.error();
        fs::create_directory(server.home() / "vesto");
    }

    // A session through `line`, logged in and in "vesto"; null on failure.
    FtpConnection* Connect(LineProxy& line) {
        session = OpenFtpSession(ui, "Comunicação");
        if (!session) return nullptr;
        FtpConnection* connection = ConnectFtp(session, line.address(), "vendas", "segredo");
        if (connection && !FtpChangeFolder(connection, "vesto")) return nullptr;
        return connection;
    }
    void Close() {
        if (session) CloseFtpSession(session);
        session = nullptr;
    }
    void TearDown() override { Close(); }

    WorkFolder work;
    RecordingUi ui;
    FtpTestServer server;
    FtpSession* session = nullptr;
};

// 3 MB through a line that carries some 150 KB before it cuts: the first call (a run) gets as far as its
// retries take it and keeps the part; the next calls continue it, and the package arrives whole within a
// bounded number of calls, with at most a tenth of its bytes carried twice.
TEST_F(FtpLineCuts, ADownloadCutAgainAndAgainArrivesWholeWithFewBytesSentTwice) {
    const std::string package = Noise(3 << 20, 7);
    WriteBytes(server.home() / "vesto" / "05_20260101_101010.adm", package);
    LineProxy line(server.port(), {.rate = 200000, .latency = 0.02, .cut_after = 1.0});
    ASSERT_TRUE(line.running()) << line.error();

    int calls = 0;
    bool arrived = false;
    while (!arrived && calls < 6) {
        ++calls;
        FtpConnection* connection = Connect(line);
        ASSERT_NE(connection, nullptr) << FtpFailureReason(FtpLastFailure(session));
        arrived = FtpGetFile(connection, "05_20260101_101010.adm", "pacote.adm");
        if (!arrived) {
            EXPECT_TRUE(fs::exists("pacote.adm.part")) << "a cut download keeps what arrived";
            EXPECT_FALSE(fs::exists("pacote.adm"));
        }
        Close();
    }
    ASSERT_TRUE(arrived) << "after " << calls
                         << " calls: " << FtpFailureReason(FtpLastFailure(static_cast<FtpSession*>(nullptr)));
    EXPECT_GE(calls, 2) << "the line cut less than the test means";
    EXPECT_TRUE(ReadBytes("pacote.adm") == package);
    EXPECT_FALSE(fs::exists("pacote.adm.part") || fs::exists("pacote.adm.part.origem"));
    EXPECT_LE(line.carried("down"), static_cast<long long>(package.size() * 11 / 10))
        << "bytes carried from the server";
    EXPECT_GT(line.carried("cuts"), 3);
    // A large transfer leaves its size and rate in the log (in Windows-1252, as the log is written).
    EXPECT_NE(ReadBytes(kLogFileName).find("Transfer\xeancia de 05_20260101_101010.adm: 3.145.728 bytes em "),
              std::string::npos);
    std::printf("3 MB through the line: %d calls, %lld bytes carried from the server, %lld cuts\n", calls,
                line.carried("down"), line.carried("cuts"));
}

// A part left by a cut of another file of the same name (the server's file changed meanwhile) is not
// continued: the download starts over and the file arrives as it is now.
TEST_F(FtpLineCuts, APartOfAFileThatChangedMeanwhileStartsOver) {
    const fs::path on_server = server.home() / "vesto" / "05_config.adm";
    WriteBytes(on_server, Noise(1 << 20, 1));
    {
        LineProxy line(server.port(), {.rate = 200000, .latency = 0, .cut_after = 0.6});
        ASSERT_TRUE(line.running()) << line.error();
        FtpConnection* connection = Connect(line);
        ASSERT_NE(connection, nullptr);
        EXPECT_FALSE(FtpGetFile(connection, "05_config.adm", "config.adm"));
        Close();
    }
    ASSERT_TRUE(fs::exists("config.adm.part"));
    const std::string changed = Noise(1 << 20, 2); // same size, other bytes, a later time
    WriteBytes(on_server, changed);
    fs::last_write_time(on_server, fs::last_write_time(on_server) + std::chrono::hours(1));
    LineProxy line(server.port(), {});
    ASSERT_TRUE(line.running()) << line.error();
    FtpConnection* connection = Connect(line);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(FtpGetFile(connection, "05_config.adm", "config.adm"))
        << FtpFailureReason(FtpLastFailure(static_cast<FtpSession*>(nullptr)));
    EXPECT_TRUE(ReadBytes("config.adm") == changed);
}

// An upload cut short continues its temporary name on the server (SIZE, then APPE) within the call: the
// file on the server is the local one, byte for byte, and few bytes went twice.
TEST_F(FtpLineCuts, AnUploadCutShortContinuesItsTemporaryFile) {
    const std::string package = Noise(1536 << 10, 9);
    WriteBytes("pacote.usr", package);
    LineProxy line(server.port(), {.rate = 300000, .latency = 0.02, .cut_after = 2.0});
    ASSERT_TRUE(line.running()) << line.error();
    FtpConnection* connection = Connect(line);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(FtpPutFile(connection, "pacote.usr", "05_20260101_101010.usr"))
        << FtpFailureReason(FtpLastFailure(static_cast<FtpSession*>(nullptr)));
    EXPECT_TRUE(ReadBytes(server.home() / "vesto" / "05_20260101_101010.usr") == package);
    EXPECT_GT(line.carried("cuts"), 0) << "the line cut less than the test means";
    EXPECT_LE(line.carried("up"), static_cast<long long>(package.size() * 11 / 10));
    bool appended = false;
    for (const std::string& command : server.commands()) appended |= command.starts_with("APPE ");
    EXPECT_TRUE(appended);
}

// A rate cap holds each transfer under it, both ways: a megabyte at 256 KB a second takes some four seconds
// where the loopback takes milliseconds (at least two and a half: the socket's buffers let the first
// moments run ahead).
TEST_F(FtpLineCuts, ARateCapHoldsATransferUnderIt) {
    const std::string package = Noise(1 << 20, 3);
    WriteBytes(server.home() / "vesto" / "05_20260101_101010.adm", package);
    WriteBytes("pacote.usr", package);
    LineProxy line(server.port(), {});
    ASSERT_TRUE(line.running()) << line.error();
    FtpConnection* connection = Connect(line);
    ASSERT_NE(connection, nullptr);
    FtpSetMaxRate(session, 256 << 10);
    for (bool download : {true, false}) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(download ? FtpGetFile(connection, "05_20260101_101010.adm", "pacote.adm")
                             : FtpPutFile(connection, "pacote.usr", "05_20260101_101010.usr"));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500))
            << (download ? "download" : "upload");
    }
    EXPECT_TRUE(ReadBytes("pacote.adm") == package);
}

} // namespace
} // namespace orvan::testing
