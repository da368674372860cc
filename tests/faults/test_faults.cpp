// Faults during the runs of a cycle, each followed by good runs: the FTP server stopping in the middle of
// an upload and of a download, tmp/ on a disk too small for the package, and the sales application
// writing orders into the tables throughout a run. Afterwards nothing is lost or doubled.
#include "fault_network.h"

#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

using Faults = FaultNetwork;

TEST_F(Faults, ServerStoppedInTransfersFullDiskAndAWriterMeanwhileLoseNothing) {
    RunOk(office(), "run --send --municipalities --companies");
    for (const sample::Installation& installation : network.installations) RunOk(installation.folder);
    const sample::Installation& uploader = network.installations[0];
    const sample::Installation& downloader = network.installations[1];
    const sample::Installation& packer = network.installations[2];
    const sample::Installation& busy = network.installations.back();

    // The server dies once 1000 bytes of the installation's package went up.
    ASSERT_TRUE(TypeSales(uploader, 8, 2));
    {
        FtpServerOptions dies;
        dies.count_only = "upload";
        dies.stop_after_bytes = 1000;
        FtpTestServer& server = Serve(dies);
        CliRunResult r = RunCli(uploader.folder, "run");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Erro ao transmitir arquivo ("), std::string::npos) << r.err;
        EXPECT_TRUE(Contains(server.commands(), "STOPPED"));
    }

    // tmp/ on a disk of its own, which fills up the moment the packing starts: the run is stopped at its
    // line "Compactando arquivos para transmissão..." (while it lists the server, which sends slowly here),
    // the disk is filled from outside, and the run goes on. Without the right to mount a disk, no file of
    // the run may grow past 64 KiB instead.
    {
        FtpServerOptions slow;
        slow.send_rate = 20000;
        Serve(slow);
    }
    ASSERT_TRUE(TypeSales(packer, 20, 2));
    CliRunOptions full;
    full.tmp_disk_bytes = 8 << 20;
    full.on_line = [&](const std::string& line, pid_t pid) {
        if (line != "Compactando arquivos para transmissão...") return;
        kill(pid, SIGSTOP);
        std::ofstream filler("/proc/" + std::to_string(pid) + "/root" +
                                 (packer.folder / "tmp" / "filler").string(),
                             std::ios::binary);
        const std::string block(64 << 10, 'x');
        while (filler && filler.write(block.data(), block.size())) {}
        kill(pid, SIGCONT);
    };
    CliRunResult packing = RunCli(packer.folder, "run", full);
    if (!packing.tmp_disk_mounted) {
        full.tmp_disk_bytes = 64 << 10;
        packing = RunCli(packer.folder, "run", full);
    }
    std::printf("full disk for tmp/ (%s): last line \"%s\", %s",
                packing.tmp_disk_mounted ? "tmpfs" : "RLIMIT_FSIZE",
                packing.lines.empty() ? "" : packing.lines.back().c_str(), packing.err.c_str());
    EXPECT_EQ(packing.status, 1);
    if (packing.tmp_disk_mounted) {
        EXPECT_TRUE(Contains(packing.lines, "Compactando arquivos para transmissão..."));
        EXPECT_FALSE(std::any_of(packing.lines.begin(), packing.lines.end(), [](const std::string& l) {
            return l.starts_with("Transferindo arquivo");
        })) << "nothing was uploaded";
        EXPECT_NE(packing.err.find("na compactação do arquivo"), std::string::npos) << packing.err;
    }
    Serve();

    // The server dies in the middle of the installation's package, after its settings file and the listing.
    RunOk(office(), "run --send --all-products");
    {
        const std::string number = "0" + std::to_string(downloader.representative);
        uint64_t before = 0, package = 0;
        for (const auto& entry : fs::directory_iterator(current().home() / "vesto")) {
            std::string name = entry.path().filename();
            before += name.size() + 2; // its line in the listing
            if (name == number + "_config.adm") before += fs::file_size(entry.path());
            if (name.starts_with(number + downloader.point + "_") && name.ends_with(".adm"))
                package = fs::file_size(entry.path());
        }
        ASSERT_GT(package, 2000u);
        FtpServerOptions dies;
        dies.count_only = "download";
        dies.stop_after_bytes = static_cast<long long>(before + package / 2);
        FtpTestServer& server = Serve(dies);
        CliRunResult r = RunCli(downloader.folder, "run");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Erro ao receber arquivo ("), std::string::npos) << r.err;
        EXPECT_TRUE(Contains(server.commands(), "STOPPED"));
    }

    // The sales application types orders one by one throughout the installation's run.
    Serve();
    fs::path typed = scratch.path() / "typed";
    fs::path stop = scratch.path() / "stop";
    pid_t writer = fork();
    if (writer == 0) {
        std::ofstream out(typed);
        for (uint64_t seed = 5000; !fs::exists(stop) && seed < 5400; ++seed) {
            sample::SalesOptions options;
            options.folder = busy.folder;
            options.orders = 1;
            options.new_clients = seed % 3 == 0 ? 1 : 0;
            options.seed = seed;
            sample::SalesReport report;
            if (sample::AddSales(options, report))
                for (int number : report.order_numbers) out << number << "\n" << std::flush;
        }
        _exit(0);
    }
    CliRunResult r = RunCli(busy.folder, "run");
    std::ofstream(stop).put('x');
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(CompletedCleanly(r.program_run()));
    std::ifstream in(typed);
    int during = 0;
    for (int number; in >> number; ++during) typed_orders.push_back(number);
    EXPECT_GT(during, 0) << "the writer typed nothing during the run";
    std::printf("orders typed during the run: %d\n", during);

    GoodCycle();
    CheckNothingLostOrDoubled();
}

} // namespace
} // namespace orvan::testing
