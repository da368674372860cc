// Throw-away certificates for the TLS tests, made at run time with the openssl tool in a temporary folder
// that goes with the object: a company's own certificate authority, a server certificate it signed for
// 127.0.0.1 (certificate and private key in one PEM file, as the test FTP server takes it), and a second
// authority that signed nothing of the server's. Keys are made fresh each time and never kept.
//
// A test checks made() and fails when the certificates could not be made (error() says why): it never skips.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>

namespace orvan::testing {

class TlsTestCertificates {
  public:
    TlsTestCertificates() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvancom-tls.XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            error_ = "no temporary folder";
            return;
        }
        base_ = pattern;
        ca_ = base_ / "ca.pem";
        other_ca_ = base_ / "other-ca.pem";
        server_ = base_ / "server.pem";
        const std::string b = "'" + base_.string() + "/";
        // Elliptic-curve keys: made in milliseconds, where RSA keys take a noticeable time.
        const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2";
        const std::string steps[] = {
            "openssl req -x509" + key + " -subj '/CN=orvancom test CA' -keyout " + b + "ca.key' -out " + b +
                "ca.pem'",
            "openssl req -x509" + key + " -subj '/CN=another test CA' -keyout " + b + "other-ca.key' -out " +
                b + "other-ca.pem'",
            "openssl req -x509" + key + " -subj '/CN=127.0.0.1' -addext subjectAltName=IP:127.0.0.1 " +
                "-addext basicConstraints=CA:FALSE -CA " + b + "ca.pem' -CAkey " + b + "ca.key' -keyout " +
                b + "server.key' -out " + b + "server.crt'",
            "cat " + b + "server.crt' " + b + "server.key' >" + b + "server.pem'",
        };
        for (const std::string& step : steps) {
            std::string command = step + " 2>>" + b + "openssl.err'";
            if (std::system(command.c_str()) != 0) {
                std::ifstream err(base_ / "openssl.err");
                error_ = "openssl failed: " + step + "\n" +
                         std::string(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
                return;
            }
        }
    }
    ~TlsTestCertificates() {
        std::error_code ec;
        if (!base_.empty()) std::filesystem::remove_all(base_, ec);
    }
    TlsTestCertificates(const TlsTestCertificates&) = delete;
    TlsTestCertificates& operator=(const TlsTestCertificates&) = delete;

    bool made() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // The company's authority (its certificate), which signed the server's certificate.
    std::string ca() const { return ca_.string(); }
    // An authority that signed nothing of the server's.
    std::string other_ca() const { return other_ca_.string(); }
    // The server's certificate for 127.0.0.1 and its private key, for FtpServerOptions::tls_cert.
    std::string server() const { return server_.string(); }

  private:
    std::filesystem::path base_, ca_, other_ca_, server_;
    std::string error_;
};

} // namespace orvan::testing
