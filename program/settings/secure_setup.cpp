// Entering the secure network: the key pair, TLS, and the settings files published in clear.
#include "settings/secure_setup.h"
#include "security/owner_file.h"
#include "security/secure_network.h"
#include "settings/ftp_tls_settings.h"
#include "settings/settings_record.h"
#include "status/exchange_record.h"

#include <filesystem>

namespace orvan {

namespace {

// Whether the head office has put packages on the server before: its record of exchanges names one, or
// bkp/ keeps the copy of one.
bool PublishedBefore() {
    // Any exchange record with a non-empty `sent` counts as a publication.
    for (const InstallationRecord& record : ReadExchangeRecord())
        if (!record.sent.empty()) return true;
    std::error_code ec;
    // Errors opening or stepping through bkp end the scan through `ec` instead of throwing; a
    // missing bkp folder reads as never published.
    for (std::filesystem::directory_iterator it("bkp", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".adm") return true;
    return false;
}

} // namespace

std::string RequireTlsForSecureNetwork() {
    std::error_code ec;
    // Whether the file exists is noted before reading, because a missing file reads as the Try
    // fallback.
    const bool stored = std::filesystem::exists(kConnectionSettingsFile, ec);
    // The fallback Try means a new configuration, or one naming no mode, is moved to Require below
    // like an explicit "try".
    FtpTls tls = ReadFtpTlsSettings(FtpTls{FtpTlsMode::Try, {}});
    // Already required: empty line and nothing written.
    if (tls.mode == FtpTlsMode::Require) return {};
    // Without TLS in the client nothing is written; the note says the password still goes in clear
    // while the files go sealed.
    if (!FtpClientHasTls())
        return "O cliente FTP desta instalação não oferece TLS: a senha da conta do FTP segue sem "
               "criptografia até o servidor (os arquivos vão selados).";
    // A stored "off" is left as it is; the person is told the command that requires TLS.
    if (tls.mode == FtpTlsMode::Off && stored)
        return "A conexão com o servidor FTP está configurada sem TLS: a senha da conta do FTP passa sem "
               "criptografia. Para exigir TLS: orvancom-cli config --tls require.";
    // Only the mode changes; the CA and other values just read are written back with it.
    tls.mode = FtpTlsMode::Require;
    // Keys may come before the rest of the configuration, which then keeps this setting.
    std::filesystem::create_directory(std::filesystem::path(kConnectionSettingsFile).parent_path(), ec);
    // A failed write leaves the old file, so the note says TLS was not made required.
    if (!WriteFtpTlsSettings(tls))
        return std::string("Não foi possível gravar ") + kConnectionSettingsFile +
               ": a conexão com o servidor FTP não passou a exigir TLS.";
    return std::string("A conexão com o servidor FTP passa a exigir TLS (") + kConnectionSettingsFile +
           ", TLS=require).";
}

// The key pair comes first: if it fails nothing else is touched and false is returned with
// `error`.
bool InitSecureInstallation(bool head_office, KeyPair& made, std::vector<std::string>& notes,
                            std::string& error) {
    notes.clear();
    if (!CreateKeyPair(made, error)) return false;
    // Every installation gets the TLS step; only the head office goes on to the marker and the
    // published-files note.
    if (std::string tls = RequireTlsForSecureNetwork(); !tls.empty()) notes.push_back(tls);
    if (!head_office) return true;
    std::string marker_error;
    // The marker's failure does not fail the setup: the note asks the person to delete the
    // NN_config.adm files by hand instead.
    if (!WriteOwnerFile(std::string(kPlainSettingsMarker),
                        "Apagar do servidor os NN_config.adm publicados sem selo.\n", true, marker_error))
        notes.push_back("Não foi possível gravar " + std::string(kPlainSettingsMarker) + ": " + marker_error +
                        ". Apague do servidor os arquivos NN_config.adm antes da próxima comunicação.");
    // The note about replacing passwords appears only when something was published before.
    if (PublishedBefore())
        notes.push_back("Os arquivos NN_config.adm que a matriz publicou sem selo saem do servidor na sua "
                        "próxima comunicação. As senhas dos representantes iam neles em claro: troque-as.");
    return true;
}

std::optional<KeyPair> CreateKeyPairFromWindow(UserInterface& ui) {
    tables::Settings settings;
    // A failed settings read makes the pair a representative's, not the head office's.
    const bool head_office = ReadSettings(settings) == 0 && settings.ADMINISTRADOR == 1;
    KeyPair made;
    std::vector<std::string> notes;
    std::string error;
    if (!InitSecureInstallation(head_office, made, notes, error)) {
        ui.message_box("Erro", "Erro ao criar o par de chaves desta instalação: " + error + ".",
                       BoxIcon::Stop, BoxButtons::Ok);
        return std::nullopt;
    }
    std::string text = "Par de chaves criado (impressão digital " + KeyFingerprint(made.pub) + ").";
    // Each note is joined with "|", which the boxes show as a line break.
    for (const std::string& note : notes) text += "|" + note;
    ui.message_box("Aviso", text, BoxIcon::Exclamation, BoxButtons::Ok);
    return made;
}

// `mistyped` is set only when the text is no key; every other false comes with an error box.
bool TrustHeadOfficeFromWindow(UserInterface& ui, const std::string& text, bool& mistyped) {
    mistyped = false;
    std::optional<PublicKey> key = ParsePublicKey(text);
    if (!key) {
        mistyped = true;
        ui.message_box(
            "Verifique",
            "A chave da matriz não é válida: cole a linha inteira de \"orvancom-cli keys show\" da matriz.",
            BoxIcon::Exclamation, BoxButtons::Ok);
        return false;
    }
    std::string error;
    // Shows the stop box and returns false, so every error path ends in one return.
    auto failed = [&](const std::string& why) {
        ui.message_box("Erro", "Erro ao cadastrar a chave da matriz: " + why + ".", BoxIcon::Stop,
                       BoxButtons::Ok);
        return false;
    };
    // An empty error from LoadKeyPair is shown as kNoKeyPairText.
    if (!LoadKeyPair(error)) return failed(error.empty() ? std::string(kNoKeyPairText) : error);
    std::optional<PublicKey> held;
    // The first call does not replace a different key; on OtherKey, `held` carries it so both
    // fingerprints can be shown, and only a Yes repeats the call with replacement allowed.
    TrustOutcome outcome = TrustKeyWithCare(kHeadOfficeName, *key, false, held, error);
    if (outcome == TrustOutcome::OtherKey &&
        ui.message_box("Confirme",
                       "Já há outra chave da matriz cadastrada (impressão digital " + KeyFingerprint(*held) +
                           ").|Substituí-la pela nova (impressão digital " + KeyFingerprint(*key) +
                           ")? Confira a impressão com a matriz antes.",
                       BoxIcon::Question, BoxButtons::YesNo) == BoxAnswer::Yes)
        outcome = TrustKeyWithCare(kHeadOfficeName, *key, true, held, error);
    // OtherKey reaching here means the person said No, or the second call found another key again:
    // false with no further box.
    switch (outcome) {
    case TrustOutcome::OtherKey: return false;
    case TrustOutcome::Failed: return failed(error);
    case TrustOutcome::Revoked: return failed("esta chave foi revogada");
    case TrustOutcome::AlreadyTrusted:
    case TrustOutcome::Trusted: break;
    }
    std::string done = "Chave da matriz cadastrada (impressão digital " + KeyFingerprint(*key) + ").";
    // The TLS step runs only once the head office key is trusted, and its line joins the same box.
    if (std::string tls = RequireTlsForSecureNetwork(); !tls.empty()) done += "|" + tls;
    ui.message_box("Aviso", done, BoxIcon::Exclamation, BoxButtons::Ok);
    return true;
}

bool RevokeFromWindow(UserInterface& ui, const std::string& name) {
    // The name is checked before the trust store is loaded; the head office's own name is refused.
    if (!ValidPeerName(name) || name == kHeadOfficeName) {
        ui.message_box("Verifique",
                       "\"" + name +
                           "\" não é um representante: NN de 01 a 99, com o ponto de instalação (A a J) "
                           "quando houver: 02, 01A.",
                       BoxIcon::Exclamation, BoxButtons::Ok);
        return false;
    }
    TrustStore store;
    std::string error;
    // When the store loads but has no key for `name`, `error` is empty and the box names the
    // missing key instead.
    if (!LoadTrustStore(store, error) || !store.contains(name)) {
        ui.message_box("Erro",
                       "Erro ao revogar a chave: " +
                           (error.empty() ? "não há chave cadastrada para " + name : error) + ".",
                       BoxIcon::Stop, BoxButtons::Ok);
        return false;
    }
    // Nothing is revoked unless the person answers Yes; any other answer returns false without a
    // box.
    if (ui.message_box("Confirme",
                       "Revogar a chave de " + name + " (impressão digital " +
                           KeyFingerprint(store.at(name)) +
                           ")?|O que ela assinar passa a ser recusado e nada mais é selado para ela.",
                       BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes)
        return false;
    // Receives the revoked key; this function uses only the success flag.
    PublicKey key;
    if (!RevokeKey(name, key, error)) {
        ui.message_box("Erro", "Erro ao revogar a chave: " + error + ".", BoxIcon::Stop, BoxButtons::Ok);
        return false;
    }
    ui.message_box("Aviso", "Chave de " + name + " revogada.", BoxIcon::Exclamation, BoxButtons::Ok);
    return true;
}

} // namespace orvan
