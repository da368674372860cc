// The FTP client over explicit TLS against a real server (pyftpdlib with TLS, a certificate made for the
// test): every operation of a run secured end to end, TLS tried and required against servers with and
// without it, and the certificates and settings that must keep the login from ever being sent.
#include "common/log.h"
#include "ftp_test_server.h"
#include "recording_ui.h"
#include "services/ftp_session.h"
#include "tls_certificates.h"
#include "work_folder.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;

bool Sent(const std::vector<std::string>& commands, std::string_view prefix) {
    return std::any_of(commands.begin(), commands.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
}

// A TLS server that refuses anything in clear, and a folder "vesto" on it.
class FtpTls : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(certificates.made()) << certificates.error();
        FtpServerOptions options;
        options.tls_cert = certificates.server();
        options.tls_required = true;
        server = std::make_unique<FtpTestServer>(options);
        ASSERT_TRUE(server->running()) << server->error();
        fs::create_directory(server->home() / "vesto");
        session = OpenFtpSession(ui, "Comunicação");
        ASSERT_NE(session, nullptr);
    }
    void TearDown() override {
        if (session) CloseFtpSession(session);
    }

    WorkFolder work;
    RecordingUi ui;
    TlsTestCertificates certificates;
    std::unique_ptr<FtpTestServer> server;
    FtpSession* session = nullptr;
};

// Under Require, and under Try with a server that offers TLS, everything a run does goes through: the
// server, which takes nothing in clear, sees the login only after AUTH TLS and protected data connections,
// which are passive.
TEST_F(FtpTls, EveryOperationOfARunWorksSecuredUnderRequireAndTry) {
    for (FtpTlsMode mode : {FtpTlsMode::Require, FtpTlsMode::Try}) {
        SCOPED_TRACE(mode == FtpTlsMode::Require ? "require" : "try");
        FtpConnection* connection =
            ConnectFtp(session, server->address(), "vendas", "segredo", {mode, certificates.ca()});
        ASSERT_NE(connection, nullptr) << FtpLastError();
        EXPECT_TRUE(FtpConnectionSecured(connection));
        ASSERT_TRUE(FtpChangeFolder(connection, "vesto")) << FtpLastError();

        WriteBytes("pacote.usr", std::string(300000, 'x') + "fim");
        ASSERT_TRUE(FtpPutFile(connection, "pacote.usr", "05_20260101_101010.usr")) << FtpLastError();
        EXPECT_EQ(FtpListFiles(connection, "*.usr"), std::vector<std::string>{"05_20260101_101010.usr"});
        ASSERT_TRUE(FtpGetFile(connection, "05_20260101_101010.usr", "tmp.usr")) << FtpLastError();
        EXPECT_EQ(ReadBytes("tmp.usr"), ReadBytes("pacote.usr"));
        EXPECT_TRUE(FtpDeleteFile(connection, "05_20260101_101010.usr")) << FtpLastError();
        EXPECT_TRUE(FtpListFiles(connection, "*.usr").empty());
        EXPECT_TRUE(CloseFtpConnection(connection));
    }
    std::vector<std::string> commands = server->commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), "AUTH TLS");
    EXPECT_TRUE(Sent(commands, "PROT P"));
    EXPECT_FALSE(Sent(commands, "PORT") || Sent(commands, "EPRT")) << "a data connection was active";
    EXPECT_NE(ReadBytes(kLogFileName).find("Conex\xe3o protegida por TLS; usando modo passivo."),
              std::string::npos);
}

// Try against a server without TLS goes on in clear, in active mode as always, and says so in the log;
// Require refuses it before the login is sent.
TEST(FtpTlsPlainServer, TryGoesOnInClearAndRequireRefusesBeforeTheLogin) {
    WorkFolder work;
    RecordingUi ui;
    FtpTestServer server;
    ASSERT_TRUE(server.running()) << server.error();
    fs::create_directory(server.home() / "vesto");
    FtpSession* session = OpenFtpSession(ui, "Comunicação");
    ASSERT_NE(session, nullptr);

    FtpConnection* connection =
        ConnectFtp(session, server.address(), "vendas", "segredo", {FtpTlsMode::Try, {}});
    ASSERT_NE(connection, nullptr) << FtpLastError();
    EXPECT_FALSE(FtpConnectionSecured(connection));
    ASSERT_TRUE(FtpChangeFolder(connection, "vesto"));
    EXPECT_TRUE(FtpListFiles(connection, "*").empty());
    EXPECT_EQ(FtpLastError(connection), 0u);
    EXPECT_TRUE(CloseFtpConnection(connection));
    std::vector<std::string> commands = server.commands();
    EXPECT_TRUE(Sent(commands, "AUTH TLS"));
    EXPECT_TRUE(Sent(commands, "EPRT") || Sent(commands, "PORT")) << "active mode, as without TLS";
    EXPECT_NE(
        ReadBytes(kLogFileName).find("O servidor n\xe3o oferece TLS; a conex\xe3o segue sem criptografia."),
        std::string::npos);

    size_t before = server.commands().size();
    EXPECT_EQ(ConnectFtp(session, server.address(), "vendas", "segredo", {FtpTlsMode::Require, {}}), nullptr);
    EXPECT_EQ(FtpLastError(session), kFtpTlsRefused);
    EXPECT_TRUE(FtpFailureReason(FtpLastFailure(session))
                    .starts_with("o servidor não aceitou a conexão segura (TLS)"))
        << FtpFailureReason(FtpLastFailure(session));
    commands = server.commands();
    commands.erase(commands.begin(), commands.begin() + static_cast<long>(before));
    EXPECT_FALSE(Sent(commands, "USER") || Sent(commands, "PASS")) << "the login went in clear";
    CloseFtpSession(session);
}

// A certificate that the named authority did not sign, one that no authority of the system signed, one
// for another host name, and a CA file that cannot be read: no connection, under Try as under Require, and
// the login never reaches the server.
TEST_F(FtpTls, UntrustedCertificatesAndUnreadableCaFilesAreRefusedBeforeTheLogin) {
    WriteBytes("nada.pem", "não é um certificado\n");
    const std::string port = std::to_string(server->port());
    struct Case {
        const char* what;
        std::string server;
        std::string ca_file;
        uint32_t error;
    } cases[] = {
        {"another authority", server->address(), certificates.other_ca(), kFtpCertificateNotTrusted},
        {"the system's authorities", server->address(), "", kFtpCertificateNotTrusted},
        {"another host name", "localhost:" + port, certificates.ca(), kFtpCertificateNotTrusted},
        {"a missing CA file", server->address(), (work.path() / "falta.pem").string(), kFtpCaFileUnreadable},
        {"a CA file without certificates", server->address(), (work.path() / "nada.pem").string(),
         kFtpCaFileUnreadable},
    };
    for (const Case& c : cases)
        for (FtpTlsMode mode : {FtpTlsMode::Try, FtpTlsMode::Require}) {
            // Try without a CA file trusts such a certificate on first use (below).
            if (mode == FtpTlsMode::Try && c.ca_file.empty()) continue;
            EXPECT_EQ(ConnectFtp(session, c.server, "vendas", "segredo", {mode, c.ca_file}), nullptr)
                << c.what;
            EXPECT_EQ(FtpLastError(session), c.error) << c.what;
            // The cause in words that follows the run's box.
            const std::string reason = FtpFailureReason(FtpLastFailure(session));
            EXPECT_TRUE(reason.starts_with(c.error == kFtpCaFileUnreadable
                                               ? "os certificados da autoridade (CA) não puderam ser lidos"
                                               : "o certificado do servidor não foi reconhecido"))
                << c.what << ": " << reason;
        }
    EXPECT_FALSE(Sent(server->commands(), "USER") || Sent(server->commands(), "PASS"));
    EXPECT_TRUE(Sent(server->commands(), "AUTH TLS")) << "no case got as far as the server";
}

// The fingerprint of the server certificate's public key, as openssl computes it.
std::string OpensslFingerprint(const std::string& pem) {
    const std::string command =
        "openssl x509 -in '" + pem +
        "' -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -r";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
        pclose(pipe);
    }
    return out.substr(0, out.find(' '));
}

// Try without a CA file against a certificate no authority verifies: the first connection trusts the
// server's key (the fingerprint the session reports is the key's SHA-256), the next ones take that key
// only; a server with another key is refused before the login, with the key it presented, and Require
// verifies against the authorities whatever was trusted.
TEST_F(FtpTls, TryTrustsAnUnverifiedKeyOnFirstUseAndRefusesAnotherOne) {
    FtpConnection* connection =
        ConnectFtp(session, server->address(), "vendas", "segredo", {FtpTlsMode::Try, {}});
    ASSERT_NE(connection, nullptr) << FtpFailureReason(FtpLastFailure(session));
    EXPECT_TRUE(FtpConnectionSecured(connection));
    const std::string trusted = FtpTrustedFingerprint(connection);
    EXPECT_EQ(trusted, OpensslFingerprint(certificates.server()));
    ASSERT_TRUE(FtpChangeFolder(connection, "vesto"));
    WriteBytes("pacote.usr", std::string(100000, 'p'));
    EXPECT_TRUE(FtpPutFile(connection, "pacote.usr", "pacote.usr"))
        << FtpFailureReason(FtpLastFailure(session));
    EXPECT_TRUE(CloseFtpConnection(connection));

    connection = ConnectFtp(session, server->address(), "vendas", "segredo", {FtpTlsMode::Try, {}, trusted});
    ASSERT_NE(connection, nullptr) << FtpFailureReason(FtpLastFailure(session));
    EXPECT_EQ(FtpTrustedFingerprint(connection), trusted);
    ASSERT_TRUE(FtpChangeFolder(connection, "vesto"));
    EXPECT_EQ(FtpListFiles(connection, "*.usr"), std::vector<std::string>{"pacote.usr"});
    EXPECT_TRUE(CloseFtpConnection(connection));

    // The same address, another server with another key.
    TlsTestCertificates others;
    ASSERT_TRUE(others.made()) << others.error();
    FtpServerOptions options;
    options.tls_cert = others.server();
    options.tls_required = true;
    FtpTestServer impostor(options);
    ASSERT_TRUE(impostor.running()) << impostor.error();
    EXPECT_EQ(ConnectFtp(session, impostor.address(), "vendas", "segredo", {FtpTlsMode::Try, {}, trusted}),
              nullptr);
    EXPECT_EQ(FtpLastError(session), kFtpCertificateChanged);
    EXPECT_EQ(FtpLastFailure(session).fingerprint, OpensslFingerprint(others.server()));
    EXPECT_TRUE(FtpFailureReason(FtpLastFailure(session)).starts_with("a chave do certificado do servidor"));
    EXPECT_EQ(ConnectFtp(session, server->address(), "vendas", "segredo", {FtpTlsMode::Require, {}, trusted}),
              nullptr);
    EXPECT_EQ(FtpLastError(session), kFtpCertificateNotTrusted);
    EXPECT_FALSE(Sent(impostor.commands(), "USER") || Sent(impostor.commands(), "PASS"));
    EXPECT_TRUE(Sent(impostor.commands(), "AUTH TLS"));
}

// A client in clear against a server that takes logins only over TLS is told so, not that its password
// was wrong.
TEST_F(FtpTls, ALoginInClearRefusedForWantOfTlsIsSaidSo) {
    EXPECT_EQ(ConnectFtp(session, server->address(), "vendas", "segredo"), nullptr);
    EXPECT_TRUE(RefusedForWantOfTls(FtpLastFailure(session))) << FtpLastFailure(session).reply;
    EXPECT_TRUE(
        FtpFailureReason(FtpLastFailure(session)).starts_with("o servidor exige conexão segura (TLS)"))
        << FtpFailureReason(FtpLastFailure(session));
    EXPECT_FALSE(RefusedForWantOfTls({67, "530 Login incorrect."}));
}

} // namespace
} // namespace orvan::testing
