// The fixture of the fault tests: a sample network (orvancom-sample's builder) on a real FTP server and a
// real PostgreSQL, orvancom-cli run in its installations and killed or hindered on the way, and the check
// that after good runs nothing typed or sent was lost or doubled, read from the tables and files alone.
#pragma once

#include "sample_network.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvan::testing {

// How the child runs: killed when a given history line arrives, or with its tmp/ on a small disk.
struct CliRunOptions {
    int kill_at_line = 0; // SIGKILL once this many history lines arrived (0: never)
    // SIGKILL this long after the start, when it is still running then.
    std::optional<std::chrono::microseconds> kill_after;
    uint64_t tmp_disk_bytes = 0; // tmp/ on a fresh tmpfs of this size (0: the folder as it is)
    // Called with each history line as it arrives and the child's process id, while the child runs on.
    std::function<void(const std::string&, pid_t)> on_line;
};

struct CliRunResult {
    bool killed = false;            // ended by the kill asked for
    int status = -1;                // exit status when it ended by itself
    std::vector<std::string> lines; // history lines (standard output)
    std::string err;                // boxes (standard error)
    bool tmp_disk_mounted = false;  // tmp_disk_bytes was a tmpfs (else RLIMIT_FSIZE stood in)

    ProgramRun program_run() const; // as RunInFolder gives it
};

// Runs orvancom-cli in `folder` with `args` (split at blanks).
CliRunResult RunCli(const std::filesystem::path& folder, const std::string& args,
                    const CliRunOptions& options = {});

class FaultNetwork : public ::testing::Test {
  protected:
    void SetUp() override;

    // Runs with a kill at line 1, 1 + stride, 1 + 2 stride ... of `args` until a run ends by itself, which
    // must complete. `between` is called after each kill with the line number. Returns the number of kills.
    int KillSweep(const std::filesystem::path& folder, const std::string& args,
                  const std::function<void(int)>& between = {}, int stride = 1);
    // A run that must complete.
    void RunOk(const std::filesystem::path& folder, const std::string& args = "run");
    // Types orders (and a new client) at an installation, as its sales application would; false (nothing
    // counted) when the installation has no catalogue yet.
    bool TypeSales(const sample::Installation& installation, int orders, int new_clients);

    // A good cycle: the head office sends everything, every installation receives and sends, the head
    // office receives.
    void GoodCycle();
    // Moves the network to another FTP server: the files of "vesto" are copied there and every
    // installation's settings name it.
    void MoveToServer(FtpTestServer& to);
    // The server the installations use now.
    FtpTestServer& current() { return *current_; }
    // A new server with `options`, kept until the test ends, to which the network moves (MoveToServer).
    FtpTestServer& Serve(const FtpServerOptions& options = {});

    // What must hold after a good cycle: every order typed at an installation is transmitted there and at
    // the head office exactly once with exactly its items and accessories, and pointing to the client of
    // its CNPJ/CPF; no item, accessory or representative's client stands at the head office without its
    // order; each installation holds the receivables and the products of the head office's last package
    // for it, each once; nothing but the settings files is left on the server, nothing but the logo in
    // tmp/, and no table log beside the tables.
    void CheckNothingLostOrDoubled();

    std::filesystem::path office() const { return network.head_office; }

    WorkFolder scratch;
    FtpTestServer server;
    ScratchDatabase database;
    sample::NetworkReport network;
    std::vector<int> typed_orders; // order numbers typed at the installations
    int sales_seed = 100;

  private:
    FtpTestServer* current_ = &server;
    std::vector<std::unique_ptr<FtpTestServer>> servers_; // those of Serve
};

} // namespace orvan::testing
