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
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

inline constexpr std::string_view kKeyFolder = "chaves";
inline constexpr std::string_view kKeyPairFile = "chaves/instalacao";
inline constexpr std::string_view kTrustFile = "chaves/confianca";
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

// The installation names a trust line may carry: "matriz", or a representative number of two digits from
// 01 to 99 with an optional installation point from A to J ("05", "01A").
bool ValidPeerName(std::string_view name);

// This installation's key pair in chaves/instalacao. Nothing when there is none; `error` says why when the
// file is there but cannot be read.
std::optional<KeyPair> LoadKeyPair(std::string& error);
// Makes a new key pair and writes it (the folder and the file owner only). Never replaces an existing
// file: false with `error` then, or when it cannot be written.
bool CreateKeyPair(KeyPair& pair, std::string& error);

// The trusted public keys by installation name.
using TrustStore = std::map<std::string, PublicKey>;

// Reads chaves/confianca; an empty store when there is none. False with `error` (file and line) when a
// line is no "NAME KEY".
bool LoadTrustStore(TrustStore& store, std::string& error);
// Trusts `key` for `name`, replacing the key trusted for it before, which stops working at once. The file
// is rewritten whole under another name and renamed over the old one.
bool TrustKey(std::string_view name, const PublicKey& key, std::string& error);

} // namespace orvan
