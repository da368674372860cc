// The steps of a secure network around the file transfers: sealing what goes to the server and opening
// what came from it. Outside secure mode they leave every file as it is.
#pragma once

#include "run/run_context.h"
#include "security/sealed_file.h"
#include "security/sequences.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// Uploads the local file under `remote` as SendServerFile does; in secure mode sealed for `recipients`
// and signed by this installation first (the sealed copy goes once uploaded). False after the boxes.
bool SendSealedFile(RunContext& run, const std::string& local, const std::string& remote,
                    const std::vector<SealRecipient>& recipients, bool with_error_number = false);

// Uploads the package tmp/NAME as SendPackage does (under its name with the installation point `point`,
// never replacing a file on the server, `name` following a move to a later name); in secure mode sealed for
// `recipients` and signed by this installation, a fresh copy for each name it goes up under.
bool SendSealedPackage(RunContext& run, std::string& name, std::string_view point,
                       const std::vector<SealRecipient>& recipients);

// The kinds of file that keep separate sequence tracks (security/sequences.h).
inline constexpr std::string_view kPackageTrack = "pacote";
inline constexpr std::string_view kSettingsTrack = "config";

// What became of opening a received file.
struct ReceivedSeal {
    // Why it must not be loaded, for the box (the file in tmp/ is then as it came); nothing when it may be.
    std::optional<std::string> refused;
    // Refused because no trusted sender sealed it for this installation as it stands (not sealed, not for
    // us, signed by another key, renamed, damaged): nobody's file, not kept. A genuine file sent again, a
    // payload signed again by another trusted installation, or a file this installation could not read or
    // write is kept aside instead.
    bool untrusted = false;
    // The sequence store could not be read: the box, FALHA; the file stays on the server for a later run.
    bool failed = false;
    // Where its sequence is recorded once it is loaded, and what; no track when there is nothing to record
    // (outside secure mode, a file of the previous version).
    std::string track;
    AcceptedSeal seal;
};

// Opens the file NAME downloaded into tmp/ (under LocalPackageName) as a file of `kind` from `sender`, in
// its place; outside secure mode there is nothing to open. A file that opens but is not newer than the
// last one accepted from its sender on that track is refused too (a copy sent again), but for the settings
// file, whose last one accepted is taken again at every run while it stays on the server.
ReceivedSeal OpenReceivedFile(RunContext& run, const std::string& name, const std::string& sender,
                              std::string_view kind);

// Records the sequence of a received file once it is loaded or kept aside, before its server copy goes:
// from then on a copy of it, or of anything older from its sender, is refused. Until then the server copy
// is the file's pending state: a run killed before this finds it again and loads it again, which the loads
// take as they take any interrupted load, and a run killed after it finds a copy already received and
// keeps it aside. False after the box "Erro ao gravar a sequência dos arquivos selados" and FALHA.
bool RecordReceivedSeal(RunContext& run, const ReceivedSeal& opened);

// The sender a representative's package name claims: its two digits and the installation point letter
// that may follow them ("01A_20261213_104951.usr" is from "01A", "02_20261213_104951.usr" from "02");
// empty for a name of another shape.
std::string PackageSender(std::string_view name);

// At a head office that became secure (keys init wrote its mark): every NN_config.adm on the server goes,
// since those it published before held passwords in clear; the mark goes once they are gone. False after
// the box and FALHA.
bool RemovePlainSettingsFiles(RunContext& run);

// At a head office that rotated its key: the chain of its rotations goes to the server as "matriz.chave"
// (key_rotation.h), replacing the one there. False after the box and FALHA.
bool PublishKeyRotation(RunContext& run);

// At an installation: a "matriz.chave" on the server that leads from the head office key it trusts to a
// newer one moves it to the newer key, in chaves/confianca and for this run. One that does not is refused
// (logged, and named in the run's last box) and changes nothing. False after the box and FALHA when the
// file cannot be downloaded or the new key not stored.
bool FollowHeadOfficeKeyRotation(RunContext& run);

// The recipient of everything an installation sends: the head office, with the key it trusts.
std::vector<SealRecipient> HeadOfficeRecipient(const RunContext& run);

} // namespace orvan
