// Splitting a 64 MB archive into 1 MB volumes and joining the set again, next to copying the same file
// with the same 1 KB reads and writes and with 64 KB ones, so the cost of the volume work itself shows.
//
// Run: scripts/build bench && build/bench/bench/archive_volumes/bench_archive_volumes
#include "vornel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kArchiveSize = 64u << 20;
constexpr int kVolumeKb = 1024;

// A scratch folder with a 64 MB archive of 64 stored items of random bytes, made once per run.
struct Scratch {
    std::string dir;
    std::string archive;
    Scratch() {
        char templ[] = "/tmp/vnl-bench-volumes.XXXXXX";
        dir = mkdtemp(templ);
        archive = dir + "/PKG.VNL";
        std::mt19937 random(2008);
        std::vector<unsigned char> data(1u << 20);
        for (int i = 0; i < 64; ++i) {
            for (unsigned char& b : data) b = static_cast<unsigned char>(random());
            char file[256], name[256], folder[256] = "";
            std::snprintf(file, sizeof file, "%s/ITEM%02d.BIN", dir.c_str(), i);
            FILE* f = std::fopen(file, "wb");
            std::fwrite(data.data(), 1, data.size(), f);
            std::fclose(f);
            std::strcpy(name, archive.c_str());
            VNL_PACK(file, name, folder, VNL_METHOD_STORE, VNLF_QUIET | VNLF_APPEND | VNLF_INPLACE);
            std::remove(file);
        }
        std::string volumes = dir + "/vol";
        mkdir(volumes.c_str(), 0777);
    }
    ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

void BM_Split(benchmark::State& state) {
    Scratch& s = scratch();
    std::string folder = s.dir + "/vol";
    for (auto _ : state)
        if (VNL_SPLIT(s.archive.c_str(), folder.c_str(), kVolumeKb, 0) != VNL_OK)
            state.SkipWithError("split");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArchiveSize));
}
BENCHMARK(BM_Split)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Combine(benchmark::State& state) {
    Scratch& s = scratch();
    std::string folder = s.dir + "/vol";
    VNL_SPLIT(s.archive.c_str(), folder.c_str(), kVolumeKb, 0);
    std::string output = s.dir + "/PKG.VNL.joined";
    for (auto _ : state) {
        char archive[256], out_folder[260];
        std::snprintf(archive, sizeof archive, "%s/PKG.-01", folder.c_str());
        std::snprintf(out_folder, sizeof out_folder, "%s/out", s.dir.c_str());
        mkdir(out_folder, 0777);
        std::remove((std::string(out_folder) + "/PKG.VNL").c_str()); // no replace question
        if (VNL_COMBINE(archive, out_folder, 0) != VNL_OK) state.SkipWithError("combine");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArchiveSize));
}
BENCHMARK(BM_Combine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes copied with plain read and write calls of the given size.
void BM_Copy(benchmark::State& state) {
    Scratch& s = scratch();
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    std::string target = s.dir + "/copy";
    for (auto _ : state) {
        int in = open(s.archive.c_str(), O_RDONLY);
        int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ssize_t n;
        while ((n = read(in, buffer.data(), buffer.size())) > 0)
            if (write(out, buffer.data(), size_t(n)) != n) state.SkipWithError("write");
        close(in);
        close(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArchiveSize));
}
BENCHMARK(BM_Copy)->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
