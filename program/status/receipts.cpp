// Receipts: the digest of a package's content and the item "recibos.txt" written and read back.
#include "status/receipts.h"

#include <sodium.h>

#include <cstdio>
#include <fstream>

namespace orvan {

namespace {

// Sixteen bytes make the 32 lowercase hex digits that HexDigest requires.
constexpr std::size_t kDigestBytes = 16;
constexpr std::size_t kMaxReceiptBytes = 16 << 10;
constexpr std::size_t kMaxReceiptLines = 200;
constexpr std::size_t kMaxNameChars = 64;
constexpr const char* kHeader = "# recibos orvancom 1";

// The leading dot rule refuses ".", ".." and hidden names. No '/' or '\' can pass, so a name never
// carries a path.
bool PlainName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameChars || name[0] == '.') return false;
    for (char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-' || c == '.';
        if (!plain) return false;
    }
    return true;
}

// Only lowercase digits pass, which matches the "%02x" that ContentDigest writes.
bool HexDigest(std::string_view digest) {
    if (digest.size() != 2 * kDigestBytes) return false;
    for (char c : digest)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

} // namespace

// The hash is unkeyed. The result is empty when libsodium cannot start, the file cannot be opened,
// or a read fails.
std::string ContentDigest(const std::string& path) {
    if (sodium_init() < 0) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, kDigestBytes);
    std::vector<char> buffer(1 << 16);
    // The last short block is still hashed through gcount. End of file sets failbit but not
    // badbit, so it ends the loop without counting as a failure.
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        if (in.gcount() > 0)
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                      std::size_t(in.gcount()));
    }
    if (in.bad()) return {};
    unsigned char digest[kDigestBytes];
    crypto_generichash_final(&state, digest, sizeof digest);
    std::string hex;
    for (unsigned char byte : digest) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

// The two header lines start with '#', so ReadReceipts skips them. Names and digests are written
// exactly as given.
bool WriteReceipts(const std::string& path, const std::string& package,
                   const std::vector<Receipt>& receipts) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << kHeader << "\r\n# " << package << "\r\n";
    for (const Receipt& receipt : receipts) out << receipt.name << ' ' << receipt.digest << "\r\n";
    out.flush();
    return bool(out);
}

std::vector<Receipt> ReadReceipts(const std::string& path) {
    std::vector<Receipt> receipts;
    std::ifstream in(path, std::ios::binary);
    if (!in) return receipts;
    // The whole file is read in one go, up to the 16 KB bound; anything past it is never seen.
    std::string text(kMaxReceiptBytes, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    std::size_t lines = 0, start = 0;
    // Every line counts toward the 200, header and comments too, so at most 198 receipts follow
    // the two header lines.
    while (start < text.size() && lines++ < kMaxReceiptLines) {
        std::size_t end = text.find('\n', start);
        // A last line with no '\n' is dropped, even when it is complete.
        if (end == std::string::npos) break; // a line cut by the bound, or never ended
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t space = line.find(' ');
        if (line.empty() || line[0] == '#' || space == std::string_view::npos) continue;
        // The digest is everything after the first space. A second space leaves the digest longer
        // than 32 characters, and the line is skipped.
        std::string_view name = line.substr(0, space), digest = line.substr(space + 1);
        if (PlainName(name) && HexDigest(digest))
            receipts.push_back({std::string(name), std::string(digest)});
    }
    return receipts;
}

} // namespace orvan
