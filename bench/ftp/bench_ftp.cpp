// Upload and download speed of the FTP client against the loopback test server, and the growth of the
// process's peak resident memory across the transfers: a streamed transfer keeps it flat whatever the
// file's size (compare the 5 MB and 50 MB rows). The Tls rows make the same transfers over explicit TLS
// (passive, encrypted data connections, a certificate made for the run), to compare with the plain ones.
#include "bench_files.h"
#include "ftp_test_server.h"
#include "recording_ui.h"
#include "services/ftp_session.h"
#include "tls_certificates.h"
#include "work_folder.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <vector>

namespace {

using namespace orvan;
using testing::FtpTestServer;

// Runs `size` bytes up (to the server) and back down, timing the chosen direction; with `tls`, over TLS.
void Transfer(benchmark::State& state, bool upload, bool tls = false) {
    size_t size = static_cast<size_t>(state.range(0)) << 20;
    testing::WorkFolder work;
    testing::TlsTestCertificates certificates;
    testing::FtpServerOptions options;
    if (tls) options.tls_cert = certificates.server();
    FtpTestServer server(options);
    if (tls && !certificates.made()) {
        state.SkipWithError(certificates.error().c_str());
        return;
    }
    if (!server.running()) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    std::filesystem::create_directory(server.home() / "vesto");
    testing::WritePatternFile("local.bin", size);
    testing::RecordingUi ui;
    FtpSession* session = OpenFtpSession(ui, "Comunicação");
    FtpTls security{tls ? FtpTlsMode::Require : FtpTlsMode::Off, tls ? certificates.ca() : ""};
    FtpConnection* connection = ConnectFtp(session, server.address(), "vendas", "segredo", security);
    if (!connection || !FtpChangeFolder(connection, "vesto") ||
        !FtpPutFile(connection, "local.bin", "remote.bin")) {
        state.SkipWithError("FTP setup failed");
        CloseFtpSession(session);
        return;
    }
    long rss_before = testing::PeakRssKb();
    for (auto _ : state) {
        bool ok = upload ? FtpPutFile(connection, "local.bin", "remote.bin")
                         : FtpGetFile(connection, "remote.bin", "back.bin");
        if (!ok) state.SkipWithError("transfer failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["peak_rss_growth_kb"] = static_cast<double>(testing::PeakRssKb() - rss_before);
    state.counters["peak_rss_kb"] = static_cast<double>(testing::PeakRssKb());
    CloseFtpSession(session);
}

void BM_FtpUpload(benchmark::State& state) { Transfer(state, true); }
void BM_FtpDownload(benchmark::State& state) { Transfer(state, false); }
void BM_FtpUploadTls(benchmark::State& state) { Transfer(state, true, true); }
void BM_FtpDownloadTls(benchmark::State& state) { Transfer(state, false, true); }

BENCHMARK(BM_FtpUpload)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FtpDownload)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FtpUploadTls)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FtpDownloadTls)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
