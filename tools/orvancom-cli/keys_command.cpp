// orvancom-cli keys: the key pair of this installation and the keys it trusts, as a person enrols a
// network, takes a stolen laptop out of it, replaces a laptop, or rotates the head office's key.
#include "commands.h"
#include "common/file_errors.h"
#include "security/key_rotation.h"
#include "security/secure_network.h"
#include "settings/secure_setup.h"
#include "settings/settings_record.h"
#include "startup/startup.h"
#include "tables.h"
#include "terminal_ui.h"

#include <cstdio>
#include <filesystem>

namespace orvan::cli {

namespace {

// Printed to stdout for --help, and to stderr with exit status 2 for any command line that matches
// no form.
constexpr const char* kKeysUsage =
    "Uso: orvancom-cli [-C PASTA] keys init\n"
    "       orvancom-cli [-C PASTA] keys show\n"
    "       orvancom-cli [-C PASTA] keys trust [--replace] --head-office CHAVE\n"
    "       orvancom-cli [-C PASTA] keys trust [--replace] --representative NN[L] CHAVE\n"
    "       orvancom-cli [-C PASTA] keys revoke --representative NN[L]\n"
    "       orvancom-cli [-C PASTA] keys rotate\n"
    "       orvancom-cli [-C PASTA] keys list\n"
    "\n"
    "As chaves da rede segura. Cada instalação e a matriz têm um par de chaves, guardado em chaves/ (só o\n"
    "dono lê); as outras o conhecem pela chave pública, copiada à mão de um lado para o outro, e conferem\n"
    "pela impressão digital (16 dígitos), lida por telefone.\n"
    "\n"
    "  init                 cria o par de chaves desta instalação e mostra a chave pública (o único modo\n"
    "                       de criá-lo); na matriz, a partir daí ela sela e assina tudo o que envia e só\n"
    "                       aceita o que vier selado e assinado\n"
    "  show                 mostra a chave pública desta instalação e a sua impressão digital\n"
    "  trust --head-office CHAVE\n"
    "                       numa instalação: confia nesta chave da matriz (e passa ao modo seguro)\n"
    "  trust --representative NN[L] CHAVE\n"
    "                       na matriz: confia nesta chave para a instalação NN (ponto L: 01A, 01B; sem\n"
    "                       ponto: 02); um nome que já tem outra chave só a troca com --replace\n"
    "  revoke --representative NN[L]\n"
    "                       na matriz: revoga a chave da instalação (um notebook roubado): o que ela\n"
    "                       enviar é recusado e nada mais é selado para ela\n"
    "  rotate               na matriz: troca o seu par de chaves; a troca, assinada pela chave anterior,\n"
    "                       vai ao servidor na próxima comunicação e as instalações passam à nova sozinhas\n"
    "  list                 mostra as chaves confiáveis e as revogadas\n";

// Every failure of a subcommand goes to stderr with the "orvancom-cli:" prefix and exit status 1.
int KeysFailed(const std::string& error) {
    std::fprintf(stderr, "orvancom-cli: %s\n", error.c_str());
    return 1;
}

// The fingerprint line, on the terminal beside the key (stdout holds the key alone, for scripts).
void PrintFingerprint(const PublicKey& key) {
    std::fprintf(stderr, "Impressão digital: %s\n", KeyFingerprint(key).c_str());
}

// Whether the folder is a head office's: its settings record says so. Nothing when it has no settings.
bool HeadOfficeFolder() {
    if (!std::filesystem::exists(tables::kVestocfg.path)) return false;
    TerminalUi ui;
    // Any failure along the way (starting the program, opening the table, reading the record)
    // answers "not a head office".
    if (!StartProgram(ui)) return false;
    store::Table settings_table(tables::kVestocfg);
    if (!OpenChecked(ui, settings_table)) return false;
    tables::Settings settings;
    return ReadSettings(settings) == 0 && settings.ADMINISTRADOR == 1;
}

int Init() {
    KeyPair pair;
    std::vector<std::string> notes;
    std::string error;
    // Whether this folder is a head office's decides how InitSecureInstallation sets up the pair;
    // on failure the error points to keys show.
    if (!InitSecureInstallation(HeadOfficeFolder(), pair, notes, error))
        return KeysFailed(error + " (a chave pública: orvancom-cli keys show)");
    // The public key alone goes to stdout; the fingerprint and each note go to stderr.
    std::printf("%s\n", PublicKeyText(pair.pub).c_str());
    PrintFingerprint(pair.pub);
    for (const std::string& note : notes) std::fprintf(stderr, "%s\n", note.c_str());
    return 0;
}

int Show() {
    std::string error;
    std::optional<KeyPair> pair = LoadKeyPair(error);
    // A missing pair without error text is reported with kNoKeyPairText.
    if (!pair) return KeysFailed(error.empty() ? kNoKeyPairText : error);
    std::printf("%s\n", PublicKeyText(pair->pub).c_str());
    PrintFingerprint(pair->pub);
    return 0;
}

int List() {
    TrustStore store;
    KeyList revoked;
    std::string error;
    // The revoked keys are read only when the trust store loaded; either failure reports its error
    // with status 1.
    if (!LoadTrustStore(store, error) || !LoadRevokedKeys(revoked, error)) return KeysFailed(error);
    if (store.empty() && revoked.empty()) std::printf("Nenhuma chave confiável cadastrada.\n");
    for (const auto& [name, key] : store)
        std::printf("%-6s %s  %s\n", name.c_str(), PublicKeyText(key).c_str(), KeyFingerprint(key).c_str());
    for (const auto& [name, key] : revoked)
        std::printf("%-6s %s  %s  revogada\n", name.c_str(), PublicKeyText(key).c_str(),
                    KeyFingerprint(key).c_str());
    return 0;
}

int BadName(const std::string& name) {
    std::fprintf(stderr,
                 "orvancom-cli: \"%s\" não é um representante: NN de 01 a 99, com o ponto de instalação (A a "
                 "J) quando houver: 02, 01A\n",
                 name.c_str());
    // Status 2, like any other wrong command line.
    return 2;
}

int Trust(const std::string& name, const std::string& key_text, bool replace) {
    std::optional<PublicKey> key = ParsePublicKey(key_text);
    if (!key) {
        std::fprintf(stderr, "orvancom-cli: a chave não é válida (copie a linha inteira de "
                             "\"orvancom-cli keys show\")\n");
        // A key that does not parse is a wrong argument: status 2, and nothing is stored.
        return 2;
    }
    const bool office = name == kHeadOfficeName;
    std::string error;
    // An installation that trusts a head office needs its own pair to open what the head office seals.
    if (office && !LoadKeyPair(error)) return KeysFailed(error.empty() ? kNoKeyPairText : error);
    std::optional<PublicKey> held;
    // On OtherKey and after a replacement, held is expected to carry the key that was stored
    // before, whose fingerprint is printed.
    switch (TrustKeyWithCare(name, *key, replace, held, error)) {
    case TrustOutcome::Failed: return KeysFailed(error);
    case TrustOutcome::Revoked:
        return KeysFailed("a chave " + KeyFingerprint(*key) + " foi revogada e não é mais aceita");
    // Without --replace, both fingerprints are shown for comparison and nothing changes: status 1.
    case TrustOutcome::OtherKey:
        std::fprintf(stderr,
                     "orvancom-cli: %s já tem outra chave cadastrada.\n"
                     "  cadastrada: %s\n"
                     "  nova:       %s\n"
                     "Confira a impressão digital da nova com quem a enviou; para substituir a cadastrada, "
                     "repita o comando com --replace.\n",
                     name.c_str(), KeyFingerprint(*held).c_str(), KeyFingerprint(*key).c_str());
        return 1;
    // A key already trusted under this name is reported with status 0, as success.
    case TrustOutcome::AlreadyTrusted:
        std::printf("A chave de %s já estava cadastrada (impressão digital %s).\n", name.c_str(),
                    KeyFingerprint(*key).c_str());
        return 0;
    case TrustOutcome::Trusted: break;
    }
    std::printf("Chave de %s cadastrada (impressão digital %s).\n", name.c_str(),
                KeyFingerprint(*key).c_str());
    // Printed when TrustKeyWithCare reported a key held before this one.
    if (held)
        std::printf("A chave anterior (impressão digital %s) deixou de valer.\n",
                    KeyFingerprint(*held).c_str());
    if (office)
        if (std::string tls = RequireTlsForSecureNetwork(); !tls.empty()) std::printf("%s\n", tls.c_str());
    return 0;
}

int Revoke(const std::string& name) {
    std::string error;
    PublicKey key;
    // RevokeKey fills key with the revoked key, so its fingerprint can be printed.
    if (!RevokeKey(name, key, error)) return KeysFailed(error);
    std::printf("Chave de %s (impressão digital %s) revogada: o que essa chave assinar é recusado e nada "
                "mais é selado para ela.\n"
                "Para a instalação nova: orvancom-cli keys trust --representative %s CHAVE-NOVA\n",
                name.c_str(), KeyFingerprint(key).c_str(), name.c_str());
    return 0;
}

int Rotate() {
    // Refused unless this folder's settings mark it as the head office.
    if (!HeadOfficeFolder())
        return KeysFailed("só a matriz troca o seu par de chaves assim; numa instalação, crie um par novo em "
                          "outra pasta e cadastre-o na matriz com keys trust --replace");
    KeyPair made;
    std::string error;
    if (!RotateKeyPair(made, error)) return KeysFailed(error);
    // As in init, stdout holds only the new public key; the rest goes to stderr.
    std::printf("%s\n", PublicKeyText(made.pub).c_str());
    PrintFingerprint(made.pub);
    std::fprintf(stderr, "A troca, assinada pela chave anterior, vai ao servidor na próxima comunicação da "
                         "matriz; as instalações passam à chave nova na sua próxima comunicação.\n");
    return 0;
}

} // namespace

int KeysCommand(const std::vector<std::string>& args) {
    // With no arguments sub is empty, matches no form and ends in the usage text with status 2.
    const std::string sub = args.empty() ? "" : args[0];
    if (sub == "--help") {
        std::fputs(kKeysUsage, stdout);
        return 0;
    }
    // init, show, list and rotate take no further argument; "keys show extra" falls through to the
    // usage text.
    if (args.size() == 1) {
        if (sub == "init") return Init();
        if (sub == "show") return Show();
        if (sub == "list") return List();
        if (sub == "rotate") return Rotate();
    }
    if (sub == "revoke" && args.size() == 3 && args[1] == "--representative") {
        // The head office's own name is refused as a representative name, like any malformed one.
        if (!ValidPeerName(args[2]) || args[2] == kHeadOfficeName) return BadName(args[2]);
        return Revoke(args[2]);
    }
    if (sub == "trust") {
        std::vector<std::string> rest(args.begin() + 1, args.end());
        // --replace is recognised only directly after trust: "trust --head-office KEY --replace"
        // leaves three arguments, matches neither form and gets the usage text.
        const bool replace = !rest.empty() && rest[0] == "--replace";
        if (replace) rest.erase(rest.begin());
        if (rest.size() == 2 && rest[0] == "--head-office")
            return Trust(std::string(kHeadOfficeName), rest[1], replace);
        if (rest.size() == 3 && rest[0] == "--representative") {
            if (!ValidPeerName(rest[1]) || rest[1] == kHeadOfficeName) return BadName(rest[1]);
            return Trust(rest[1], rest[2], replace);
        }
    }
    // Every unmatched command line ends here: usage on stderr, status 2.
    std::fprintf(stderr, "%s", kKeysUsage);
    return 2;
}

} // namespace orvan::cli
