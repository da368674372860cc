// What receipts add to each package of an exchange, step by step: the content digest of a package (an
// empty representative's package is about 4 KB, a head office's some hundreds of KB), the receipts item
// written and read back, and the ledger of deliveries read and written, as a run does once per package,
// at the size a head office of 100 installations reaches (every installation's entries at their bound).
#include "status/delivery_ledger.h"
#include "status/receipts.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using namespace orvan;

std::string Scratch(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("bench_receipts_" + name)).string();
}

void Digest(benchmark::State& state) {
    const std::string path = Scratch("package");
    std::string bytes(std::size_t(state.range(0)), '\0');
    std::mt19937 random(7);
    for (char& c : bytes) c = char(random());
    std::ofstream(path, std::ios::binary) << bytes;
    for (auto _ : state) benchmark::DoNotOptimize(ContentDigest(path));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    std::filesystem::remove(path);
}
BENCHMARK(Digest)->Arg(4 << 10)->Arg(256 << 10);

void ReceiptsItem(benchmark::State& state) {
    const std::string path = Scratch("recibos.txt");
    std::vector<Receipt> receipts;
    for (int i = 0; i < int(kReceiptsPerInstallation); ++i)
        receipts.push_back(
            {"01A_20261213_1049" + std::to_string(10 + i) + ".usr", std::string(32, 'a' + i % 6)});
    for (auto _ : state) {
        WriteReceipts(path, "01_20261213_110205.adm", receipts);
        benchmark::DoNotOptimize(ReadReceipts(path));
    }
    state.counters["bytes"] = double(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(ReceiptsItem);

void LedgerOfAHeadOffice(benchmark::State& state) {
    const std::string path = Scratch("entregas.txt");
    DeliveryLedger ledger;
    const LocalTime at{2026, 12, 13, 10, 49, 51};
    for (int i = 0; i < int(state.range(0)); ++i) {
        char installation[4];
        std::snprintf(installation, sizeof installation, "%02d", i % 99 + 1);
        for (LedgerKind kind : {LedgerKind::Sent, LedgerKind::Imported})
            for (std::size_t n = 0; n < kLedgerEntriesKept; ++n)
                ledger.entries.push_back(NewEntry(kind, installation,
                                                  std::string(installation) + "_20261213_1049" +
                                                      std::to_string(10 + n) +
                                                      (kind == LedgerKind::Sent ? ".adm" : ".usr"),
                                                  std::string(32, 'f'), at));
    }
    ledger.write(path);
    for (auto _ : state) {
        DeliveryLedger read = DeliveryLedger::Read(path);
        read.entries.push_back(
            NewEntry(LedgerKind::Imported, "01", "01_20261213_104999.usr", std::string(32, 'e'), at));
        read.write(path);
    }
    state.counters["bytes"] = double(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(LedgerOfAHeadOffice)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
