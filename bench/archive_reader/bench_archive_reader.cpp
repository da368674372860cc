// Testing and extracting a 64 MB mixed-content item (deflated by the writer library at its default level
// 5) with VNL_UNPACK, against what the work costs at the least: raw zlib inflate + CRC-32 of the same
// deflate stream read from the same file (for the test), the same plus writing the output file (for the
// extraction), and `unzip -t` and `unzip` of a ZIP file holding the same file at the same level. One run
// prints the medians, the ratios, and the peak resident memory of each, measured in a fresh process.
//
// Usage: bench_archive_reader [benchmark options]. Needs `zip` and `unzip` on the PATH. Repetitions are
// interleaved at random unless told otherwise, so that a drift of the machine's speed falls on all alike.
// To measure another build of the library with the same harness, run it with LD_LIBRARY_PATH set to that
// build's archive/reader folder.
//
//   bench_archive_reader --prepare FOLDER   writes the files into FOLDER and prints one command per line
//                                            (vnl test, vnl extract, the raw baselines, unzip) for timing
//                                            whole processes side by side.
#include "content.h"
#include "independent_writer.h"
#include "vornel.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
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
constexpr size_t kPiece = 1u << 16; // the baselines read and write in 64 KB pieces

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
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    if (peak_kb != nullptr) *peak_kb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int unpack_once(int options) {
    char name[256] = "MIXED.DAT";
    char directory[256] = "\\";
    return VNL_UNPACK(name, directory, setup.archive.c_str(), setup.out.c_str(), options | VNLF_QUIET);
}

// Raw inflate of the item's deflate stream, read from the archive in 64 KB pieces, with the CRC-32 of the
// output; with `write_to`, the output goes into that file too, made anew as an extraction makes it.
// Returns true when the CRC matches.
bool inflate_once(const char* write_to = nullptr) {
    int in_fd = open(setup.archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (in_fd < 0) return false;
    int out_fd = -1;
    if (write_to != nullptr) {
        unlink(write_to);
        out_fd = open(write_to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out_fd < 0) {
            close(in_fd);
            return false;
        }
    }
    z_stream z{};
    inflateInit2(&z, -15);
    std::vector<unsigned char> in(kPiece), out(kPiece);
    uint64_t offset = setup.stream_offset;
    uint64_t left = setup.stream_size;
    uLong crc = crc32(0, nullptr, 0);
    bool ok = true;
    int r = Z_OK;
    while (ok && r != Z_STREAM_END) {
        if (z.avail_in == 0) {
            ssize_t n =
                pread(in_fd, in.data(), std::min<uint64_t>(in.size(), left), static_cast<off_t>(offset));
            if (n <= 0) break;
            offset += static_cast<uint64_t>(n);
            left -= static_cast<uint64_t>(n);
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        r = inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END) break;
        size_t produced = out.size() - z.avail_out;
        crc = crc32(crc, out.data(), static_cast<uInt>(produced));
        if (out_fd >= 0 && produced > 0)
            ok = write(out_fd, out.data(), produced) == static_cast<ssize_t>(produced);
    }
    inflateEnd(&z);
    close(in_fd);
    if (out_fd >= 0) ok = close(out_fd) == 0 && ok;
    return ok && r == Z_STREAM_END && crc == setup.crc;
}

std::string raw_output() { return (setup.out / "RAW.DAT").string(); }

void report_bytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kContentSize));
}

void BM_VnlTest(benchmark::State& state) {
    for (auto _ : state)
        if (unpack_once(VNLF_TEST) != 0) state.SkipWithError("VNL_UNPACK with VNLF_TEST failed");
    report_bytes(state);
}

void BM_ZlibInflateCrc(benchmark::State& state) {
    for (auto _ : state)
        if (!inflate_once()) state.SkipWithError("inflate failed");
    report_bytes(state);
}

void BM_UnzipTest(benchmark::State& state) {
    for (auto _ : state)
        if (!run_program({"unzip", "-tqq", setup.zip.string()})) state.SkipWithError("unzip -t failed");
    report_bytes(state);
}

// The output exists from the previous iteration, so every extraction replaces a file.
void BM_VnlExtract(benchmark::State& state) {
    for (auto _ : state)
        if (unpack_once(VNLF_OVERWRITE) != 0) state.SkipWithError("VNL_UNPACK failed");
    report_bytes(state);
}

void BM_ZlibInflateCrcWrite(benchmark::State& state) {
    std::string target = raw_output();
    for (auto _ : state)
        if (!inflate_once(target.c_str())) state.SkipWithError("inflate failed");
    report_bytes(state);
}

void BM_Unzip(benchmark::State& state) {
    for (auto _ : state)
        if (!run_program({"unzip", "-o", "-qq", setup.zip.string(), "-d", setup.out.string()}))
            state.SkipWithError("unzip failed");
    report_bytes(state);
}

constexpr int kRepetitions = 9;
BENCHMARK(BM_VnlTest)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->UseRealTime();
BENCHMARK(BM_ZlibInflateCrc)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->UseRealTime();
BENCHMARK(BM_UnzipTest)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->UseRealTime();
BENCHMARK(BM_VnlExtract)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->UseRealTime();
BENCHMARK(BM_ZlibInflateCrcWrite)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->UseRealTime();
BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->UseRealTime();

// Keeps each benchmark's median real time so that the ratios can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> median_ms; // by function name
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                median_ms[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

void prepare(const fs::path& folder) {
    setup.folder = folder;
    setup.source = setup.folder / "MIXED.DAT";
    setup.archive = setup.folder / "mixed.vnl";
    setup.zip = setup.folder / "mixed.zip";
    setup.out = setup.folder / "out";
    fs::create_directories(setup.out);
    fs::remove(setup.archive);
    fs::remove(setup.zip);
    std::string content = orvan::testing::mixed_string(kContentSize, 64);
    setup.crc = orvan::testing::crc32_of(content);
    std::ofstream(setup.source, std::ios::binary) << content;

    char file[256] = {}, archive[256] = {}, work_folder[256] = {};
    setup.source.string().copy(file, 255);
    setup.archive.string().copy(archive, 255);
    if (VNL_PACK(file, archive, work_folder, VNL_METHOD_DEFLATE, VNLF_QUIET) != 0) {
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

std::string self_path() { return fs::read_symlink("/proc/self/exe").string(); }

// This program's probe command for one operation in a fresh process.
std::vector<std::string> probe(const char* what) {
    return {self_path(),
            "--probe",
            what,
            setup.archive.string(),
            setup.out.string(),
            std::to_string(setup.stream_offset),
            std::to_string(setup.stream_size),
            std::to_string(setup.crc)};
}

std::string shell_line(const std::vector<std::string>& command) {
    std::string line;
    for (const std::string& arg : command) line += (line.empty() ? "" : " ") + arg;
    return line;
}

} // namespace

// Peak resident memory of a command, in KB: a small measuring process (this program with "--measure")
// starts it and reports its ru_maxrss, so the figure holds the command's own memory and not this
// benchmark's 64 MB buffers.
long peak_memory_kb(const std::vector<std::string>& command) {
    std::string line = self_path() + " --measure";
    for (const std::string& arg : command) line += " '" + arg + "'";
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
    // One operation in a fresh process, so that nothing else counts:
    //   --probe unpack|test|inflate|inflate-write archive out-folder stream-offset stream-size crc
    if (argc == 8 && std::strcmp(argv[1], "--probe") == 0) {
        setup.archive = argv[3];
        setup.out = argv[4];
        setup.stream_offset = std::strtoull(argv[5], nullptr, 10);
        setup.stream_size = std::strtoull(argv[6], nullptr, 10);
        setup.crc = static_cast<uint32_t>(std::strtoul(argv[7], nullptr, 10));
        std::string what = argv[2];
        if (what == "unpack") return unpack_once(VNLF_OVERWRITE) == 0 ? 0 : 1;
        if (what == "test") return unpack_once(VNLF_TEST) == 0 ? 0 : 1;
        if (what == "inflate-write") return inflate_once(raw_output().c_str()) ? 0 : 1;
        return inflate_once() ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--prepare") == 0) {
        prepare(fs::absolute(argv[2]));
        std::printf("vnl test %s\n", setup.archive.c_str());
        std::printf("vnl extract -o -d %s %s\n", setup.out.c_str(), setup.archive.c_str());
        std::printf("%s\n", shell_line(probe("inflate")).c_str());
        std::printf("%s\n", shell_line(probe("inflate-write")).c_str());
        std::printf("unzip -tqq %s\n", setup.zip.c_str());
        std::printf("unzip -o -qq %s -d %s\n", setup.zip.c_str(), setup.out.c_str());
        return 0;
    }

    std::vector<char*> args(argv, argv + argc);
    bool interleaving_given = false;
    for (char* arg : args)
        interleaving_given = interleaving_given || std::strstr(arg, "random_interleaving") != nullptr;
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!interleaving_given) args.push_back(interleave);
    int arg_count = static_cast<int>(args.size());
    benchmark::Initialize(&arg_count, args.data());

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/vnlbenchXXXXXX";
    prepare(mkdtemp(pattern.data()));
    // Every extraction replaces the file the one before left, and every file read is in the page cache.
    if (unpack_once(VNLF_OVERWRITE) != 0 || !inflate_once(raw_output().c_str())) {
        std::fprintf(stderr, "the first extraction failed\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    long unpack_kb = peak_memory_kb(probe("unpack"));
    long inflate_kb = peak_memory_kb(probe("inflate"));
    long unzip_kb =
        peak_memory_kb({"/usr/bin/unzip", "-o", "-qq", setup.zip.string(), "-d", setup.out.string()});
    bool ok = unpack_kb > 0 && inflate_kb > 0 && unzip_kb > 0;

    auto ratio = [&](const char* label, const char* a, const char* b) {
        auto x = reporter.median_ms.find(a), y = reporter.median_ms.find(b);
        if (x == reporter.median_ms.end() || y == reporter.median_ms.end() || y->second <= 0) return;
        std::printf("  %-44s %6.0f ms / %6.0f ms = %.2f\n", label, x->second, y->second,
                    x->second / y->second);
    };
    std::printf("\nratios of the medians (real time):\n");
    ratio("test / raw inflate + CRC-32", "BM_VnlTest", "BM_ZlibInflateCrc");
    ratio("test / unzip -t", "BM_VnlTest", "BM_UnzipTest");
    ratio("extract / raw inflate + CRC-32 + write", "BM_VnlExtract", "BM_ZlibInflateCrcWrite");
    ratio("extract / unzip", "BM_VnlExtract", "BM_Unzip");
    std::printf("peak resident memory (own process each): VNL_UNPACK %ld KB, zlib inflate + CRC %ld KB, "
                "unzip %ld KB%s\n",
                unpack_kb, inflate_kb, unzip_kb, ok ? "" : " (a probe failed)");
    benchmark::Shutdown();
    fs::remove_all(setup.folder);
    return ok ? 0 : 1;
}
