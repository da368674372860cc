// Sealing and opening speed of sealed files of 5 and 50 MB, against a plain copy of the same file, and the
// growth of the process's peak resident memory: the file streams through one 64 KiB chunk, so it stays flat
// whatever the size (compare the rows).
#include "bench_files.h"
#include "security/sealed_file.h"
#include "work_folder.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using namespace orvan;

enum class Step { Copy, Seal, Open };

void Run(benchmark::State& state, Step step) {
    const size_t size = static_cast<size_t>(state.range(0)) << 20;
    testing::WorkFolder work;
    testing::WritePatternFile("plain.bin", size);
    const KeyPair office = KeyPair::generate(), rep = KeyPair::generate();
    std::string error;
    const std::string name = "04_20261213_104951.adm";
    if (!SealFile("plain.bin", "sealed.bin", office, "matriz", {{"04", rep.pub}}, name, 1, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const SealExpectation expected{name, "matriz", &office.pub, "04"};
    long rss_before = testing::PeakRssKb();
    for (auto _ : state) {
        bool ok = true;
        switch (step) {
        case Step::Copy:
            ok = std::filesystem::copy_file("plain.bin", "copy.bin",
                                            std::filesystem::copy_options::overwrite_existing);
            break;
        case Step::Seal:
            ok = SealFile("plain.bin", "sealed.bin", office, "matriz", {{"04", rep.pub}}, name, 1, error);
            break;
        case Step::Open:
            ok = OpenSealedFile("sealed.bin", "opened.bin", rep, expected) == SealCheck::Opened;
            break;
        }
        if (!ok) state.SkipWithError("step failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["peak_rss_growth_kb"] = static_cast<double>(testing::PeakRssKb() - rss_before);
}

void BM_PlainCopy(benchmark::State& state) { Run(state, Step::Copy); }
void BM_Seal(benchmark::State& state) { Run(state, Step::Seal); }
void BM_Open(benchmark::State& state) { Run(state, Step::Open); }

BENCHMARK(BM_PlainCopy)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seal)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
