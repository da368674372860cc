// Loading the secure network of a run, and the names installations go by.
#include "security/secure_network.h"

#include <cstdio>

namespace orvan {

bool LoadSecureNetwork(bool head_office, SecureNetwork& network, std::string& error) {
    network = SecureNetwork{};
    if (!LoadTrustStore(network.trusted, error)) return false;
    network.own = LoadKeyPair(error);
    if (!network.own && !error.empty()) return false;
    if (head_office) network.active = network.own.has_value();
    else network.active = network.trusted.contains(std::string(kHeadOfficeName));
    if (network.active && !network.own) {
        error = "esta instalação confia numa chave da matriz, mas não tem o seu próprio par de chaves (" +
                std::string(kKeyPairFile) + ")";
        return false;
    }
    if (network.active && !CryptoReady()) {
        error = "a biblioteca de criptografia não pôde ser iniciada";
        return false;
    }
    return true;
}

std::optional<KeyPair> OwnKeyPair(std::string& error) {
    std::optional<KeyPair> pair = LoadKeyPair(error);
    if (pair || !error.empty()) return pair;
    KeyPair made;
    if (!CreateKeyPair(made, error)) return std::nullopt;
    return made;
}

std::string InstallationName(int representative, std::string_view point) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", representative % 100);
    std::string name = digits;
    if (!point.empty() && point[0] != ' ') name += point[0];
    return name;
}

} // namespace orvan
