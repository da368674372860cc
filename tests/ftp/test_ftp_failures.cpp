// The cause in words of each way an FTP session fails, against real servers: the project's test server
// refusing the login, the connection or the folder, a host name that does not exist, a port nobody listens
// on and a server that stops answering.
#include "ftp_test_server.h"
#include "recording_ui.h"
#include "services/ftp_session.h"

#include <arpa/inet.h>
#include <chrono>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvan::testing {
namespace {

using std::chrono::seconds;

// A loopback port that nobody listens on: bound once to learn a free number, then let go.
int UnusedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// Connects and, when that works, changes to "vesto"; returns the cause of the failure in words.
std::string ReasonOfFailure(const std::string& server, const std::string& password,
                            FtpTimeouts timeouts = {seconds(5), seconds(5)}) {
    RecordingUi ui;
    FtpSession* session = OpenFtpSession(ui, "Comunicação", timeouts);
    if (!session) return "no session";
    std::string reason;
    if (FtpConnection* connection = ConnectFtp(session, server, "vendas", password)) {
        if (!FtpChangeFolder(connection, "vesto")) reason = FtpFailureReason(FtpLastFailure(connection));
    } else {
        reason = FtpFailureReason(FtpLastFailure(session));
        EXPECT_EQ(FtpLastFailure(session).code, FtpLastError(session));
    }
    CloseFtpSession(session);
    return reason;
}

TEST(FtpFailures, EachKindIsExplainedInWordsWithTheServersReply) {
    FtpTestServer server;
    ASSERT_TRUE(server.running()) << server.error();
    FtpServerOptions refusing;
    refusing.refuse_connections = true;
    FtpTestServer full(refusing);
    ASSERT_TRUE(full.running()) << full.error();

    struct Case {
        const char* what;
        std::string server;
        std::string password;
        const char* reason; // the reason as it starts
    } cases[] = {
        {"wrong password", server.address(), "errada",
         "usuário ou senha recusados pelo servidor (530 Authentication failed.)"},
        {"connection refused by the server", full.address(), "segredo",
         "o servidor recusou a conexão (421 Service not available, closing control connection.)"},
        {"no folder vesto", server.address(), "segredo",
         "o servidor recusou o acesso (a pasta ou o arquivo não existe, ou falta permissão) (550 "},
        {"port nobody listens on", "127.0.0.1:" + std::to_string(UnusedPort()), "segredo",
         "conexão recusada: nenhum servidor atende nesse endereço e porta"},
    };
    for (const Case& c : cases) {
        std::string reason = ReasonOfFailure(c.server, c.password);
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.what << ": " << reason;
    }
}

// The reason of a connection to a name that does not exist, looked up in a network namespace of the test's
// own, which has no way out: the name is unknown without any query leaving the machine.
TEST(FtpFailures, AnUnknownHostIsSaidSo) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_ends[0]);
        std::string reason = unshare(CLONE_NEWNET) == 0
                                 ? ReasonOfFailure("servidor-que-nao-existe.invalid", "segredo")
                                 : "no network namespace of our own (unshare needs root)";
        ssize_t written = write(pipe_ends[1], reason.data(), reason.size());
        _exit(written == static_cast<ssize_t>(reason.size()) ? 0 : 1);
    }
    close(pipe_ends[1]);
    std::string reason;
    char buffer[512];
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) reason.append(buffer, got);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(reason, "servidor desconhecido: o nome não foi encontrado");
}

TEST(FtpFailures, AServerThatStopsAnsweringIsATimeOut) {
    FtpServerOptions stalled;
    stalled.stall_on = "USER"; // the greeting comes, the login is never answered
    FtpTestServer server(stalled);
    ASSERT_TRUE(server.running()) << server.error();
    EXPECT_EQ(ReasonOfFailure(server.address(), "segredo", {seconds(1), seconds(1)}),
              "tempo esgotado: o servidor parou de responder");
}

TEST(FtpFailures, ControlCharactersOfAReplyNeverReachTheReason) {
    FtpFailure failure{static_cast<uint32_t>(CURLE_LOGIN_DENIED), "530 no\x1b[31m entry|here", 0};
    EXPECT_EQ(FtpFailureReason(failure), "usuário ou senha recusados pelo servidor (530 no?[31m entry?here)");
    EXPECT_EQ(FtpFailureReason({}), "");
}

} // namespace
} // namespace orvan::testing
