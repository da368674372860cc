// The steps of a secure network around the file transfers: sealing what goes to the server and opening
// what came from it. Outside secure mode they leave every file as it is.
#pragma once

#include "run/run_context.h"
#include "security/sealed_file.h"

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

// Opens the file NAME downloaded into tmp/ (under LocalPackageName) as a file from `sender`, in its place;
// outside secure mode there is nothing to open. Nothing when it may be used; otherwise the reason it is
// refused, for the box (the file in tmp/ is then as it came).
std::optional<std::string> OpenReceivedFile(RunContext& run, const std::string& name,
                                            const std::string& sender);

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
