// Upload and download speed of the FTP client against the loopback test server, and the growth of the
// process's peak resident memory across the transfers: a streamed transfer keeps it flat whatever the
// file's size (compare the 5 MB and 50 MB rows).
#include "ftp_test_server.h"
#include "recording_ui.h"
#include "services/ftp_session.h"
#include "work_folder.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace orvan;
using testing::FtpTestServer;

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void WriteFile(const std::filesystem::path& file, size_t size) {
    std::ofstream out(file, std::ios::binary);
    std::vector<char> chunk(1 << 16);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 + 7);
    for (size_t done = 0; done < size; done += chunk.size())
        out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), size - done)));
}

// Runs `size` bytes up (to the server) and back down, timing the chosen direction.
void Transfer(benchmark::State& state, bool upload) {
    size_t size = static_cast<size_t>(state.range(0)) << 20;
    testing::WorkFolder work;
    FtpTestServer server;
    if (!server.running()) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    std::filesystem::create_directory(server.home() / "vesto");
    WriteFile("local.bin", size);
    testing::RecordingUi ui;
    FtpSession* session = OpenFtpSession(ui, "Comunicação");
    FtpConnection* connection = ConnectFtp(session, server.address(), "vendas", "segredo");
    if (!connection || !FtpChangeFolder(connection, "vesto") ||
        !FtpPutFile(connection, "local.bin", "remote.bin")) {
        state.SkipWithError("FTP setup failed");
        CloseFtpSession(session);
        return;
    }
    long rss_before = PeakRssKb();
    for (auto _ : state) {
        bool ok = upload ? FtpPutFile(connection, "local.bin", "remote.bin")
                         : FtpGetFile(connection, "remote.bin", "back.bin");
        if (!ok) state.SkipWithError("transfer failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["peak_rss_growth_kb"] = static_cast<double>(PeakRssKb() - rss_before);
    state.counters["peak_rss_kb"] = static_cast<double>(PeakRssKb());
    CloseFtpSession(session);
}

void BM_FtpUpload(benchmark::State& state) { Transfer(state, true); }
void BM_FtpDownload(benchmark::State& state) { Transfer(state, false); }

BENCHMARK(BM_FtpUpload)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FtpDownload)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
