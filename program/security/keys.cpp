// The key pair of an installation, the text of a public key, and the trust store.
#include "security/keys.h"
#include "security/base64.h"
#include "security/owner_file.h"

#include <sodium.h>

#include <cctype>
#include <cstring>
#include <sstream>
#include <vector>

namespace orvan {

namespace {

// Prefixes of the two lines of a key pair file: the public line starts with the first and the
// secret line with the second, and a text missing its prefix is refused when read back.
constexpr std::string_view kPublicPrefix = "orvan1:";
constexpr std::string_view kSecretPrefix = "orvan1-secreta:";
// The check appended after the 64 key bytes, so the encoded public key carries 68 bytes in all.
constexpr std::size_t kCheckBytes = 4;

// Hashes the signing key followed by the sealing key, in that order, with BLAKE2b cut to four
// bytes. PublicKeyText appends the result, and ParsePublicKey recomputes it from the decoded keys
// and compares. One changed key byte makes the two checks differ unless the hash happens to
// collide.
std::array<uint8_t, kCheckBytes> KeyCheck(const PublicKey& key) {
    uint8_t both[64];
    std::memcpy(both, key.sign.data(), 32);
    std::memcpy(both + 32, key.seal.data(), 32);
    std::array<uint8_t, kCheckBytes> check{};
    crypto_generichash(check.data(), check.size(), both, sizeof both, nullptr, 0);
    return check;
}

// Drops leading and trailing whitespace only. The cast to unsigned char keeps std::isspace defined
// for bytes above 127.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Encodes the 64-byte signing secret followed by the 32-byte sealing secret, and LoadKeyPairFile
// splits the 96 decoded bytes at the same offset. The stack copy is wiped here, but the returned
// text still holds both secrets, so WriteKeyPairFile wipes it once it is written.
std::string SecretText(const KeyPair& pair) {
    uint8_t both[96];
    std::memcpy(both, pair.sign_secret.data(), 64);
    std::memcpy(both + 64, pair.seal_secret.data(), 32);
    std::string text = std::string(kSecretPrefix) + Base64(both, sizeof both);
    sodium_memzero(both, sizeof both);
    return text;
}

} // namespace

// sodium_init runs on the first call only, through the function-local static. Its result 0
// (started) or 1 (already started) counts as ready, and -1 as not.
bool CryptoReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Copies carry the secret halves, and each copy wipes its own halves when destroyed. Because these
// are user-declared, no move is generated, so a move also copies and the source still wipes its
// bytes.
KeyPair::KeyPair(const KeyPair& other) = default;
KeyPair& KeyPair::operator=(const KeyPair& other) = default;
KeyPair::~KeyPair() {
    sodium_memzero(sign_secret.data(), sign_secret.size());
    sodium_memzero(seal_secret.data(), seal_secret.size());
}

// Makes two independent libsodium pairs: a 64-byte Ed25519 secret and a 32-byte X25519 secret.
// CryptoReady is called here for its start-up only; CreateKeyPair is the caller that acts on its
// result.
KeyPair KeyPair::generate() {
    CryptoReady();
    KeyPair pair;
    crypto_sign_keypair(pair.pub.sign.data(), pair.sign_secret.data());
    crypto_box_keypair(pair.pub.seal.data(), pair.seal_secret.data());
    return pair;
}

// Lays out the sign key at 0, the seal key at 32 and the check at 64, the order ParsePublicKey
// reads back.
std::string PublicKeyText(const PublicKey& key) {
    uint8_t bytes[64 + kCheckBytes];
    std::memcpy(bytes, key.sign.data(), 32);
    std::memcpy(bytes + 32, key.seal.data(), 32);
    std::array<uint8_t, kCheckBytes> check = KeyCheck(key);
    std::memcpy(bytes + 64, check.data(), kCheckBytes);
    return std::string(kPublicPrefix) + Base64(bytes, sizeof bytes);
}

// Trims first, so a line pasted with blanks or a newline still parses. The keys are copied out of
// the decoded bytes before the check is compared, because the check is recomputed from them.
std::optional<PublicKey> ParsePublicKey(std::string_view text) {
    CryptoReady();
    text = Trim(text);
    if (!text.starts_with(kPublicPrefix)) return std::nullopt;
    text.remove_prefix(kPublicPrefix.size());
    uint8_t bytes[64 + kCheckBytes];
    if (!FromBase64(text, bytes, sizeof bytes)) return std::nullopt;
    PublicKey key;
    std::memcpy(key.sign.data(), bytes, 32);
    std::memcpy(key.seal.data(), bytes + 32, 32);
    std::array<uint8_t, kCheckBytes> check = KeyCheck(key);
    if (std::memcmp(check.data(), bytes + 64, kCheckBytes) != 0) return std::nullopt;
    return key;
}

// Traced cases: "matriz" passes at once, and "05" and "01A" pass. "00" and "00A" fail the zero
// test, "1A" fails on its second digit, "01K" fails the letter range, and "123" fails because its
// third character is no letter.
bool ValidPeerName(std::string_view name) {
    if (name == kHeadOfficeName) return true;
    if (name.size() != 2 && name.size() != 3) return false;
    if (!std::isdigit(static_cast<unsigned char>(name[0])) ||
        !std::isdigit(static_cast<unsigned char>(name[1])))
        return false;
    if (name.substr(0, 2) == "00") return false;
    return name.size() == 2 || (name[2] >= 'A' && name[2] <= 'J');
}

std::optional<KeyPair> LoadKeyPair(std::string& error) { return LoadKeyPairFile(kKeyPairFile, error); }

std::optional<KeyPair> LoadKeyPairFile(std::string_view path, std::string& error) {
    error.clear();
    std::string text;
    if (!ReadSmallFile(std::string(path), text, error)) return std::nullopt;
    // ReadSmallFile gives empty text and no error for a missing file, so this returns nothing with
    // `error` empty. An existing empty file takes the same path.
    if (text.empty() && error.empty()) return std::nullopt; // no file
    std::istringstream lines(text);
    std::string secret, pub;
    // Only the first two lines are read: the secret line, then the public line. Anything after
    // them is ignored.
    std::getline(lines, secret);
    std::getline(lines, pub);
    KeyPair pair;
    uint8_t both[96];
    std::string_view body = Trim(secret);
    bool read =
        body.starts_with(kSecretPrefix) && FromBase64(body.substr(kSecretPrefix.size()), both, sizeof both);
    // ParsePublicKey trims, so a trailing carriage return on the public line does no harm; the
    // secret line is trimmed above for the same reason.
    std::optional<PublicKey> key = ParsePublicKey(pub);
    if (read && key) {
        std::memcpy(pair.sign_secret.data(), both, 64);
        std::memcpy(pair.seal_secret.data(), both + 64, 32);
        pair.pub = *key;
    }
    // The buffers holding secret bytes are wiped on every path, before the checks below decide the
    // result. The public line is not wiped.
    sodium_memzero(both, sizeof both);
    sodium_memzero(text.data(), text.size());
    sodium_memzero(secret.data(), secret.size());
    // The public line must be the one of the secret keys: a file pieced together from two pairs would sign
    // as one installation and open what is sealed to another.
    uint8_t derived_sign[32], derived_seal[32];
    // crypto_sign_ed25519_sk_to_pk takes the public half stored inside the 64-byte Ed25519 secret,
    // and crypto_scalarmult_base computes the X25519 public key from the sealing secret. Both are
    // compared with the public line below.
    if (read && key) {
        crypto_sign_ed25519_sk_to_pk(derived_sign, pair.sign_secret.data());
        crypto_scalarmult_base(derived_seal, pair.seal_secret.data());
    }
    // Short-circuiting on !read or !key keeps the compares from reading derived_sign and
    // derived_seal, which are filled only when both lines were read.
    if (!read || !key || std::memcmp(derived_sign, key->sign.data(), 32) != 0 ||
        std::memcmp(derived_seal, key->seal.data(), 32) != 0) {
        error = "o arquivo " + std::string(path) + " não contém um par de chaves válido";
        return std::nullopt;
    }
    return pair;
}

// Checks CryptoReady before generating. replace is false, so an existing key pair file is left as
// it is and the call fails with the error saying the file exists.
bool CreateKeyPair(KeyPair& pair, std::string& error) {
    if (!CryptoReady()) {
        error = "a biblioteca de criptografia não pôde ser iniciada";
        return false;
    }
    pair = KeyPair::generate();
    return WriteKeyPairFile(kKeyPairFile, pair, false, error);
}

// The key folder is created or narrowed first, whatever `path` is. The file holds the secret line,
// then the public line, each ending in a newline, which is the layout LoadKeyPairFile reads.
bool WriteKeyPairFile(std::string_view path, const KeyPair& pair, bool replace, std::string& error) {
    if (!CreateOwnerFolder(std::string(kKeyFolder), error)) return false;
    std::string text = SecretText(pair) + "\n" + PublicKeyText(pair.pub) + "\n";
    bool written = WriteOwnerFile(std::string(path), text, replace, error);
    // The text is wiped whether or not the write succeeded.
    sodium_memzero(text.data(), text.size());
    return written;
}

namespace {

// Reads a file of "NAME KEY" lines (comments and blank lines aside); an empty list when there is none.
bool LoadKeyLines(std::string_view path, KeyList& keys, std::string& error) {
    // Both outputs are cleared first, and cleared again on a bad line, so a failure never returns
    // a partial list.
    keys.clear();
    error.clear();
    std::string text;
    if (!ReadSmallFile(std::string(path), text, error)) return false;
    std::istringstream lines(text);
    std::string line;
    // `number` counts every line, comments and blanks included, so the error names the line as it
    // stands in the file.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::string_view view = Trim(line);
        if (view.empty() || view.front() == '#') continue;
        // The name is what comes before the first space, and the key is everything after it: "01A
        // <key>" gives the name "01A". A line with no space has no key and fails.
        std::size_t blank = view.find(' ');
        std::string name(view.substr(0, blank));
        std::optional<PublicKey> key =
            blank == std::string_view::npos ? std::nullopt : ParsePublicKey(view.substr(blank + 1));
        if (!ValidPeerName(name) || !key) {
            error = std::string(path) + ", linha " + std::to_string(number) + ": não é \"NOME CHAVE\"";
            keys.clear();
            return false;
        }
        keys.emplace_back(std::move(name), *key);
    }
    return true;
}

// `text` arrives holding the header comment, and each entry is appended as "NAME KEY". replace is
// true, so the file is written beside the old one and renamed over it.
bool WriteKeyLines(std::string_view path, std::string text, const KeyList& keys, std::string& error) {
    for (const auto& [peer, peer_key] : keys) text += peer + " " + PublicKeyText(peer_key) + "\n";
    return CreateOwnerFolder(std::string(kKeyFolder), error) &&
           WriteOwnerFile(std::string(path), text, true, error);
}

// std::map iterates by name, so the trust file is always rewritten sorted by name, whatever order
// it had before.
bool WriteTrustStore(const TrustStore& store, std::string& error) {
    return WriteKeyLines(kTrustFile, "# Chaves públicas confiáveis: NOME CHAVE (orvancom-cli keys trust)\n",
                         KeyList(store.begin(), store.end()), error);
}

} // namespace

// Hashes the sign key then the seal key to 16 bytes but prints only the first 8, as 16 hex digits
// with a space before bytes 2, 4 and 6. A first byte of 0x3F prints as "3F".
std::string KeyFingerprint(const PublicKey& key) {
    CryptoReady();
    uint8_t both[64];
    std::memcpy(both, key.sign.data(), 32);
    std::memcpy(both + 32, key.seal.data(), 32);
    uint8_t hash[16];
    crypto_generichash(hash, sizeof hash, both, sizeof both, nullptr, 0);
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 8; ++i) {
        if (i > 0 && i % 2 == 0) text += ' ';
        text += digits[hash[i] >> 4];
        text += digits[hash[i] & 15];
    }
    return text;
}

// When a name appears on several lines, the later line's key wins, because each assignment
// overwrites the one before.
bool LoadTrustStore(TrustStore& store, std::string& error) {
    store.clear();
    KeyList keys;
    if (!LoadKeyLines(kTrustFile, keys, error)) return false;
    for (auto& [name, key] : keys) store[name] = key;
    return true;
}

// Reads, changes and rewrites the whole file; a failed read returns before anything is written.
bool TrustKey(std::string_view name, const PublicKey& key, std::string& error) {
    TrustStore store;
    if (!LoadTrustStore(store, error)) return false;
    store[std::string(name)] = key;
    return WriteTrustStore(store, error);
}

// The revoked list is searched by key, not by name, before the name is looked up, so a key revoked
// under any name is refused for every name. A name whose key was revoked no longer appears in the
// store, which is why it takes a new key without `replace`.
TrustOutcome TrustKeyWithCare(std::string_view name, const PublicKey& key, bool replace,
                              std::optional<PublicKey>& held, std::string& error) {
    held.reset();
    TrustStore store;
    KeyList revoked;
    if (!LoadTrustStore(store, error) || !LoadRevokedKeys(revoked, error)) return TrustOutcome::Failed;
    for (const auto& [revoked_name, revoked_key] : revoked)
        if (revoked_key == key) return TrustOutcome::Revoked;
    // `held` receives the name's current key for AlreadyTrusted, OtherKey and a replaced key
    // alike.
    if (auto found = store.find(std::string(name)); found != store.end()) {
        held = found->second;
        if (found->second == key) return TrustOutcome::AlreadyTrusted;
        if (!replace) return TrustOutcome::OtherKey;
    }
    store[std::string(name)] = key;
    return WriteTrustStore(store, error) ? TrustOutcome::Trusted : TrustOutcome::Failed;
}

bool LoadRevokedKeys(KeyList& revoked, std::string& error) {
    return LoadKeyLines(kRevokedFile, revoked, error);
}

bool RevokeKey(std::string_view name, PublicKey& key, std::string& error) {
    TrustStore store;
    KeyList revoked;
    if (!LoadTrustStore(store, error) || !LoadRevokedKeys(revoked, error)) return false;
    auto found = store.find(std::string(name));
    if (found == store.end()) {
        error = "não há chave cadastrada para " + std::string(name);
        return false;
    }
    // `key` is set before the writes, so it holds the found key even when a write below fails.
    key = found->second;
    // The revocation is written first: a run cut between the two files finds the key revoked and trusted,
    // and revoked wins (LoadSecureNetwork).
    revoked.emplace_back(std::string(name), key);
    if (!WriteKeyLines(kRevokedFile, "# Chaves revogadas: NOME CHAVE (orvancom-cli keys revoke)\n", revoked,
                       error))
        return false;
    // A failure writing the revoked file returns before this line, leaving the trust file
    // unchanged.
    store.erase(found);
    return WriteTrustStore(store, error);
}

} // namespace orvan
