// Argon2id verifiers of the users' passwords (see password.h).
#include "security/password.h"
#include "security/base64.h"
#include "security/keys.h"

#include <sodium.h>

#include <array>
#include <cstring>

namespace orvan {

namespace {

// A 6-byte seed encodes to 8 base64url characters and an 8-byte hash to 11, which together with
// "$" fill the 20-character field.
constexpr std::size_t kSeedBytes = 6;
constexpr std::size_t kHashBytes = 8;
constexpr std::size_t kSeedChars = 8;
// Passed as the BLAKE2b key when deriving the salt from the seed.
constexpr std::string_view kSaltContext = "orvancom senha";

// The password as the settings record stores it: 20 bytes, blank-padded.
std::string Padded(std::string_view password) {
    // Truncated to 20 characters, then blank-padded: "abc" becomes "abc" followed by 17 blanks, so
    // a typed password hashes the same as the padded stored field.
    std::string padded(password.substr(0, kPasswordVerifierChars));
    padded.resize(kPasswordVerifierChars, ' ');
    return padded;
}

// Only the seed is stored, and the 16-byte salt is derived from it. Argon2id yields
// crypto_pwhash_BYTES_MIN bytes, of which the first 8 are kept and the full buffer is wiped.
bool Hash(const uint8_t (&seed)[kSeedBytes], std::string_view password, uint8_t (&hash)[kHashBytes]) {
    uint8_t salt[crypto_pwhash_SALTBYTES];
    crypto_generichash(salt, sizeof salt, seed, sizeof seed,
                       reinterpret_cast<const uint8_t*>(kSaltContext.data()), kSaltContext.size());
    uint8_t full[crypto_pwhash_BYTES_MIN];
    const std::string padded = Padded(password);
    bool ok = crypto_pwhash(full, sizeof full, padded.data(), padded.size(), salt,
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) == 0;
    std::memcpy(hash, full, kHashBytes);
    sodium_memzero(full, sizeof full);
    return ok;
}

} // namespace

std::string PasswordVerifier(std::string_view stored_password) {
    if (!CryptoReady()) return {};
    uint8_t seed[kSeedBytes], hash[kHashBytes];
    randombytes_buf(seed, sizeof seed);
    if (!Hash(seed, stored_password, hash)) return {};
    return "$" + Base64(seed, sizeof seed) + Base64(hash, sizeof hash);
}

bool PasswordMatches(std::string_view verifier, std::string_view stored_password) {
    // Anything other than a 20-character text starting with "$" is refused before decoding.
    if (!CryptoReady() || verifier.size() != kPasswordVerifierChars || verifier[0] != '$') return false;
    uint8_t seed[kSeedBytes], expected[kHashBytes], hash[kHashBytes];
    // Characters 1 to 8 hold the seed and characters 9 onward hold the hash, the layout
    // PasswordVerifier writes.
    if (!FromBase64(verifier.substr(1, kSeedChars), seed, sizeof seed) ||
        !FromBase64(verifier.substr(1 + kSeedChars), expected, sizeof expected) ||
        !Hash(seed, stored_password, hash))
        return false;
    // sodium_memcmp takes the same time wherever the bytes differ.
    return sodium_memcmp(hash, expected, sizeof hash) == 0;
}

} // namespace orvan
