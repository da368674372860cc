// `vnl add` of 2,000 files of 1 to 20 KB (text lines and fixed-width records, as a package's tables and
// texts are) into a new archive, next to `zip` of the same files at the same deflate level: vnl -1, normal
// and -9 are levels 3, 5 and 8, zip -3, -5 and -8. Each run is a fresh process writing a new archive; the
// time is wall-clock and "peak_rss_kb" the process's peak memory.
//
// With ORVANCOM_VNL_BASELINE=/path/to/an/older/vnl the older program runs too (BM_VnlAddBaseline), so a
// change can be measured against it in one run. For ratios of medians, interleave repetitions:
//   build/bench/bench/vnl/bench_vnl_add --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;

// The files, made once per run in a scratch folder.
struct Files {
    fs::path folder;
    std::vector<std::string> names; // relative to the folder
    int64_t bytes = 0;

    Files() {
        std::string pattern = (fs::temp_directory_path() / "vnl-add-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        fs::create_directory(folder / "files");
        std::mt19937 random(2008);
        static const char* const words[] = {"pedido", "cliente",    "produto", "valor",    "entrega",
                                            "Rua",    "das Flores", "total",   "Ltda",     "nota fiscal",
                                            "São",    "Paulo",      "0001",    "vendedor", "representante"};
        for (int i = 0; i < kFiles; ++i) {
            size_t size = 1024 + random() % (19 * 1024);
            std::string text;
            while (text.size() < size) {
                char line[128];
                if (random() % 10 < 3) {
                    std::snprintf(line, sizeof line, "%08u;%s;%012.2f;%s\r\n", unsigned(random() % 100000000),
                                  words[random() % 15], (random() % 10000000) / 100.0, words[random() % 15]);
                    text += line;
                } else {
                    for (unsigned n = 4 + random() % 10; n > 0; --n)
                        text += std::string(words[random() % 15]) + (n > 1 ? " " : "\r\n");
                }
            }
            text.resize(size);
            char name[32];
            std::snprintf(name, sizeof name, "files/f%04d.txt", i);
            names.push_back(name);
            FILE* f = std::fopen((folder / name).c_str(), "wb");
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
            bytes += static_cast<int64_t>(size);
        }
    }
    ~Files() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Files& files() {
    static Files instance;
    return instance;
}

// Runs the program with the arguments in the files' folder, output to /dev/null; false when it failed.
bool run(const std::vector<std::string>& args, long& peak_kb) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, files().folder.c_str());
    pid_t child = 0;
    int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    peak_kb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void add_with(benchmark::State& state, const std::string& program, bool zip) {
    const Files& f = files();
    const std::string archive = zip ? "out.zip" : "out.vnl";
    std::vector<std::string> args = {program};
    if (zip) args.insert(args.end(), {"-q", "-" + std::to_string(state.range(0))});
    else args.push_back("add");
    if (!zip && state.range(0) != 5) args.push_back(state.range(0) == 3 ? "-1" : "-9");
    args.push_back(archive);
    args.insert(args.end(), f.names.begin(), f.names.end());
    long peak_kb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(f.folder / archive);
        state.ResumeTiming();
        if (!run(args, peak_kb)) state.SkipWithError("the program failed");
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
    state.counters["peak_rss_kb"] = static_cast<double>(peak_kb);
    state.counters["archive_kb"] = static_cast<double>(fs::file_size(f.folder / archive) / 1024);
}

void BM_VnlAdd(benchmark::State& state) { add_with(state, VNL_PROGRAM, false); }

void BM_VnlAddBaseline(benchmark::State& state) {
    const char* baseline = std::getenv("ORVANCOM_VNL_BASELINE");
    if (baseline == nullptr || !fs::exists(baseline)) {
        state.SkipWithError("ORVANCOM_VNL_BASELINE names no program");
        for (auto _ : state) {}
        return;
    }
    add_with(state, baseline, false);
}

void BM_Zip(benchmark::State& state) {
    if (!fs::exists("/usr/bin/zip")) {
        state.SkipWithError("zip is not installed");
        for (auto _ : state) {}
        return;
    }
    add_with(state, "/usr/bin/zip", true);
}

#define LEVELS ->Arg(3)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)
BENCHMARK(BM_VnlAdd) LEVELS;
BENCHMARK(BM_Zip) LEVELS;
// The program before the session took a minute or more at every level: one level, one run.
BENCHMARK(BM_VnlAddBaseline)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
