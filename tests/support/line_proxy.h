// A poor line in front of a test FTP server: tests/support/servers/line_proxy.py (Debian's /usr/bin/python3)
// on 127.0.0.1 with a free port, capping the rate, adding latency and cutting each connection a given time
// after it opened; stopped when the object goes. Plain FTP only (it rewrites the passive replies), passive
// mode only (it answers PORT and EPRT itself with 502). carried() reads the bytes it carried each way.
//
// A test checks running() and fails when the proxy could not start (error() says why): it never skips.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdlib.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvan::testing {

struct LineOptions {
    double rate = 0;      // bytes a second each way; 0: no cap
    double latency = 0;   // seconds each byte is held
    double cut_after = 0; // seconds each connection lives; 0: for ever
    // Bytes each data connection carries from the server before it is cut; 0: no limit.
    long long cut_after_bytes = 0;
};

class LineProxy {
  public:
    LineProxy(int target_port, const LineOptions& options) {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvancom-line.XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            error_ = "no temporary folder";
            return;
        }
        base_ = pattern;
        const std::string port_file = (base_ / "port").string();
        stats_ = base_ / "stats.json";
        // Beside the test FTP server's script.
        const std::string script =
            (std::filesystem::path(ORVANCOM_FTP_SERVER_SCRIPT).parent_path() / "line_proxy.py").string();
        std::vector<std::string> args = {"/usr/bin/python3",
                                         script,
                                         "--target-port",
                                         std::to_string(target_port),
                                         "--port-file",
                                         port_file,
                                         "--rate",
                                         std::to_string(options.rate),
                                         "--latency",
                                         std::to_string(options.latency),
                                         "--cut-after",
                                         std::to_string(options.cut_after),
                                         "--cut-after-bytes",
                                         std::to_string(options.cut_after_bytes),
                                         "--stats",
                                         stats_.string()};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (pid_ < 0) {
            error_ = "fork failed";
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(port_file);
            if (in >> port_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        error_ = "the line proxy did not report its port in time";
        stop();
    }
    ~LineProxy() {
        stop();
        std::error_code ec;
        if (!base_.empty()) std::filesystem::remove_all(base_, ec);
    }
    LineProxy(const LineProxy&) = delete;
    LineProxy& operator=(const LineProxy&) = delete;

    bool running() const { return pid_ > 0 && port_ > 0; }
    const std::string& error() const { return error_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // The bytes carried so far from the server to the client ("down") or the other way ("up"), and the
    // connections cut.
    long long carried(const std::string& what) const {
        std::ifstream in(stats_);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::smatch match;
        if (!std::regex_search(text, match, std::regex("\"" + what + "\": (\\d+)"))) return -1;
        return std::stoll(match[1]);
    }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    std::filesystem::path base_, stats_;
    std::string error_;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace orvan::testing
