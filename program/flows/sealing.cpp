// Sealing uploads and opening downloads in a secure network.
#include "sealing.h"
#include "received_packages.h"
#include "steps.h"

#include "security/key_rotation.h"
#include "security/owner_file.h"
#include "settings/secure_setup.h"

#include <cctype>
#include <filesystem>

namespace orvan {

namespace {

// The name of the sealed copy that goes up, and of the opened copy of a download, beside the file.
std::string SealedPath(const std::string& local) { return local + ".selado"; }
std::string OpenedPath(const std::string& local) { return local + ".aberto"; }

std::string OwnName(const RunContext& run) {
    if (run.settings.ADMINISTRADOR == 1) return std::string(kHeadOfficeName);
    return InstallationName(run.settings.ID_REPRESENTANTE, run.settings.PONTO_INSTALACAO.view());
}

} // namespace

namespace {

// Seals the local file for `recipients`, signed by this installation, to go up as `remote`: the path of
// the sealed copy beside it, or empty after the box "Erro ao selar o arquivo (REMOTE): reason" and FALHA.
std::string SealForUpload(RunContext& run, const std::string& local, const std::string& remote,
                          const std::vector<SealRecipient>& recipients) {
    const std::string sealed = SealedPath(local);
    std::string error;
    // The sequence is stored before the file is sealed: a sequence is never used twice.
    std::optional<uint64_t> sequence = TakeSealSequence(SealClockNow(), error);
    if (sequence &&
        SealFile(local, sealed, *run.secure.own, OwnName(run), recipients, remote, *sequence, error))
        return sealed;
    DeleteLocalFile(sealed);
    const std::string text = "Erro ao selar o arquivo (" + remote + "): " + error;
    ErrorBox(run, text);
    Log(run, text);
    run.FALHA = 1;
    return {};
}

} // namespace

bool SendSealedFile(RunContext& run, const std::string& local, const std::string& remote,
                    const std::vector<SealRecipient>& recipients, bool with_error_number) {
    if (!run.secure.active) return SendServerFile(run, local, remote, with_error_number);
    const std::string sealed = SealForUpload(run, local, remote, recipients);
    if (sealed.empty()) return false;
    bool sent = SendServerFile(run, sealed, remote, with_error_number);
    DeleteLocalFile(sealed);
    return sent;
}

bool SendSealedPackage(RunContext& run, std::string& name, std::string_view point,
                       const std::vector<SealRecipient>& recipients) {
    if (!run.secure.active) return SendPackage(run, name, point);
    // A name that moves on gets a copy sealed for it: the seal binds the name on the server.
    return SendPackage(run, name, point, [&](const std::string& remote) {
        return SealForUpload(run, TmpPath(name), remote, recipients);
    });
}

ReceivedSeal OpenReceivedFile(RunContext& run, const std::string& name, const std::string& sender,
                              std::string_view kind) {
    ReceivedSeal result;
    if (!run.secure.active) return result;
    // A revoked installation's file is kept aside with the reason, as evidence of what its key signed.
    if (run.secure.revoked_name(sender)) {
        result.refused = "a chave de " + sender + " foi revogada";
        return result;
    }
    const std::string received = TmpPath(LocalPackageName(name));
    const std::string opened = OpenedPath(received);
    const std::string own = OwnName(run);
    SealExpectation expected{name, sender, run.secure.key_of(sender), own};
    SealedInfo info;
    SealCheck check = OpenSealedFile(received, opened, *run.secure.own, expected, &info);
    // Sealed before the sender moved to this head office's new key: the pair before it opens it.
    if (check == SealCheck::NotForUs && run.secure.previous)
        check = OpenSealedFile(received, opened, *run.secure.previous, expected, &info);
    if (check != SealCheck::Opened) {
        result.refused = SealCheckText(check, expected);
        // A payload lifted from another installation's file and signed again is kept as evidence against
        // the installation whose trusted key signed it.
        result.untrusted = check != SealCheck::CannotRead && check != SealCheck::CannotWrite &&
                           check != SealCheck::ForeignPayload;
        return result;
    }
    Sequences sequences;
    std::string error;
    const std::string track = SequenceTrack(sender, kind);
    if (!LoadSequences(sequences, error)) {
        DeleteLocalFile(opened);
        const std::string text = "Erro ao ler a sequência dos arquivos selados: " + error;
        ErrorBox(run, text);
        Log(run, text);
        run.FALHA = 1;
        result.failed = true;
        return result;
    }
    // The settings file stays on the server until the next one replaces it: the same file again is taken.
    result.refused = StaleSealReason(sequences, track, sender, info, kind == kSettingsTrack);
    if (result.refused) {
        DeleteLocalFile(opened);
        return result;
    }
    std::error_code ec;
    std::filesystem::rename(opened, received, ec);
    if (ec) {
        DeleteLocalFile(opened);
        result.refused = SealCheckText(SealCheck::CannotWrite, expected);
        return result;
    }
    if (info.version == kSealedVersion) {
        result.track = track;
        result.seal = {info.sequence, info.fingerprint};
    }
    return result;
}

bool RecordReceivedSeal(RunContext& run, const ReceivedSeal& opened) {
    if (opened.track.empty()) return true;
    std::string error;
    if (RecordAcceptedSeal(opened.track, opened.seal, error)) return true;
    const std::string text = "Erro ao gravar a sequência dos arquivos selados: " + error;
    ErrorBox(run, text);
    Log(run, text);
    run.FALHA = 1;
    return false;
}

std::string PackageSender(std::string_view name) {
    auto digit = [&](std::size_t i) {
        return i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]));
    };
    if (!digit(0) || !digit(1) || name.size() < 3) return {};
    if (name[2] == '_') return std::string(name.substr(0, 2));
    if (name[2] >= 'A' && name[2] <= 'J' && name.size() > 3 && name[3] == '_')
        return std::string(name.substr(0, 3));
    return {};
}

bool RemovePlainSettingsFiles(RunContext& run) {
    std::error_code ec;
    if (!std::filesystem::exists(std::string(kPlainSettingsMarker), ec)) return true;
    for (const std::string& name : ListServerFiles(run, "*_config.adm")) {
        const bool settings_file = name.size() == 13 && std::isdigit(static_cast<unsigned char>(name[0])) &&
                                   std::isdigit(static_cast<unsigned char>(name[1])) &&
                                   name.substr(2) == "_config.adm";
        if (settings_file && !DeleteServerFile(run, name)) return false;
    }
    if (run.FALHA) return false; // a listing that passed its bounds
    std::filesystem::remove(std::string(kPlainSettingsMarker), ec);
    Log(run, "Os arquivos NN_config.adm publicados sem selo foram apagados do servidor.");
    return true;
}

bool PublishKeyRotation(RunContext& run) {
    std::error_code ec;
    if (!std::filesystem::exists(std::string(kRotationFile), ec)) return true;
    return SendServerFile(run, std::string(kRotationFile), kRotationServerName);
}

bool FollowHeadOfficeKeyRotation(RunContext& run) {
    const std::string name = kRotationServerName;
    if (ListServerFiles(run, name).empty()) return run.FALHA == 0;
    if (!ReceiveServerFile(run, name, kMaxRotationBytes)) return false;
    std::string text, error;
    const bool read = ReadSmallFile(TmpPath(name), text, error);
    DeleteLocalFile(TmpPath(name));
    PublicKey newest;
    const RotationCheck check =
        read ? FollowKeyRotation(text, *run.secure.key_of(std::string(kHeadOfficeName)), newest)
             : RotationCheck::Damaged;
    if (check == RotationCheck::Current) return true;
    if (check != RotationCheck::Moved) {
        // Nothing changes: the key trusted stays, and the settings file is checked against it.
        const std::string why = RotationCheckText(check);
        Log(run, "O arquivo " + name + " foi recusado: " + why + ".");
        run.set_aside.push_back(name + ": recusado, " + why);
        return true;
    }
    if (!TrustKey(kHeadOfficeName, newest, error)) {
        const std::string box = "Erro ao cadastrar a chave nova da matriz: " + error + ".";
        ErrorBox(run, box);
        Log(run, box);
        run.FALHA = 1;
        return false;
    }
    run.secure.trusted[std::string(kHeadOfficeName)] = newest;
    Show(run, "Nova chave da matriz: " + KeyFingerprint(newest) + "."); // within the history's width
    Log(run, "A chave da matriz foi trocada; a nova tem a impressão digital " + KeyFingerprint(newest) + ".");
    return true;
}

std::vector<SealRecipient> HeadOfficeRecipient(const RunContext& run) {
    const PublicKey* key = run.secure.key_of(std::string(kHeadOfficeName));
    if (!key) return {};
    return {{std::string(kHeadOfficeName), *key}};
}

} // namespace orvan
