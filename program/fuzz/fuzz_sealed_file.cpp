// Fuzz target: a sealed file as it arrives from the server. The first byte says whether the rest is the
// file itself, or patches to a genuine sealed file (the current version, or the previous one when the
// second byte is odd) made with fixed keys: each (offset, value) pair of the rest, offsets of two bytes
// from the file's end when the third byte is odd. The file is opened with the recipient's keys, as the
// flows open what came from the server: no input may crash the program, and what opens is exactly what
// was sealed, with the sequence it was sealed with.
#include "security/sealed_file.h"

#include <sodium.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace orvan;

constexpr char kName[] = "01A_20261213_104951.adm";
constexpr uint64_t kSequence = 1765620000123456;

KeyPair FixedPair(uint8_t seed_byte) {
    KeyPair pair;
    uint8_t seed[32];
    std::memset(seed, seed_byte, sizeof seed);
    crypto_sign_seed_keypair(pair.pub.sign.data(), pair.sign_secret.data(), seed);
    seed[0] ^= 0xff;
    crypto_box_seed_keypair(pair.pub.seal.data(), pair.seal_secret.data(), seed);
    return pair;
}

std::string ReadFile(const std::string& path) {
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
        std::fclose(file);
    }
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

struct Sandbox {
    KeyPair office = FixedPair(1), rep = FixedPair(2), other = FixedPair(3);
    std::string payload;
    std::string genuine; // sealed by the office for 01B and 01A

    Sandbox() {
        char pattern[] = "/tmp/orvfuzz-sealed-XXXXXX";
        if (!CryptoReady() || !mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
        for (int i = 0; i < 70000; ++i) payload += static_cast<char>((i * 131) & 0xff);
        WriteFile("plain", payload);
        std::string error;
        if (!SealFile("plain", "sealed", office, "matriz", {{"01B", other.pub}, {"01A", rep.pub}}, kName,
                      kSequence, error))
            std::abort();
        genuine = ReadFile("sealed");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Sandbox box;
    if (size < 3) return 0;
    std::string file;
    if (data[0] & 1) {
        file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    } else {
        file = box.genuine;
        const bool from_end = data[2] & 1;
        for (size_t i = 3; i + 2 < size; i += 3) {
            const size_t offset = (size_t(data[i]) << 8 | data[i + 1]) % file.size();
            file[from_end ? file.size() - 1 - offset : offset] = static_cast<char>(data[i + 2]);
        }
        // The version byte set to the previous version makes the reader take the previous layout.
        if (data[1] & 1) file[kSealedMagic.size()] = static_cast<char>(kPreviousSealedVersion);
    }
    WriteFile("received", file);
    SealExpectation expected{kName, "matriz", &box.office.pub, "01A"};
    SealedInfo info;
    if (OpenSealedFile("received", "opened", box.rep, expected, &info) == SealCheck::Opened) {
        if (ReadFile("opened") != box.payload || info.sequence != kSequence) std::abort();
    }
    std::remove("opened");
    return 0;
}
