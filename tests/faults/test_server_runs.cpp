// Runs that share the server with each other or meet a server that misbehaves: the two installation points
// of one representative sending in the same second, again and again; an upload cut short and left on the
// server; a server whose name list never ends. Afterwards nothing is lost or doubled.
#include "fault_network.h"
#include "recording_ui.h"
#include "run/communication.h"
#include "startup/startup.h"

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The names in the server's folder "vesto" that end with `suffix`.
std::vector<std::string> ServerNames(const FtpTestServer& server, std::string_view suffix) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(server.home() / "vesto"))
        if (entry.path().filename().string().ends_with(suffix)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class ServerRuns : public FaultNetwork {
  protected:
    // The installation of representative 1 at `point`.
    const sample::Installation& Point(const std::string& point) const {
        for (const sample::Installation& installation : network.installations)
            if (installation.representative == 1 && installation.point == point) return installation;
        ADD_FAILURE() << "no installation 01" << point;
        return network.installations.front();
    }

    // Starts one run in `folder` in a process of its own whose clock stands at `moment`, as the program
    // runs it; the process ends with 0 when the run completed. Its boxes go to standard error.
    static pid_t StartRunAt(const fs::path& folder, LocalTime moment) {
        pid_t pid = fork();
        if (pid != 0) return pid;
        struct BoxesToStandardError : RecordingUi {
            BoxAnswer message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                                  BoxButtons buttons) override {
                if (caption != "Aviso" || text != "Comunicação concluída com sucesso.")
                    std::fprintf(stderr, "%s: %.*s: %.*s\n", folder_name.c_str(), int(caption.size()),
                                 caption.data(), int(text.size()), text.data());
                return RecordingUi::message_box(caption, text, icon, buttons);
            }
            std::string folder_name;
        } ui;
        ui.folder_name = folder.filename();
        bool completed = chdir(folder.c_str()) == 0 && StartProgram(ui) &&
                         RunProgress(ui, RunOptions{}, nullptr, nullptr, [moment] { return moment; });
        _exit(completed ? 0 : 1);
    }

    static int Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// Both points run on the hour, as a timer starts them: same second, same clock. Each sends its own
// package, the head office takes both, round after round. (In passive mode: the test server's connections
// back to a client in active mode now and then take its 30 seconds to time out when two clients work at
// once, which has nothing to do with what is shown here.)
TEST_F(ServerRuns, TwoPointsOfOneRepresentativeSendingInTheSameSecondLoseNoOrder) {
    GoodCycle();
    FtpServerOptions passive;
    passive.refuse_active = true;
    Serve(passive);
    const sample::Installation& a = Point("A");
    const sample::Installation& b = Point("B");
    const LocalTime moment{2026, 12, 13, 10, 0, 0};
    for (int round = 1; round <= 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(TypeSales(a, 2, 0));
        ASSERT_TRUE(TypeSales(b, 2, 0));
        pid_t run_a = StartRunAt(a.folder, moment);
        pid_t run_b = StartRunAt(b.folder, moment);
        EXPECT_EQ(Wait(run_a), 0) << "point A";
        EXPECT_EQ(Wait(run_b), 0) << "point B";
        // Each point's package under its own name, the letter after the two digits.
        std::vector<std::string> packages = ServerNames(current(), ".usr");
        EXPECT_EQ(packages.size(), 2u);
        if (packages.size() == 2) {
            EXPECT_TRUE(packages[0].starts_with("01A_20261213_")) << packages[0];
            EXPECT_TRUE(packages[1].starts_with("01B_20261213_")) << packages[1];
        }
        RunOk(office());
    }
    // Orders a failed round left waiting go with good runs.
    RunOk(a.folder);
    RunOk(b.folder);
    RunOk(office());
    CheckNothingLostOrDoubled();
}

// The server dies in the middle of a package's upload, leaving the part it received under the upload's
// temporary name. The installation that wrote it deletes it on its next run; an upload of another
// installation that is under way (or cut short) is left alone.
TEST_F(ServerRuns, AnUploadCutShortIsRemovedByItsOwnInstallationOnly) {
    GoodCycle();
    const sample::Installation& a = Point("A");
    ASSERT_TRUE(TypeSales(a, 8, 1));
    {
        FtpServerOptions dies;
        dies.count_only = "upload";
        dies.stop_after_bytes = 1000;
        FtpTestServer& server = Serve(dies);
        CliRunResult r = RunCli(a.folder, "run");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Erro ao transmitir arquivo (01A_"), std::string::npos) << r.err;
        EXPECT_TRUE(Contains(server.commands(), "STOPPED"));
    }
    std::vector<std::string> cut_short = ServerNames(current(), ".tmp");
    ASSERT_EQ(cut_short.size(), 1u);
    EXPECT_TRUE(cut_short[0].starts_with("01A_") && cut_short[0].find(".usr.") != std::string::npos)
        << cut_short[0];

    // The same files on a server that works, with another point's upload beside them.
    Serve();
    const std::string other = "01B_20261213_100000.usr.0badc0de.tmp";
    WriteBytes(current().home() / "vesto" / other, "meio pacote");
    CliRunResult r = RunCli(a.folder, "run");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        Contains(r.lines, "Excluindo arquivo " + cut_short[0] + " em " + current().address() + "..."));
    EXPECT_EQ(ServerNames(current(), ".tmp"), std::vector<std::string>{other});

    fs::remove(current().home() / "vesto" / other);
    RunOk(office());
    CheckNothingLostOrDoubled();
}

// A server whose name list never ends: the run stops the listing at its bounds and ends with a box that
// says why, in seconds and without holding more than the bounds in memory.
TEST_F(ServerRuns, ANameListThatNeverEndsEndsTheRunWithItsReason) {
    GoodCycle();
    FtpServerOptions endless;
    endless.endless_nlst = true;
    Serve(endless);
    for (const fs::path& folder : {office(), Point("B").folder}) {
        SCOPED_TRACE(folder.filename().string());
        auto start = std::chrono::steady_clock::now();
        CliRunResult r = RunCli(folder, "run");
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(
            r.err.find("Erro: Erro ao receber a lista de arquivos do servidor\nO servidor enviou uma lista "
                       "de mais de 100000 nomes ou 8 MB; a transferência foi interrompida.\n"),
            std::string::npos)
            << r.err;
        EXPECT_LT(seconds, 60.0);
        // The largest any run of this test took (ru_maxrss in KiB), the sanitizers' share included.
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        EXPECT_LT(usage.ru_maxrss, 512L << 10);
    }
}

} // namespace
} // namespace orvan::testing
