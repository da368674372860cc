// The steps the four flows share.
#include "steps.h"

#include "common/file_errors.h"
#include "common/log.h"
#include "common/text.h"
#include "run/run_status.h"
#include "schema.h"
#include "services/ftp_session.h"

#include <sqlite3.h>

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

namespace {

// A failure of a server step: its box, the same text in the log, and FALHA.
void FailStep(RunContext& run, const std::string& text) {
    ErrorBox(run, text);
    Log(run, text);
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

bool KeepRejectedPackage(RunContext& run, const std::string& name) {
    if (!CopyToBackup(run, name)) return false;
    ShowNotice(run.ui, "O arquivo " + name + " não foi importado; uma cópia foi guardada em " +
                           BackupPath(name) + ".");
    return true;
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
    int code = LocalFileExists(table.name()) ? table.open(store::AccessMode::ReadWriteShared)
                                             : int(store::kFileNotFound);
    // A table of an older structure is converted, as OpenChecked would.
    if (code == store::kLayoutMismatch || code == store::kInvalidDataFile || code == store::kDriverError) {
        code = table.upgrade();
        if (code == store::kOk) code = table.open(store::AccessMode::ReadWriteShared);
    }
    if (code == store::kOk) return true;
    if (table.is_open()) table.close();
    ErrorBox(run, "Erro (" + std::to_string(code) + ") ao abrir o arquivo: " + table.name());
    run.FALHA = 1;
    return false;
}

namespace {

// The condition that a column of a BYTE, LONG or DATE field holds something its field cannot: no integer,
// or an integer beyond the field's range. Empty for the other columns.
std::string OutOfRange(const store::Layout& layout, const store::schema::Column& column) {
    if (column.field < 0) return {};
    store::FieldKind kind = layout.fields[static_cast<std::size_t>(column.field)].kind;
    if (kind != store::FieldKind::Byte && kind != store::FieldKind::Long && kind != store::FieldKind::Date)
        return {};
    std::string name = store::schema::quote(column.name);
    std::string range = kind == store::FieldKind::Byte ? "0 AND 255" : "-2147483648 AND 2147483647";
    return "typeof(" + name + ") <> 'integer' OR " + name + " NOT BETWEEN " + range;
}

// The first row of a query on its own as text ("" when there is none); false when the query fails.
bool QueryText(sqlite3* db, const std::string& sql, std::string& text) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return false;
    int rc = sqlite3_step(stmt);
    const unsigned char* value = rc == SQLITE_ROW ? sqlite3_column_text(stmt, 0) : nullptr;
    text = value ? reinterpret_cast<const char*>(value) : "";
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

} // namespace

bool CheckReceivedTable(RunContext& run, const store::Table& table) {
    std::string condition;
    for (const store::schema::Column& column : store::schema::columns(table.layout())) {
        std::string out = OutOfRange(table.layout(), column);
        if (!out.empty()) condition += (condition.empty() ? "" : " OR ") + out;
    }
    int code = store::kOk;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(table.name().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        code = store::kDriverError;
    } else {
        std::string integrity, misfit;
        if (!QueryText(db, "PRAGMA quick_check", integrity) ||
            (!condition.empty() && !QueryText(db,
                                              "SELECT 1 FROM " + store::schema::quote(table.prefix()) +
                                                  " WHERE " + condition + " LIMIT 1",
                                              misfit)))
            code = store::kDriverError;
        else if (integrity != "ok" || !misfit.empty()) code = store::kInvalidDataFile;
    }
    sqlite3_close(db);
    if (code == store::kOk) return true;
    ErrorBox(run, "Erro (" + std::to_string(code) + ") ao abrir o arquivo: " + table.name());
    run.FALHA = 1;
    return false;
}

int Upsert(store::Table& local, const store::Table& received, int key) {
    local.copy_record_from(received);
    bool found = local.get(key) == store::kOk;
    local.copy_record_from(received);
    return found ? local.update() : local.add();
}

} // namespace orvan
