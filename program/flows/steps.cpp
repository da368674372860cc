// The steps the four flows share.
#include "steps.h"

#include "common/file_errors.h"
#include "common/log.h"
#include "common/text.h"
#include "run/run_status.h"
#include "security/secure_network.h"
#include "services/ftp_session.h"
#include "status/delivery_ledger.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

namespace orvan {

std::string TmpPath(std::string_view name) { return std::string(kTmpFolder) + std::string(name); }
std::string BackupPath(std::string_view name) { return std::string(kBackupFolder) + std::string(name); }

void Show(RunContext& run, std::string_view text) { AddHistory(run, text); }

void ShowRecordProgress(RunContext& run, uint64_t done, uint64_t total) {
    if (done % 256 != 0 && done != total) return;
    run.ui.show_progress(done, total, ProgressUnit::Records);
    run.ui.process_events();
}

void Log(RunContext& run, std::string_view text) { WriteLog(run.ui, text); }

void ErrorBox(RunContext& run, std::string_view text, std::string_view caption) {
    run.ui.message_box(caption, text, BoxIcon::Stop, BoxButtons::Ok);
}

void RecordErrorBox(RunContext& run, int code, std::string_view what, std::string_view caption) {
    ErrorBox(run, "Erro (" + std::to_string(code) + ") " + std::string(what), caption);
}

void FtpErrorBox(RunContext& run, std::string_view text) {
    ErrorBox(run, text);
    FtpFailure failure = run.connection ? FtpLastFailure(run.connection) : FtpLastFailure(run.session);
    std::string reason = FtpFailureReason(failure);
    if (!reason.empty()) run.ui.box_detail("Motivo: " + reason + ".");
}

namespace {

// A failure of a server step: its box (which the run's log takes in), the cause under it, and FALHA.
void FailStep(RunContext& run, const std::string& text) {
    FtpErrorBox(run, text);
    run.FALHA = 1;
}

} // namespace

std::string ListingTooLongText() {
    return "O servidor enviou uma lista de mais de " + std::to_string(kFtpMaxListingNames) + " nomes ou " +
           std::to_string(kFtpMaxListingBytes >> 20) + " MB; a transferência foi interrompida.";
}

namespace {

// ListServerFiles, false after the box of a listing that passed its bounds.
bool ListServer(RunContext& run, std::string_view pattern, std::vector<std::string>& names) {
    std::vector<std::string> listed;
    names.clear();
    if (!FtpListFiles(run.connection, pattern, listed) &&
        FtpLastError(run.connection) == kFtpListingTooLong) {
        // The box says all there is: the listing itself was fine until it passed its bounds.
        ErrorBox(run, "Erro ao receber a lista de arquivos do servidor|" + ListingTooLongText());
        run.FALHA = 1;
        return false;
    }
    for (const std::string& name : listed) names.emplace_back(TrimRight(name));
    std::sort(names.begin(), names.end());
    return true;
}

} // namespace

std::vector<std::string> ListServerFiles(RunContext& run, std::string_view pattern) {
    std::vector<std::string> names;
    ListServer(run, pattern, names);
    return names;
}

std::string TooLargeText(std::string_view name, uint64_t max_bytes) {
    return "O arquivo " + std::string(name) + " passa de " + std::to_string(max_bytes >> 20) +
           " MB, o limite para este tipo de arquivo; a transferência foi interrompida.";
}

std::string TooSlowText() {
    return "O servidor parou de responder ou enviou os dados devagar demais; a transferência foi "
           "interrompida.";
}

bool ReceiveServerFile(RunContext& run, const std::string& name, uint64_t max_bytes) {
    run.remote_file = name;
    run.local_file = TmpPath(name);
    Show(run, "Recebendo arquivo " + name + " de " + run.server + "...");
    Log(run, "Recebendo arquivo " + name + " de " + run.server);
    if (FtpGetFile(run.connection, run.remote_file, run.local_file, max_bytes)) return true;
    std::string text = "Erro ao receber arquivo (" + name + ") do servidor";
    if (FtpLastError(run.connection) == kFtpFileTooLarge) text += "|" + TooLargeText(name, max_bytes);
    FailStep(run, text);
    DeleteLocalFile(run.local_file);
    return false;
}

bool DeleteServerFile(RunContext& run, const std::string& name) {
    run.remote_file = name;
    Show(run, "Excluindo arquivo " + name + " em " + run.server + "...");
    Log(run, "Excluindo arquivo " + name + " em " + run.server);
    if (FtpDeleteFile(run.connection, name)) return true;
    FailStep(run, "Erro ao excluir o arquivo (" + name + ") do servidor");
    return false;
}

namespace {

// The note of the temporary names of uploads begun and not yet renamed, one a line.
constexpr const char* kUnfinishedUploads = "tmp/envios.pendentes";

std::vector<std::string> ReadUnfinishedUploads() {
    std::vector<std::string> names;
    std::ifstream in(kUnfinishedUploads, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

// Writes the note anew (beside it, then renamed into place, so a run killed meanwhile leaves the old note
// or the new one whole); no note when no name is left.
void WriteUnfinishedUploads(const std::vector<std::string>& names) {
    const std::string next = std::string(kUnfinishedUploads) + ".novo";
    if (names.empty()) {
        DeleteLocalFile(kUnfinishedUploads);
        return;
    }
    {
        std::ofstream out(next, std::ios::binary | std::ios::trunc);
        for (const std::string& name : names) out << name << '\n';
        if (!out.flush()) return;
    }
    std::error_code ec;
    std::filesystem::rename(next, kUnfinishedUploads, ec);
}

void NoteUnfinishedUpload(const std::string& temporary) {
    std::vector<std::string> names = ReadUnfinishedUploads();
    names.push_back(temporary);
    WriteUnfinishedUploads(names);
}

void ForgetUnfinishedUpload(const std::string& temporary) {
    std::vector<std::string> names = ReadUnfinishedUploads();
    std::erase(names, temporary);
    WriteUnfinishedUploads(names);
}

// "<remote>.<8 random hex digits>.tmp": no other installation, nor another run of this one, uploads under
// the same name, and the ".tmp" keeps it out of every listing of the exchange ("*.usr", "NN*.adm").
std::string TemporaryName(const std::string& remote) {
    std::random_device random;
    char token[16];
    std::snprintf(token, sizeof token, "%08x", static_cast<unsigned>(random()));
    return remote + "." + token + ".tmp";
}

// The remote name of the package NAME at an installation point: its letter after the two digits.
std::string PointName(const std::string& name, std::string_view point) {
    return point.empty() ? name : name.substr(0, 2) + std::string(point) + name.substr(2);
}

// The upload's failure: its box (with the error number in front when asked), the log, FALHA.
void FailUpload(RunContext& run, const std::string& remote, bool with_error_number) {
    run.last_error = FtpLastError(run.connection);
    std::string text = "Erro ao transmitir arquivo (" + remote + ") para servidor";
    if (with_error_number)
        text = "Erro (" + std::to_string(run.last_error) + ") ao transmitir arquivo (" + remote +
               ") para servidor";
    if (run.last_error == kFtpTimedOut)
        text += "|O servidor parou de responder ou recebeu os dados devagar demais; a transferência foi "
                "interrompida.";
    FailStep(run, text);
}

// Shows and logs the upload of `remote` and puts the local file on the server under a temporary name of its
// own, noted until it is renamed. False when the upload failed (nothing shown yet).
bool UploadUnderTemporaryName(RunContext& run, const std::string& local, const std::string& remote,
                              std::string& temporary) {
    run.local_file = local;
    run.remote_file = remote;
    Show(run, "Transferindo arquivo " + remote + " para " + run.server + "...");
    Log(run, "Transferindo arquivo " + remote + " para " + run.server);
    temporary = TemporaryName(remote);
    NoteUnfinishedUpload(temporary);
    return FtpUploadFile(run.connection, local, temporary);
}

// Whether the server holds a file named `name`. Empty when the listing failed (its box shown, FALHA).
std::optional<bool> ServerHolds(RunContext& run, const std::string& name) {
    std::vector<std::string> names;
    if (!ListServer(run, name, names)) return std::nullopt;
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A free package name of `prefix` ("05", "01A") and `extension` with the stamp of `moment` or the first
// free second after it: free when neither bkp/ nor the server holds a package of the representative (any
// installation point) with that stamp. Empty when the server's listing failed (box, FALHA).
std::string FreePackageName(RunContext& run, const std::string& prefix, LocalTime moment,
                            std::string_view extension) {
    const std::string number = prefix.substr(0, 2);
    for (;;) {
        std::string stamp = PackageStamp(moment);
        std::string name = prefix + "_" + stamp + std::string(extension);
        if (!LocalFileExists(BackupPath(name))) {
            // The installation points' packages carry a letter after the number: "05*_stamp.adm" finds
            // them all.
            std::vector<std::string> taken;
            if (!ListServer(run, number + "*_" + stamp + std::string(extension), taken)) return {};
            if (taken.empty()) return name;
        }
        moment = NextSecond(moment);
    }
}

// The moment of a package name's stamp ("05A_20261213_104951.usr"), and its prefix and extension.
bool SplitPackageName(const std::string& name, std::string& prefix, LocalTime& moment,
                      std::string& extension) {
    size_t underscore = name.find('_');
    if (underscore == std::string::npos || name.size() < underscore + 16) return false;
    const char* stamp = name.c_str() + underscore + 1;
    if (std::sscanf(stamp, "%4d%2d%2d_%2d%2d%2d", &moment.year, &moment.month, &moment.day, &moment.hour,
                    &moment.minute, &moment.second) != 6)
        return false;
    prefix = name.substr(0, underscore);
    extension = name.substr(underscore + 16);
    return true;
}

// Renames tmp/FROM and bkp/FROM to TO. False when either cannot be renamed.
bool RenameLocalPackage(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::rename(TmpPath(from), TmpPath(to), ec);
    if (ec) return false;
    if (LocalFileExists(BackupPath(from))) std::filesystem::rename(BackupPath(from), BackupPath(to), ec);
    return !ec;
}

} // namespace

bool SendServerFile(RunContext& run, const std::string& local, const std::string& remote,
                    bool with_error_number) {
    std::string temporary;
    if (!UploadUnderTemporaryName(run, local, remote, temporary) ||
        !FtpRenameFile(run.connection, temporary, remote, true)) {
        FailUpload(run, remote, with_error_number);
        return false;
    }
    ForgetUnfinishedUpload(temporary);
    return true;
}

bool SendPackage(RunContext& run, std::string& name, std::string_view point, const PrepareUpload& prepare) {
    std::string remote = PointName(name, point);
    std::string temporary;
    auto upload = [&] {
        std::string local = TmpPath(name);
        if (prepare) {
            local = prepare(remote);
            if (local.empty()) return false;
        }
        const bool sent = UploadUnderTemporaryName(run, local, remote, temporary);
        if (prepare) DeleteLocalFile(local);
        if (!sent) FailUpload(run, remote, false);
        return sent;
    };
    if (!upload()) return false;
    for (;;) {
        std::optional<bool> taken = ServerHolds(run, remote);
        if (!taken) return false;
        if (!*taken) {
            if (FtpRenameFile(run.connection, temporary, remote, false)) break;
            // The server may refuse because the name was taken right now: look again.
            taken = ServerHolds(run, remote);
            if (!taken) return false;
            if (!*taken) {
                FailUpload(run, remote, false);
                return false;
            }
        }
        // Another run took the name in the same second: the package moves on to the next free one.
        std::string prefix, extension;
        LocalTime moment;
        if (!SplitPackageName(name, prefix, moment, extension)) {
            FailUpload(run, remote, false);
            return false;
        }
        std::string next = FreePackageName(run, prefix, NextSecond(moment), extension);
        if (next.empty()) return false; // the listing's box is shown
        if (!RenameLocalPackage(name, next)) {
            FailUpload(run, remote, false);
            return false;
        }
        Show(run, "O arquivo " + remote + " já existe em " + run.server + "; o pacote passa a se chamar " +
                      PointName(next, point) + ".");
        Log(run, "Arquivo " + remote + " já existe em " + run.server + "; pacote renomeado para " +
                     PointName(next, point));
        name = next;
        remote = PointName(name, point);
        run.remote_file = remote;
        if (prepare) {
            // What went up is bound to the old name: it goes, and a copy made for the new name goes up. An
            // upload that cannot be deleted now stays noted for the next run.
            if (FtpDeleteFile(run.connection, temporary)) ForgetUnfinishedUpload(temporary);
            if (!upload()) return false;
        }
    }
    ForgetUnfinishedUpload(temporary);
    return true;
}

void RemoveUnfinishedUploads(RunContext& run) {
    std::vector<std::string> left;
    for (const std::string& name : ReadUnfinishedUploads()) {
        Show(run, "Excluindo arquivo " + name + " em " + run.server + "...");
        Log(run, "Excluindo arquivo " + name + " em " + run.server);
        // Gone already (the failed upload deleted it) or deleted now; only a lost connection keeps it.
        if (!FtpDeleteFile(run.connection, name) && FtpLastError(run.connection) != kFtpCommandRefused)
            left.push_back(name);
    }
    WriteUnfinishedUploads(left);
}

std::string NewPackageName(RunContext& run, int representative, std::string_view point,
                           std::string_view extension) {
    return FreePackageName(run, TwoDigits(representative) + std::string(point), run.clock(), extension);
}

std::string OwnInstallation(const RunContext& run) {
    return InstallationName(run.settings.ID_REPRESENTANTE, run.settings.PONTO_INSTALACAO.view());
}

void WriteDeliveryLedger(RunContext& run, DeliveryLedger& ledger) {
    if (!ledger.write()) Log(run, std::string("Erro ao gravar o registro de entregas ") + kLedgerFile);
}

bool CopyToBackup(RunContext& run, const std::string& name) {
    std::error_code ec;
    std::filesystem::copy_file(TmpPath(name), BackupPath(name),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) return true;
    ErrorBox(run, "Erro ao copiar o arquivo (" + name + ") para " + std::string(kBackupFolder));
    run.FALHA = 1;
    return false;
}

void DeleteLocalFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

bool LocalFileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool RecreateTable(RunContext& run, store::Table& table) {
    if (table.is_open()) table.close();
    store::Table::remove_file(table.name());
    return OpenChecked(run.ui, table);
}

bool OpenReceivedTable(RunContext& run, store::Table& table) {
    int code = LocalFileExists(table.name()) ? table.open(store::AccessMode::ReadOnlyUntrusted)
                                             : int(store::kFileNotFound);
    if (code == store::kOk) code = table.verify();
    if (code == store::kOk) return true;
    if (table.is_open()) table.close();
    ErrorBox(run, "Erro (" + std::to_string(code) + ") ao abrir o arquivo: " + table.name());
    return false;
}

int Upsert(store::Table& local, const store::Table& received, int key) {
    local.copy_record_from(received);
    bool found = local.get(key) == store::kOk;
    local.copy_record_from(received);
    return found ? local.update() : local.add();
}

} // namespace orvan
