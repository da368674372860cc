// The FTP session against servers companies run, each set up the way its administrators usually set it up:
// vsftpd plain (active, and passive only), with TLS offered, and with TLS required and the data
// connections' TLS session reused from the control connection (vsftpd's default). Every operation of a run,
// twice over, with packages of a size that takes several TLS records.
#include "common/log.h"
#include "ftp_test_server.h"
#include "recording_ui.h"
#include "services/ftp_session.h"
#include "tls_certificates.h"
#include "vsftpd_test_server.h"
#include "work_folder.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace orvan::testing {
namespace {

bool Sent(const std::vector<std::string>& commands, std::string_view prefix) {
    return std::any_of(commands.begin(), commands.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
}

struct ServerCase {
    const char* name;
    VsftpdTls server_tls;
    bool active = true;
    FtpTlsMode client_tls = FtpTlsMode::Off;
    bool secured = false; // the connection ends up under TLS
    bool with_ca = true;  // the installation names the authority that signed the server's certificate
};

const ServerCase kCases[] = {
    {"plain, active", VsftpdTls::Off, true, FtpTlsMode::Off, false},
    {"plain, passive only", VsftpdTls::Off, false, FtpTlsMode::Off, false},
    {"TLS offered, tried", VsftpdTls::Offered, true, FtpTlsMode::Try, true},
    {"TLS offered, off", VsftpdTls::Offered, true, FtpTlsMode::Off, false},
    {"TLS required with session reuse, required", VsftpdTls::Required, true, FtpTlsMode::Require, true},
    {"TLS required with session reuse, tried", VsftpdTls::Required, true, FtpTlsMode::Try, true},
    {"TLS required with session reuse, tried without CA file", VsftpdTls::Required, true, FtpTlsMode::Try,
     true, false},
};

class FtpServers : public ::testing::TestWithParam<ServerCase> {};

TEST_P(FtpServers, TwoRoundsOfARunsOperationsGoThrough) {
    const ServerCase& c = GetParam();
    WorkFolder work;
    RecordingUi ui;
    TlsTestCertificates certificates;
    ASSERT_TRUE(certificates.made()) << certificates.error();
    VsftpdOptions options;
    options.tls = c.server_tls;
    options.certificate = certificates.server();
    options.active = c.active;
    VsftpdTestServer server(options);
    ASSERT_TRUE(server.running()) << server.error();

    FtpSession* session = OpenFtpSession(ui, "Comunicação");
    ASSERT_NE(session, nullptr);
    std::string trusted;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        FtpConnection* connection = ConnectFtp(session, server.address(), server.user(), server.password(),
                                               {c.client_tls, c.with_ca ? certificates.ca() : "", trusted});
        ASSERT_NE(connection, nullptr) << FtpFailureReason(FtpLastFailure(session)) << "\n" << server.log();
        EXPECT_EQ(FtpConnectionSecured(connection), c.secured);
        // Without the authority, the key trusted at the first connection is the one taken at the second.
        EXPECT_EQ(FtpTrustedFingerprint(connection).empty(), c.with_ca);
        if (round == 0) trusted = FtpTrustedFingerprint(connection);
        else EXPECT_EQ(FtpTrustedFingerprint(connection), trusted);
        ASSERT_TRUE(FtpChangeFolder(connection, "vesto")) << FtpFailureReason(FtpLastFailure(connection));
        std::vector<std::string> names;
        for (int i = 0; i < 3; ++i) {
            const std::string name =
                "0" + std::to_string(i) + "_20260101_10101" + std::to_string(round) + ".usr";
            WriteBytes(name, std::string(200000 + 77 * i, char('a' + i)) + name);
            ASSERT_TRUE(FtpPutFile(connection, name, name))
                << name << ": " << FtpFailureReason(FtpLastFailure(connection)) << "\n"
                << server.log();
            names.push_back(name);
        }
        std::vector<std::string> listed;
        ASSERT_TRUE(FtpListFiles(connection, "*.usr", listed))
            << FtpFailureReason(FtpLastFailure(connection));
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, names);
        for (const std::string& name : names) {
            ASSERT_TRUE(FtpGetFile(connection, name, "recebido.usr"))
                << name << ": " << FtpFailureReason(FtpLastFailure(connection)) << "\n"
                << server.log();
            EXPECT_EQ(ReadBytes("recebido.usr"), ReadBytes(name));
            EXPECT_TRUE(FtpDeleteFile(connection, name)) << FtpFailureReason(FtpLastFailure(connection));
        }
        listed.clear();
        EXPECT_TRUE(FtpListFiles(connection, "*.usr", listed));
        EXPECT_TRUE(listed.empty());
        EXPECT_TRUE(CloseFtpConnection(connection));
    }
    CloseFtpSession(session);
    // A sound server on the loopback: no transfer needed a second attempt (the session retries a transfer
    // cut short, which would hide a data connection the server refused halfway).
    EXPECT_EQ(ReadBytes(kLogFileName).find("nova tentativa"), std::string::npos) << ReadBytes(kLogFileName);
    const std::vector<std::string> commands = server.commands();
    EXPECT_EQ(Sent(commands, "PROT P"), c.secured);
    if (c.secured) {
        EXPECT_EQ(commands.front(), "AUTH TLS");
    }
}

// A login in clear to vsftpd requiring TLS ("530 Anonymous sessions must use encryption.") is refused for
// want of TLS, not for its password.
TEST(FtpServersRefusal, APlainLoginToVsftpdRequiringTlsIsRefusedForWantOfTls) {
    WorkFolder work;
    RecordingUi ui;
    TlsTestCertificates certificates;
    ASSERT_TRUE(certificates.made()) << certificates.error();
    VsftpdOptions options;
    options.tls = VsftpdTls::Required;
    options.certificate = certificates.server();
    VsftpdTestServer server(options);
    ASSERT_TRUE(server.running()) << server.error();
    FtpSession* session = OpenFtpSession(ui, "Comunicação");
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(ConnectFtp(session, server.address(), server.user(), server.password()), nullptr);
    EXPECT_TRUE(RefusedForWantOfTls(FtpLastFailure(session))) << FtpLastFailure(session).reply;
    EXPECT_TRUE(
        FtpFailureReason(FtpLastFailure(session)).starts_with("o servidor exige conexão segura (TLS)"));
    CloseFtpSession(session);
}

INSTANTIATE_TEST_SUITE_P(Vsftpd, FtpServers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ServerCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

} // namespace
} // namespace orvan::testing
