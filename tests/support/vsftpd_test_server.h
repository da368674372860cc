// vsftpd, the FTP server many companies run, for tests: Debian's /usr/sbin/vsftpd started on 127.0.0.1 with
// a free port (never 21), a configuration file and a root folder of its own, in a temporary folder that goes
// with the object, and stopped when the object goes.
//
// vsftpd takes its logins from the system's accounts through PAM, which a test must not touch: the server
// serves its anonymous account ("anonymous", any password) with the rights a company's account has (upload,
// rename, delete, folders). The anonymous root is a chroot and so must not be writable; the folders a test
// asks for are made in it, writable by the server's "ftp" account. vsftpd needs root for its chroot: under
// another user the server does not start and error() says so.
//
// With a certificate, TLS is on as companies turn it on: offered (a client may stay in clear) or required
// for the login and every data connection, with the data connections' TLS session reusing the control
// connection's (`require_ssl_reuse=YES`, vsftpd's default) unless asked otherwise. vsftpd logs every command
// and reply; commands() reads the commands.
//
// A test checks running() and fails when the server could not start (error() says why): it never skips.
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <stdlib.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvan::testing {

enum class VsftpdTls {
    Off,      // plain FTP only
    Offered,  // AUTH TLS accepted, clear logins and data too
    Required, // the login and every data connection must be secured
};

struct VsftpdOptions {
    VsftpdTls tls = VsftpdTls::Off;
    std::string certificate;   // PEM of the certificate and its private key (tls_certificates.h's server())
    bool require_reuse = true; // data connections must reuse the control connection's TLS session
    bool passive = true;       // PASV and EPSV allowed
    bool active = true;        // PORT and EPRT allowed
    std::vector<std::string> folders = {"vesto"}; // made below the root, writable by the account
};

class VsftpdTestServer {
  public:
    explicit VsftpdTestServer(VsftpdOptions options = {}) {
        if (geteuid() != 0) {
            error_ = "vsftpd needs root for its chroot (the tests run as root)";
            return;
        }
        const passwd* ftp = getpwnam("ftp");
        if (!ftp) {
            error_ = "no account \"ftp\" (it comes with the vsftpd package)";
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "orvancom-vsftpd.XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            error_ = "no temporary folder";
            return;
        }
        base_ = pattern;
        home_ = base_ / "root";
        std::filesystem::create_directories(home_);
        std::filesystem::create_directories(base_ / "empty");
        // The server's processes run as "ftp": the way down to the root must be open to it.
        std::filesystem::permissions(base_, std::filesystem::perms(0755));
        std::filesystem::permissions(home_, std::filesystem::perms(0755));
        for (const std::string& folder : options.folders) {
            std::filesystem::create_directories(home_ / folder);
            if (chown((home_ / folder).c_str(), ftp->pw_uid, ftp->pw_gid) != 0) error_ = "chown failed";
        }
        log_ = base_ / "vsftpd.log";

        // vsftpd cannot be told to take any free port and report it: a port free a moment ago is taken, and
        // another tried if the server could not listen on it.
        for (int attempt = 0; attempt < 5 && error_.empty(); ++attempt) {
            port_ = FreePort();
            if (port_ <= 0) {
                error_ = "no free port";
                return;
            }
            const std::filesystem::path config = base_ / "vsftpd.conf";
            WriteConfig(config, options);
            if (Start(config)) return;
        }
        if (error_.empty()) error_ = "vsftpd did not start: " + last_output_;
    }

    ~VsftpdTestServer() {
        stop();
        std::error_code ec;
        if (!base_.empty()) std::filesystem::remove_all(base_, ec);
    }
    VsftpdTestServer(const VsftpdTestServer&) = delete;
    VsftpdTestServer& operator=(const VsftpdTestServer&) = delete;

    bool running() const { return pid_ > 0 && error_.empty(); }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string user() const { return "anonymous"; }
    std::string password() const { return "segredo"; }
    // The account's root: the folders of the options are below it.
    const std::filesystem::path& home() const { return home_; }

    // The command lines the server received so far, in order (vsftpd logs "PASS <password>").
    std::vector<std::string> commands() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        const std::string mark = "FTP command: Client \"127.0.0.1\", \"";
        for (std::string line; std::getline(in, line);) {
            size_t at = line.find(mark);
            if (at == std::string::npos || !line.ends_with('"')) continue;
            lines.push_back(line.substr(at + mark.size(), line.size() - at - mark.size() - 1));
        }
        return lines;
    }

    // The server's log as it is (commands, replies, transfers).
    std::string log() const {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    static int FreePort() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        int port = -1;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        close(fd);
        return port;
    }

    static bool Accepts(int port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return ok;
    }

    void WriteConfig(const std::filesystem::path& file, const VsftpdOptions& options) const {
        const auto yes = [](bool value) { return value ? "YES" : "NO"; };
        std::ofstream out(file);
        out << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << port_ << "\nbackground=NO\n"
            << "anonymous_enable=YES\nlocal_enable=NO\nno_anon_password=NO\nanon_root=" << home_.string()
            << "\nwrite_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
            << "anon_other_write_enable=YES\nanon_world_readable_only=NO\nanon_umask=022\n"
            << "connect_from_port_20=NO\nport_enable=" << yes(options.active)
            << "\npasv_enable=" << yes(options.passive) << "\npasv_address=127.0.0.1\n"
            << "secure_chroot_dir=" << (base_ / "empty").string() << "\nseccomp_sandbox=NO\n"
            << "log_ftp_protocol=YES\nxferlog_enable=YES\ndual_log_enable=NO\nsyslog_enable=NO\n"
            << "vsftpd_log_file=" << log_.string() << "\n";
        if (options.tls != VsftpdTls::Off) {
            const bool required = options.tls == VsftpdTls::Required;
            // Debian's default cipher list is one OpenSSL 3 no longer offers.
            out << "ssl_enable=YES\nallow_anon_ssl=YES\nssl_ciphers=HIGH\n"
                << "rsa_cert_file=" << options.certificate << "\nrsa_private_key_file=" << options.certificate
                << "\nforce_anon_logins_ssl=" << yes(required) << "\nforce_anon_data_ssl=" << yes(required)
                << "\nforce_local_logins_ssl=NO\nforce_local_data_ssl=NO\nrequire_ssl_reuse="
                << yes(options.require_reuse) << "\n";
        }
    }

    bool Start(const std::filesystem::path& config) {
        const std::string output = (base_ / "vsftpd.out").string();
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // The server goes with the test process, also when that one aborts without cleaning up.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            FILE* out = std::freopen(output.c_str(), "w", stderr);
            (void)out;
            execl("/usr/sbin/vsftpd", "vsftpd", config.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0) {
            error_ = "fork failed";
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Accepts(port_)) return true;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                std::ifstream err(output);
                last_output_ =
                    std::string(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
                if (WIFEXITED(status) && WEXITSTATUS(status) == 127) error_ = "no /usr/sbin/vsftpd";
                return false; // the port was taken meanwhile, or the configuration refused: see the caller
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        error_ = "vsftpd did not listen in time";
        stop();
        return false;
    }

    std::filesystem::path base_, home_, log_;
    std::string error_, last_output_;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace orvan::testing
