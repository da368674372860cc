// The keys of a secure network: each installation and the head office hold one key pair, made where it is
// used and never sent anywhere; the other side learns its public key by hand (copied from `keys show` into
// `keys trust`), as with SSH keys.
//
// A key pair is two libsodium pairs: Ed25519 for signing what the installation sends, X25519 for opening
// what is sealed to it. Two pairs rather than one converted Ed25519 pair keep signing and sealing keys
// apart; the person copying it still sees one public key on one line:
//
//     orvan1:<base64url of sign key (32) + seal key (32) + check (4)>
//
// The check is the first four bytes of the BLAKE2b hash of the two keys, so a key mistyped by hand is
// refused instead of trusted.
//
// Files, in the installation's folder:
//   chaves/            the key folder (owner only)
//   chaves/instalacao  this installation's key pair (owner only): its secret line, then its public line
//   chaves/confianca   the trusted public keys, one "NAME KEY" line each: "matriz" at an installation,
//                      "01A" / "02" (representative number and installation point) at the head office
//   chaves/revogadas   at the head office, the keys taken out of use (a stolen laptop's), one "NAME KEY"
//                      line each: files signed by them are refused, nothing is sealed to them, and they
//                      are never trusted again
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan {

inline constexpr std::string_view kKeyFolder = "chaves";
inline constexpr std::string_view kKeyPairFile = "chaves/instalacao";
inline constexpr std::string_view kTrustFile = "chaves/confianca";
inline constexpr std::string_view kRevokedFile = "chaves/revogadas";
// The name under which an installation trusts its head office and signs the head office's files.
inline constexpr std::string_view kHeadOfficeName = "matriz";

// Sets up libsodium once; false when it cannot run on this machine.
bool CryptoReady();

// What others know of a key pair.
struct PublicKey {
    std::array<uint8_t, 32> sign{}; // Ed25519: checks the signatures of this installation
    std::array<uint8_t, 32> seal{}; // X25519: files sealed to this installation
    bool operator==(const PublicKey&) const = default;
};

// A key pair; the secret halves are wiped when it goes.
class KeyPair {
  public:
    KeyPair() = default;
    KeyPair(const KeyPair&);
    KeyPair& operator=(const KeyPair&);
    ~KeyPair();

    static KeyPair generate();

    PublicKey pub;
    std::array<uint8_t, 64> sign_secret{};
    std::array<uint8_t, 32> seal_secret{};
};

// The one-line text of a public key, and back (nothing for a text that is no key or fails its check;
// blanks around it are ignored).
std::string PublicKeyText(const PublicKey& key);
std::optional<PublicKey> ParsePublicKey(std::string_view text);

// A short fingerprint of a public key that a person can read out over the phone and compare with the one
// the other side sees: 16 hexadecimal digits in groups of four ("3F9C 0A7E 12B4 99D0"), from the BLAKE2b
// hash of the key.
std::string KeyFingerprint(const PublicKey& key);

// The installation names a trust line may carry: "matriz", or a representative number of two digits from
// 01 to 99 with an optional installation point from A to J ("05", "01A").
bool ValidPeerName(std::string_view name);

// This installation's key pair in chaves/instalacao. Nothing when there is none; `error` says why when the
// file is there but cannot be read.
std::optional<KeyPair> LoadKeyPair(std::string& error);
// The same from another file of a key pair.
std::optional<KeyPair> LoadKeyPairFile(std::string_view path, std::string& error);
// Makes a new key pair and writes it (the folder and the file owner only). Never replaces an existing
// file: false with `error` then, or when it cannot be written.
bool CreateKeyPair(KeyPair& pair, std::string& error);
// Writes `pair` to `path` (owner only); without `replace` an existing file is never touched.
bool WriteKeyPairFile(std::string_view path, const KeyPair& pair, bool replace, std::string& error);

// The trusted public keys by installation name.
using TrustStore = std::map<std::string, PublicKey>;

// Reads chaves/confianca; an empty store when there is none. False with `error` (file and line) when a
// line is no "NAME KEY".
bool LoadTrustStore(TrustStore& store, std::string& error);
// Trusts `key` for `name`, replacing the key trusted for it before, which stops working at once. The file
// is rewritten whole under another name and renamed over the old one.
bool TrustKey(std::string_view name, const PublicKey& key, std::string& error);

// Trusting a key with care, as a person does it by hand.
enum class TrustOutcome {
    Trusted,        // the key is now trusted for the name
    AlreadyTrusted, // it was already: nothing changed
    OtherKey,       // the name has another key and `replace` was not given: nothing changed
    Revoked,        // the key was revoked once and is never trusted again: nothing changed
    Failed,         // a key file could not be read or written (`error`)
};
// Trusts `key` for `name` unless the name holds another key (replaced only with `replace`) or the key was
// revoked. `held` gets the key the name held before, if any. A name whose key was revoked takes a new key
// without `replace`.
TrustOutcome TrustKeyWithCare(std::string_view name, const PublicKey& key, bool replace,
                              std::optional<PublicKey>& held, std::string& error);

// Revoked keys, in the order they were revoked; a name may have several over the years.
using KeyList = std::vector<std::pair<std::string, PublicKey>>;

// Reads chaves/revogadas; an empty list when there is none. False with `error` when a line is no
// "NAME KEY".
bool LoadRevokedKeys(KeyList& revoked, std::string& error);

// Takes the key trusted for `name` out of use: it goes to chaves/revogadas and leaves chaves/confianca.
// False with `error` when no key is trusted for the name or a file cannot be written; `key` gets the
// revoked key.
bool RevokeKey(std::string_view name, PublicKey& key, std::string& error);

} // namespace orvan
