// What a run knows of its secure network: this installation's key pair and the keys it trusts. A head
// office is in secure mode once it has a key pair; an installation once it trusts a head office key. A
// network without keys runs as it always has. Secure mode never fails open: an installation whose trust
// store names any peer but that has no key pair of its own does not run at all.
#pragma once

#include "security/keys.h"

#include <optional>
#include <string>

namespace orvan {

struct SecureNetwork {
    bool active = false;             // files are sealed and signed, and only sealed and signed ones are taken
    std::optional<KeyPair> own;      // this installation's pair (always there when active)
    std::optional<KeyPair> previous; // at a head office that rotated its key: the pair before it
    TrustStore trusted;              // the peers' public keys by installation name (none revoked)
    KeyList revoked;                 // the keys taken out of use (chaves/revogadas)

    // The key trusted for a peer; null when none is.
    const PublicKey* key_of(const std::string& name) const {
        auto found = trusted.find(name);
        return found == trusted.end() ? nullptr : &found->second;
    }
    // Whether a key of the peer was revoked and no other is trusted for it.
    bool revoked_name(const std::string& name) const {
        if (trusted.contains(name)) return false;
        for (const auto& [revoked_name, key] : revoked)
            if (revoked_name == name) return true;
        return false;
    }
};

// Reads the key files of the installation folder for a run, finishing a key rotation cut short. False with
// `error` when they are there but cannot be used (a trust store that does not read, an installation that
// trusts a peer but has no pair of its own).
bool LoadSecureNetwork(bool head_office, SecureNetwork& network, std::string& error);

// The text for an installation without its own pair: how to make one.
inline constexpr const char* kNoKeyPairText =
    "esta instalação ainda não tem o seu par de chaves (crie-o com orvancom-cli keys init)";

// The installation name of a representative's installation: its number with two digits and its
// installation point, if any ("05", "01A").
std::string InstallationName(int representative, std::string_view point);

} // namespace orvan
