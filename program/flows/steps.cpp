// The steps the four flows share.
#include "steps.h"

#include "common/file_errors.h"
#include "common/log.h"
#include "common/text.h"
#include "run/run_status.h"
#include "services/ftp_session.h"

#include <algorithm>
#include <filesystem>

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

std::vector<std::string> ListServerFiles(RunContext& run, std::string_view pattern) {
    std::vector<std::string> names;
    for (const std::string& name : FtpListFiles(run.connection, pattern)) names.emplace_back(TrimRight(name));
    std::sort(names.begin(), names.end());
    return names;
}

std::string TooLargeText(std::string_view name, uint64_t max_bytes) {
    return "O arquivo " + std::string(name) + " passa de " + std::to_string(max_bytes >> 20) +
           " MB, o limite para este tipo de arquivo; a transferência foi interrompida.";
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

bool SendServerFile(RunContext& run, const std::string& local, const std::string& remote,
                    bool with_error_number) {
    run.local_file = local;
    run.remote_file = remote;
    Show(run, "Transferindo arquivo " + remote + " para " + run.server + "...");
    Log(run, "Transferindo arquivo " + remote + " para " + run.server);
    if (FtpPutFile(run.connection, local, remote)) return true;
    run.last_error = FtpLastError(run.connection);
    std::string text = "Erro ao transmitir arquivo (" + remote + ") para servidor";
    if (with_error_number)
        text = "Erro (" + std::to_string(run.last_error) + ") ao transmitir arquivo (" + remote +
               ") para servidor";
    FailStep(run, text);
    return false;
}

std::string NewPackageName(RunContext& run, int representative, std::string_view extension) {
    const std::string number = TwoDigits(representative);
    LocalTime moment = run.clock();
    for (;;) {
        std::string stamp = PackageStamp(moment);
        std::string name = number + "_" + stamp + std::string(extension);
        // The installation points' copies carry a letter after the number: "05*_stamp.adm" finds them all.
        bool taken = LocalFileExists(BackupPath(name)) ||
                     !FtpListFiles(run.connection, number + "*_" + stamp + std::string(extension)).empty();
        if (!taken) return name;
        moment = NextSecond(moment);
    }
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
