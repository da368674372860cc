// Extracting a 64 MB mixed-content item (deflated by the writer library at its default level 5) with
// VNL_UNPACK, against raw zlib inflate + CRC-32 of the same deflate stream read from the same file, and
// against `unzip` of a ZIP file holding the same file at the same level. One run prints the times, the
// ratios to the zlib baseline, and the peak resident memory of each, measured in a fresh process.
//
// Usage: bench_archive_reader [benchmark options]. Needs `zip` and `unzip` on the PATH.
#include "test_archive.h"
#include "vornel.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr size_t kContentSize = 64u << 20;

struct Setup {
    fs::path folder;  // scratch folder
    fs::path source;  // the 64 MB file
    fs::path archive; // the writer's archive of it
    fs::path zip;     // the ZIP file of it
    fs::path out;     // extraction folder
    uint64_t stream_offset = 0;
    uint64_t stream_size = 0;
    uint32_t crc = 0;
} setup;

bool run_program(const std::vector<std::string>& args, long* peak_kb = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    if (peak_kb != nullptr) *peak_kb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int unpack_once() {
    char name[256] = "MIXED.DAT";
    char directory[256] = "\\";
    return VNL_UNPACK(name, directory, setup.archive.c_str(), setup.out.c_str(), VNLF_OVERWRITE | VNLF_QUIET);
}

// Raw inflate of the item's deflate stream, read from the archive in 64 KB pieces, with the CRC-32 of
// the output. Returns true when the CRC matches.
bool inflate_once() {
    FILE* f = std::fopen(setup.archive.c_str(), "rb");
    if (f == nullptr) return false;
    std::fseek(f, static_cast<long>(setup.stream_offset), SEEK_SET);
    z_stream z{};
    inflateInit2(&z, -15);
    std::vector<unsigned char> in(1 << 16), out(1 << 16);
    uint64_t left = setup.stream_size;
    uLong crc = crc32(0, nullptr, 0);
    int r = Z_OK;
    while (r != Z_STREAM_END) {
        if (z.avail_in == 0) {
            size_t n = std::fread(in.data(), 1, std::min<uint64_t>(in.size(), left), f);
            if (n == 0) break;
            left -= n;
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        r = inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END) break;
        crc = crc32(crc, out.data(), static_cast<uInt>(out.size() - z.avail_out));
    }
    inflateEnd(&z);
    std::fclose(f);
    return r == Z_STREAM_END && crc == setup.crc;
}

bool unzip_once() {
    return run_program({"unzip", "-o", "-qq", setup.zip.string(), "-d", setup.out.string()});
}

void BM_VnlUnpack(benchmark::State& state) {
    for (auto _ : state)
        if (unpack_once() != 0) state.SkipWithError("VNL_UNPACK failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kContentSize));
}

void BM_ZlibInflateCrc(benchmark::State& state) {
    for (auto _ : state)
        if (!inflate_once()) state.SkipWithError("inflate failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kContentSize));
}

void BM_Unzip(benchmark::State& state) {
    for (auto _ : state)
        if (!unzip_once()) state.SkipWithError("unzip failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kContentSize));
}

BENCHMARK(BM_VnlUnpack)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ZlibInflateCrc)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Keeps each benchmark's mean real time so that the ratios can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> real_ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            real_ms[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

void prepare() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/vnlbenchXXXXXX";
    setup.folder = mkdtemp(pattern.data());
    setup.source = setup.folder / "MIXED.DAT";
    setup.archive = setup.folder / "mixed.vnl";
    setup.zip = setup.folder / "mixed.zip";
    setup.out = setup.folder / "out";
    fs::create_directory(setup.out);
    std::string content = testarc::mixed_content(kContentSize, 64);
    setup.crc = testarc::crc32_of(content);
    std::ofstream(setup.source, std::ios::binary) << content;

    char file[256] = {}, archive[256] = {}, folder[256] = {};
    setup.source.string().copy(file, 255);
    setup.archive.string().copy(archive, 255);
    if (VNL_PACK(file, archive, folder, VNL_METHOD_DEFLATE, VNLF_QUIET) != 0) {
        std::fprintf(stderr, "VNL_PACK failed\n");
        std::exit(1);
    }
    VNL_ITEM_RECORD record;
    char name[256] = {}, directory[256] = {};
    if (VNL_GETNEXTITEM(name, directory, archive, &record) != 0) std::exit(1);
    VNL_RESETDLL();
    setup.stream_offset = 40 + record.FILENAME_LENGTH + record.EXTRA_FIELD_LENGTH;
    setup.stream_size = record.COMPRESSED_SIZE;
    if (!run_program({"zip", "-5", "-q", "-j", setup.zip.string(), setup.source.string()})) {
        std::fprintf(stderr, "zip failed\n");
        std::exit(1);
    }
    std::printf("content %zu bytes; archive %ju bytes; zip %ju bytes\n", kContentSize,
                static_cast<uintmax_t>(fs::file_size(setup.archive)),
                static_cast<uintmax_t>(fs::file_size(setup.zip)));
}

} // namespace

// Peak resident memory of a command, in KB: a small measuring process (this program with "--measure")
// starts it and reports its ru_maxrss, so the figure holds the command's own memory and not this
// benchmark's 64 MB buffers.
long peak_memory_kb(const std::vector<std::string>& command) {
    std::string line = fs::read_symlink("/proc/self/exe").string() + " --measure";
    for (const std::string& arg : command)
        line += " '" + arg + "'";
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) return -1;
    long kb = -1;
    if (std::fscanf(pipe, "%ld", &kb) != 1) kb = -1;
    return pclose(pipe) == 0 ? kb : -1;
}

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--measure") == 0) {
        std::vector<std::string> command(argv + 2, argv + argc);
        long kb = 0;
        bool ok = run_program(command, &kb);
        std::printf("%ld\n", kb);
        return ok ? 0 : 1;
    }
    // Peak-memory probes: one operation in a fresh process, so that nothing else counts.
    // Arguments: --probe unpack|inflate archive out-folder stream-offset stream-size crc
    if (argc == 8 && std::strcmp(argv[1], "--probe") == 0) {
        setup.archive = argv[3];
        setup.out = argv[4];
        setup.stream_offset = std::strtoull(argv[5], nullptr, 10);
        setup.stream_size = std::strtoull(argv[6], nullptr, 10);
        setup.crc = static_cast<uint32_t>(std::strtoul(argv[7], nullptr, 10));
        if (std::strcmp(argv[2], "unpack") == 0) return unpack_once() == 0 ? 0 : 1;
        return inflate_once() ? 0 : 1;
    }

    benchmark::Initialize(&argc, argv);
    prepare();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> probe = {self,
                                      "--probe",
                                      "unpack",
                                      setup.archive.string(),
                                      setup.out.string(),
                                      std::to_string(setup.stream_offset),
                                      std::to_string(setup.stream_size),
                                      std::to_string(setup.crc)};
    long unpack_kb = peak_memory_kb(probe);
    probe[2] = "inflate";
    long inflate_kb = peak_memory_kb(probe);
    long unzip_kb =
        peak_memory_kb({"/usr/bin/unzip", "-o", "-qq", setup.zip.string(), "-d", setup.out.string()});
    bool ok = unpack_kb > 0 && inflate_kb > 0 && unzip_kb > 0;

    double zlib_ms = reporter.real_ms["BM_ZlibInflateCrc/iterations:5/real_time"];
    std::printf("\nratio to raw zlib inflate + CRC-32 (real time):\n");
    for (const auto& [name, ms] : reporter.real_ms)
        std::printf("  %-45s %.2f\n", name.c_str(), ms / zlib_ms);
    std::printf("peak resident memory (own process each): VNL_UNPACK %ld KB, zlib inflate + CRC %ld KB, "
                "unzip %ld KB%s\n",
                unpack_kb, inflate_kb, unzip_kb, ok ? "" : " (a probe failed)");
    benchmark::Shutdown();
    fs::remove_all(setup.folder);
    return ok ? 0 : 1;
}
