// The head office's key rotation chain.
#include "security/key_rotation.h"
#include "security/base64.h"
#include "security/owner_file.h"

#include <sodium.h>

#include <filesystem>
#include <sstream>
#include <vector>

namespace orvan {

namespace {

// Starts both the file and every signed link text, so the chain's first line and each signature
// carry the same format tag.
constexpr std::string_view kChainHeading = "orvan-rotacao 1";
// Caps both parsing and growth: at some 190 bytes a link, 300 links come to about 57,000 bytes,
// inside the 65,536 that kMaxRotationBytes lets through.
constexpr std::size_t kMaxLinks = 300;

struct Link {
    PublicKey key;
    std::array<uint8_t, crypto_sign_BYTES> signature{}; // by the key before it; none for the first
};

// Binds the link's position and both keys: the first rotation from key A to key B signs
// "orvan-rotacao 1\n1\n<A>\n<B>\n", so the same signature does not verify at another index or for
// another pair.
std::string SignedText(std::size_t index, const PublicKey& before, const PublicKey& after) {
    return std::string(kChainHeading) + "\n" + std::to_string(index) + "\n" + PublicKeyText(before) + "\n" +
           PublicKeyText(after) + "\n";
}

// The chain's links; nothing for a text that is no chain.
std::optional<std::vector<Link>> ParseChain(std::string_view text) {
    std::istringstream lines{std::string(text)};
    std::string line;
    if (!std::getline(lines, line) || line != kChainHeading) return std::nullopt;
    std::vector<Link> chain;
    while (std::getline(lines, line)) {
        // Empty lines are skipped and count as no link.
        if (line.empty()) continue;
        // Checked before adding, so a 301st key line refuses the whole text rather than cutting
        // it.
        if (chain.size() == kMaxLinks) return std::nullopt;
        const std::size_t blank = line.find(' ');
        std::optional<PublicKey> key = ParsePublicKey(std::string_view(line).substr(0, blank));
        // Only the first key line may lack a space, as it carries no signature; every later line
        // must have one. Either mismatch, or a key that does not parse, refuses the text.
        if (!key || (chain.empty() != (blank == std::string::npos))) return std::nullopt;
        Link link{*key, {}};
        // The signature must decode to exactly crypto_sign_BYTES, with nothing after it.
        if (!chain.empty() && !FromBase64(std::string_view(line).substr(blank + 1), link.signature.data(),
                                          link.signature.size()))
            return std::nullopt;
        chain.push_back(link);
    }
    // A heading with no key lines is no chain.
    if (chain.empty()) return std::nullopt;
    return chain;
}

// The index must be at least 1: link i is checked with the key at i - 1 over its SignedText.
bool LinkHolds(const std::vector<Link>& chain, std::size_t index) {
    const std::string text = SignedText(index, chain[index - 1].key, chain[index].key);
    return crypto_sign_verify_detached(chain[index].signature.data(),
                                       reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                       chain[index - 1].key.sign.data()) == 0;
}

} // namespace

RotationCheck FollowKeyRotation(std::string_view text, const PublicKey& trusted, PublicKey& newest) {
    if (!CryptoReady()) return RotationCheck::Damaged;
    std::optional<std::vector<Link>> chain = ParseChain(text);
    if (!chain) return RotationCheck::Damaged;
    // The last place of the trusted key: a chain never returns to a key, but one made to do so moves
    // nothing backwards from the last.
    std::size_t at = chain->size();
    // Keeps the last match, so a key listed twice is followed only from its later place.
    for (std::size_t i = 0; i < chain->size(); ++i)
        if ((*chain)[i].key == trusted) at = i;
    if (at == chain->size()) return RotationCheck::NotSigned;
    if (at + 1 == chain->size()) return RotationCheck::Current;
    // Only the links after the trusted key are verified, each with the key before it. With keys
    // K0..K3 and K1 trusted, links 2 and 3 are checked and K3 becomes newest.
    for (std::size_t i = at + 1; i < chain->size(); ++i)
        if (!LinkHolds(*chain, i)) return RotationCheck::NotSigned;
    // newest is written only on Moved; the other results leave it as it was.
    newest = chain->back().key;
    return RotationCheck::Moved;
}

std::string RotationCheckText(RotationCheck check) {
    switch (check) {
    case RotationCheck::Moved: return "a chave da matriz foi trocada";
    case RotationCheck::Current: return "a chave da matriz é a cadastrada";
    case RotationCheck::NotSigned: return "não está assinado pela chave cadastrada da matriz";
    case RotationCheck::Damaged: return "não é um anúncio de troca de chave";
    }
    return {};
}

bool FinishKeyRotation(std::string& error) {
    std::optional<KeyPair> next = LoadKeyPairFile(kNextKeyPairFile, error);
    // No next pair and no error means no rotation was cut short; a read error ends here with
    // false.
    if (!next) return error.empty();
    std::string text;
    if (!ReadSmallFile(std::string(kRotationFile), text, error)) return false;
    std::optional<std::vector<Link>> chain = ParseChain(text);
    std::error_code ec;
    // The next pair is promoted only when it is the chain's last key. When the chain does not name
    // it, or the file holds no chain, it is only removed.
    if (chain && chain->back().key == next->pub && !WriteKeyPairFile(kKeyPairFile, *next, true, error))
        return false;
    // A failed removal is ignored through ec.
    std::filesystem::remove(std::string(kNextKeyPairFile), ec);
    return true;
}

bool RotateKeyPair(KeyPair& made, std::string& error) {
    if (!CryptoReady()) {
        error = "a biblioteca de criptografia não pôde ser iniciada";
        return false;
    }
    // Settles any earlier cut-short rotation first, so the pair loaded next is the one in use.
    if (!FinishKeyRotation(error)) return false;
    std::optional<KeyPair> old = LoadKeyPair(error);
    if (!old) {
        if (error.empty())
            error = "esta instalação não tem par de chaves para trocar (orvancom-cli keys init)";
        return false;
    }
    std::string text;
    if (!ReadSmallFile(std::string(kRotationFile), text, error)) return false;
    std::vector<Link> chain;
    // With no chain file yet, the chain starts at the current key, unsigned, as its first line.
    if (!text.empty()) {
        std::optional<std::vector<Link>> read = ParseChain(text);
        // A chain that ends at another key is refused: the new link is signed by the current key
        // and must follow it.
        if (!read || read->back().key != old->pub) {
            error = "o arquivo " + std::string(kRotationFile) + " não termina na chave desta instalação";
            return false;
        }
        chain = std::move(*read);
    } else {
        chain.push_back({old->pub, {}});
        text = std::string(kChainHeading) + "\n" + PublicKeyText(old->pub) + "\n";
    }
    // Refused at 300, since one more link would make a chain that ParseChain rejects.
    if (chain.size() >= kMaxLinks) {
        error = "o arquivo " + std::string(kRotationFile) + " já tem trocas demais";
        return false;
    }
    made = KeyPair::generate();
    // The new link's index is the chain's current length, so a one-key chain gives link 1.
    const std::string link = SignedText(chain.size(), old->pub, made.pub);
    std::array<uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(link.data()),
                         link.size(), old->sign_secret.data());
    text += PublicKeyText(made.pub) + " " + Base64(signature.data(), signature.size()) + "\n";
    // The new pair is kept before the chain names it, the old one before it leaves chaves/instalacao.
    std::error_code ec;
    // If the run stops after instalacao.nova is written but before the chain is, FinishKeyRotation
    // drops the new pair. Once the chain names it, it becomes the pair in use.
    std::filesystem::remove(std::string(kNextKeyPairFile), ec);
    return WriteKeyPairFile(kNextKeyPairFile, made, false, error) &&
           WriteKeyPairFile(kPreviousKeyPairFile, *old, true, error) &&
           WriteOwnerFile(std::string(kRotationFile), text, true, error) && FinishKeyRotation(error);
}

} // namespace orvan
