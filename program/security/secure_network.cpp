// Loading the secure network of a run, and the names installations go by.
#include "security/secure_network.h"
#include "security/key_rotation.h"

#include <cstdio>

namespace orvan {

bool LoadSecureNetwork(bool head_office, SecureNetwork& network, std::string& error) {
    network = SecureNetwork{};
    if (!FinishKeyRotation(error)) return false;
    if (!LoadTrustStore(network.trusted, error) || !LoadRevokedKeys(network.revoked, error)) return false;
    // A key both revoked and trusted (a revocation cut short between its two files) is revoked.
    for (const auto& [name, key] : network.revoked)
        if (auto found = network.trusted.find(name); found != network.trusted.end() && found->second == key)
            network.trusted.erase(found);
    network.own = LoadKeyPair(error);
    if (!network.own && !error.empty()) return false;
    if (!network.own && (!network.trusted.empty() || !network.revoked.empty())) {
        // Without its pair the installation would run plain: packages and passwords in clear, anything
        // taken from anyone. It does not run until the pair is back (from a backup) or made anew.
        error = "a lista de chaves confiáveis (" + std::string(kTrustFile) +
                ") cadastra outras instalações, mas " + kNoKeyPairText;
        return false;
    }
    if (head_office) network.active = network.own.has_value();
    else network.active = network.trusted.contains(std::string(kHeadOfficeName));
    if (network.active && !CryptoReady()) {
        error = "a biblioteca de criptografia não pôde ser iniciada";
        return false;
    }
    if (head_office && network.active) {
        network.previous = LoadKeyPairFile(kPreviousKeyPairFile, error);
        if (!network.previous && !error.empty()) return false;
    }
    return true;
}

std::string InstallationName(int representative, std::string_view point) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", representative % 100);
    std::string name = digits;
    if (!point.empty() && point[0] != ' ') name += point[0];
    return name;
}

} // namespace orvan
