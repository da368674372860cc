// The network of the end-to-end, fault and window-cycle tests: a sample network (orvancom-sample's
// builder) whose installations use a real FTP server (with its folder "vesto") and whose head office has
// a database of its own on the test PostgreSQL, and orvancom-cli run once in an installation's folder.
#pragma once

#include "ftp_test_server.h"
#include "sample.h"
#include "scratch_database.h"
#include "work_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace orvan::testing {

// How large a sample network is and the seed of its records.
struct NetworkSize {
    int representatives;
    int clients;
    int products;
    uint64_t seed;
};

// Builds the network in `folder` for `server` (user "vendas", password "segredo") and `database`.
inline void BuildSampleNetwork(const std::filesystem::path& folder, const FtpTestServer& server,
                               const ScratchDatabase& database, const NetworkSize& size,
                               sample::NetworkReport& network) {
    ASSERT_TRUE(server.running()) << server.error();
    std::filesystem::create_directory(server.home() / "vesto");
    sample::NetworkOptions options;
    options.folder = folder;
    options.ftp_server = server.address();
    options.ftp_user = "vendas";
    options.ftp_password = "segredo";
    options.database = database.settings();
    options.representatives = size.representatives;
    options.clients = size.clients;
    options.products = size.products;
    options.seed = size.seed;
    ASSERT_TRUE(sample::BuildNetwork(options, network)) << network.error;
}

// What one run of a program printed and how it ended.
struct ProgramRun {
    int status;      // exit status, -1 when it did not exit by itself
    std::string out; // standard output (orvancom-cli: the history lines)
    std::string err; // standard error (orvancom-cli: the boxes)
};

// Runs `program` (orvancom-cli) with `-C folder` and `args` (as a shell splits them) until it ends.
inline ProgramRun RunInFolder(const std::string& program, const std::filesystem::path& folder,
                              const std::string& args) {
    std::filesystem::path out = folder / "cli.out", err = folder / "cli.err";
    std::string command = program + " -C '" + folder.string() + "' " + args + " >'" + out.string() + "' 2>'" +
                          err.string() + "'";
    int raw = std::system(command.c_str());
    ProgramRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes(out), ReadBytes(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

// The box a completed run of orvancom-cli shows last, on standard error.
inline constexpr const char* kCompletedRunBox = "Aviso: Comunicação concluída com sucesso.\n";

// Whether a run of orvancom-cli completed (exit status 0) showing no box but `expected_boxes` (as standard
// error holds them) and then the final one. A run that exits 0 after other boxes, such as one per record it
// could not write, did not do its work as it should.
inline ::testing::AssertionResult CompletedCleanly(const ProgramRun& run,
                                                   const std::string& expected_boxes = "") {
    if (run.status == 0 && run.err == expected_boxes + kCompletedRunBox) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit status " << run.status << ", boxes:\n"
                                         << run.err << "expected boxes:\n"
                                         << expected_boxes << kCompletedRunBox << "history:\n"
                                         << run.out;
}

} // namespace orvan::testing
