// Packing a 64 MB file of mixed content (text, table-like records, random bytes) at each level, next to
// zlib's raw deflate of the same file at the same level streamed the same way (read in 64 KB chunks,
// output written to a file); packing it again when its deflate stream is kept (checked against the file and
// copied); and the peak resident memory of a process that packs 1 MB or 64 MB, without and with the stream
// kept.
//
// Run: scripts/build bench && build/bench/bench/archive_writer/bench_archive_writer
#include "content.h"
#include "vornel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

constexpr size_t kLargeSize = 64u << 20;
constexpr size_t kSmallSize = 1u << 20;

// The scratch folder with the two input files, made once per run.
struct Scratch {
    std::string folder, large, small;
    Scratch() {
        std::string pattern = "/tmp/vnlbench-XXXXXX";
        folder = ::mkdtemp(pattern.data());
        large = folder + "/large.dat";
        small = folder + "/small.dat";
        write(large, orvan::testing::mixed_content(kLargeSize, 2008));
        write(small, orvan::testing::mixed_content(kSmallSize, 2008));
    }
    ~Scratch() {
        for (const char* name : {"/large.dat", "/small.dat", "/out.vnl", "/raw.deflate"})
            std::remove((folder + name).c_str());
        ::rmdir(folder.c_str());
    }
    static void write(const std::string& path, const orvan::testing::Bytes& bytes) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

int level_flags(int level) { return level == 3 ? VNLF_FAST : level == 8 ? VNLF_MAX : 0; }

int pack_once(const std::string& file, const std::string& archive, int level) {
    std::remove(archive.c_str());
    char file_buffer[260], archive_buffer[260], folder_buffer[4] = "";
    std::snprintf(file_buffer, sizeof file_buffer, "%s", file.c_str());
    std::snprintf(archive_buffer, sizeof archive_buffer, "%s", archive.c_str());
    return VNL_PACK(file_buffer, archive_buffer, folder_buffer, VNL_METHOD_DEFLATE,
                    level_flags(level) | VNLF_QUIET);
}

constexpr int kKeptBound = 64 << 20;

// Deflating every time (no kept streams).
void BM_Pack(benchmark::State& state) {
    int level = static_cast<int>(state.range(0));
    const Scratch& s = scratch();
    std::string archive = s.folder + "/out.vnl";
    VNL_PACKCACHE(0);
    for (auto _ : state)
        if (pack_once(s.large, archive, level) != 0) state.SkipWithError("pack failed");
    VNL_PACKCACHE(kKeptBound);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kLargeSize));
}

// The same file again with its stream kept: read, checked against what the stream inflates to, copied.
void BM_PackKept(benchmark::State& state) {
    int level = static_cast<int>(state.range(0));
    const Scratch& s = scratch();
    std::string archive = s.folder + "/out.vnl";
    VNL_PACKCACHE(kKeptBound);
    if (pack_once(s.large, archive, level) != 0 || VNL_PACKCACHE(-1) == 0) state.SkipWithError("not kept");
    for (auto _ : state)
        if (pack_once(s.large, archive, level) != 0) state.SkipWithError("pack failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kLargeSize));
}

void BM_ZlibRawDeflate(benchmark::State& state) {
    int level = static_cast<int>(state.range(0));
    const Scratch& s = scratch();
    std::string output = s.folder + "/raw.deflate";
    std::vector<unsigned char> in(1 << 16), out(1 << 16);
    for (auto _ : state) {
        int source = ::open(s.large.c_str(), O_RDONLY);
        int target = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        z_stream z{};
        deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        ssize_t got;
        do {
            got = ::read(source, in.data(), in.size());
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(got > 0 ? got : 0);
            int flush = got <= 0 ? Z_FINISH : Z_NO_FLUSH;
            do {
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                deflate(&z, flush);
                if (::write(target, out.data(), out.size() - z.avail_out) < 0)
                    state.SkipWithError("write failed");
            } while (z.avail_out == 0);
        } while (got > 0);
        deflateEnd(&z);
        ::close(source);
        ::close(target);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kLargeSize));
}

// Peak resident memory of a fresh process that packs one file: without kept streams (second argument 0) the
// same for 1 MB and 64 MB, since the pack streams; with them (1) the stream kept adds its size, up to the
// bound.
void BM_PackPeakMemory(benchmark::State& state) {
    const Scratch& s = scratch();
    const std::string& file = state.range(0) == 64 ? s.large : s.small;
    const bool keep = state.range(1) != 0;
    std::string archive = s.folder + "/out.vnl";
    long peak_kb = 0;
    for (auto _ : state) {
        pid_t child = ::fork();
        if (child == 0) {
            VNL_PACKCACHE(0); // not the streams this process kept before the fork
            if (keep) VNL_PACKCACHE(kKeptBound);
            _exit(pack_once(file, archive, 8) == 0 ? 0 : 1);
        }
        int status = 0;
        struct rusage usage {};
        ::wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("pack failed");
        peak_kb = usage.ru_maxrss;
    }
    state.counters["peak_rss_kb"] = static_cast<double>(peak_kb);
}

} // namespace

BENCHMARK(BM_Pack)->Arg(3)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PackKept)->Arg(3)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ZlibRawDeflate)->Arg(3)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PackPeakMemory)
    ->Args({1, 0})
    ->Args({64, 0})
    ->Args({1, 1})
    ->Args({64, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
