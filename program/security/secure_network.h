// What a run knows of its secure network: this installation's key pair and the keys it trusts. A head
// office is in secure mode once it has a key pair; an installation once it trusts a head office key. A
// network without keys runs as it always has.
#pragma once

#include "security/keys.h"

#include <optional>
#include <string>

namespace orvan {

struct SecureNetwork {
    bool active = false;        // files are sealed and signed, and only sealed and signed ones are taken
    std::optional<KeyPair> own; // this installation's pair (always there when active)
    TrustStore trusted;         // the peers' public keys by installation name

    // The key trusted for a peer; null when none is.
    const PublicKey* key_of(const std::string& name) const {
        auto found = trusted.find(name);
        return found == trusted.end() ? nullptr : &found->second;
    }
};

// Reads the key files of the installation folder for a run. False with `error` when they are there but
// cannot be used (a trust store that does not read, an installation that trusts a head office but has lost
// its own pair).
bool LoadSecureNetwork(bool head_office, SecureNetwork& network, std::string& error);

// This installation's key pair, made the first time. Nothing, with `error`, when it can neither be read
// nor made.
std::optional<KeyPair> OwnKeyPair(std::string& error);

// The installation name of a representative's installation: its number with two digits and its
// installation point, if any ("05", "01A").
std::string InstallationName(int representative, std::string_view point);

} // namespace orvan
