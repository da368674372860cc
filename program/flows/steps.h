// The steps the four flows share: showing and logging a step, moving files to and from the server with
// their history lines, log lines and boxes, the boxes of a record that cannot be written, recreating an
// exchange table, opening one that arrived in a package, and the package's name and backup copy.
//
// A step that fails has shown its own box (and logged it where the flows log) and, where the flows treat it
// as a failure of the run, set FALHA; it returns false and the flow decides what follows.
#pragma once

#include "run/run_context.h"
#include "table.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

struct DeliveryLedger;

// Where packages and exchange files live while a run works, and where sent packages are kept.
inline constexpr std::string_view kTmpFolder = "tmp/";
inline constexpr std::string_view kBackupFolder = "bkp/";
std::string TmpPath(std::string_view name);    // "tmp/" + name
std::string BackupPath(std::string_view name); // "bkp/" + name

// Showing and logging.

// Puts the text into the history buffer and shows it.
void Show(RunContext& run, std::string_view text);
// Long work on records: every few hundred records the user interface gets the count (of `total`, 0 when
// unknown) and a chance to redraw. Cheap enough to call for every record.
void ShowRecordProgress(RunContext& run, uint64_t done, uint64_t total = 0);
// Appends the text to orvancom.log.
void Log(RunContext& run, std::string_view text);
// A box with the stop icon and an OK button, "Erro" unless another caption is given.
void ErrorBox(RunContext& run, std::string_view text, std::string_view caption = "Erro");
// "Erro (" code ") " + what, as in "Erro (40) ao gravar produtos.", with its caption (Erro, Erro1, Erro2,
// Erro3, ErroONE).
void RecordErrorBox(RunContext& run, int code, std::string_view what, std::string_view caption = "Erro");

// The box of a server step that failed, and on the line under it the cause in words ("Motivo: usuário ou
// senha recusados pelo servidor (530 Login incorrect.).") from the FTP client's last failure, for the log
// and the terminal.
void FtpErrorBox(RunContext& run, std::string_view text);

// Files on the server.

// The names of the server folder that match the pattern, sorted by name, ascending. A listing that passes
// the session's bounds (a server that sends names without end) is a failure: the box "Erro ao receber a
// lista de arquivos do servidor" with its reason in a second line (ListingTooLongText), logged too, FALHA,
// and no names. Any other failed listing reads as an empty folder.
std::vector<std::string> ListServerFiles(RunContext& run, std::string_view pattern);

// The second line of the box about a listing that passed its bounds.
std::string ListingTooLongText();

// The largest package a run downloads. A package holds one representative's tables, compressed: tens of
// megabytes at the most. The format's 32-bit sizes and offsets end well before 4 GiB, and a larger file
// would only fill tmp/: 2 GiB refuses nothing real and stops a runaway file early.
inline constexpr uint64_t kMaxPackageBytes = uint64_t(2) << 30;

// The second line of a box about a download refused for its size: "O arquivo NAME passa de N MB, o limite
// para este tipo de arquivo; a transferência foi interrompida."
std::string TooLargeText(std::string_view name, uint64_t max_bytes);

// The second line of a box about a download that the session gave up on: the server stopped answering, or
// sent under the session's minimum rate for its stall time (ftp_session.h).
std::string TooSlowText();

// Downloads `name` into tmp/: shows "Recebendo arquivo NAME de SERVER..." and logs it. On failure: the box
// "Erro ao receber arquivo (NAME) do servidor", logged too, FALHA, and the local file deleted. A file of
// more than `max_bytes` is a failure too, stopped as soon as it passes the limit; its box says so in a
// second line (TooLargeText).
bool ReceiveServerFile(RunContext& run, const std::string& name, uint64_t max_bytes = kMaxPackageBytes);

// Deletes `name` on the server: shows "Excluindo arquivo NAME em SERVER..." and logs it. On failure: the
// box "Erro ao excluir o arquivo (NAME) do servidor", logged too, and FALHA.
bool DeleteServerFile(RunContext& run, const std::string& name);

// Uploads go to a temporary name of their own ("<remote>.<8 random hex digits>.tmp", unique to the
// installation and the run, and matched by no listing of the exchange) and are renamed once complete. The
// installation notes each temporary name in tmp/ before its upload begins and forgets it once renamed, so
// a run that was killed or lost the server in an upload leaves a note of the half-written file, and the
// next run deletes it (RemoveUnfinishedUploads): its own, never another installation's upload.

// Uploads the local file under `remote`, replacing a file of that name (the head office's settings file
// for a representative): shows "Transferindo arquivo REMOTE para SERVER..." and logs it. On failure: the
// box "Erro ao transmitir arquivo (REMOTE) para servidor", or with the FTP client's error number in front
// ("Erro (n) ao transmitir arquivo (REMOTE) para servidor") when `with_error_number`, logged too, and
// FALHA.
bool SendServerFile(RunContext& run, const std::string& local, const std::string& remote,
                    bool with_error_number = false);

// Uploads the package tmp/NAME, kept in bkp/NAME, under its name with the installation point `point`
// ("" or one letter) after the two digits, never replacing a file on the server: right before the rename
// the name is looked for, and when it is taken (by another run of the same second) the stamp moves on
// (NewPackageName from the next second), tmp/NAME and bkp/NAME take the new name, and `name` becomes it.
// Shows and logs as SendServerFile, with the same box on failure.
// `prepare`, when given, makes the file that goes up for a remote name (a sealed copy bound to that name)
// and returns its path, or empty after its own box; the copy is deleted once uploaded, and when the name
// moves on the upload under the old name is deleted and a copy for the new name goes up instead.
using PrepareUpload = std::function<std::string(const std::string& remote)>;
bool SendPackage(RunContext& run, std::string& name, std::string_view point = {},
                 const PrepareUpload& prepare = {});

// Deletes on the server the half-written uploads this installation's earlier runs left (see above), each
// shown and logged as "Excluindo arquivo NAME em SERVER..."; one that cannot be deleted now (the
// connection failed) is kept in the note for the next run. Never a failure of the run.
void RemoveUnfinishedUploads(RunContext& run);

// Packages.

// The name of a new package for representative `representative`: its two digits, the installation point
// `point` ("" for none, or one letter: 01A_...), "_", the stamp of the run's clock (yyyymmdd_hhmmss) and
// `extension` (".adm", ".usr"). When the server or bkp/ already holds a package of that representative
// with that stamp (another run in the same second, or an installation point's copy), the stamp moves on by
// a second. Empty, after ListServerFiles' box and FALHA, when the server's listing cannot be read.
std::string NewPackageName(RunContext& run, int representative, std::string_view point,
                           std::string_view extension);

// This installation's name in the exchange: "05", "07B" (a representative's).
std::string OwnInstallation(const RunContext& run);

// Writes the ledger of deliveries (status/delivery_ledger.h). One that cannot be written is logged and the
// run goes on: what it misses is a receipt, and what is sent again for it imports as nothing new.
void WriteDeliveryLedger(RunContext& run, DeliveryLedger& ledger);

// Copies tmp/NAME to bkp/NAME (replacing an older copy). False after the box "Erro ao copiar o arquivo
// (NAME) para bkp/" and FALHA.
bool CopyToBackup(RunContext& run, const std::string& name);

// Local files; a missing file is no failure.
void DeleteLocalFile(const std::string& path);
bool LocalFileExists(const std::string& path);

// Tables.

// Deletes the table's file and opens it with OpenChecked, which creates it empty. False when the program
// ends (OpenChecked's message).
bool RecreateTable(RunContext& run, store::Table& table);

// Opens an exchange table that arrived in a package, as data from outside: read only, in SQLite's
// defensive mode with an untrusted schema, holding exactly the layout's table and its indexes (nothing is
// converted), sound, and every value within its field (Table::verify). It never ends the program: a file
// that fails is reported with the box "Erro (code) ao abrir o arquivo: PATH" and false comes back; the
// caller keeps the package aside.
bool OpenReceivedTable(RunContext& run, store::Table& table);

// Copies the record (and memos) of `received` over the buffer of `local` after getting the local record by
// the key's values in `received`, then adds it when the get found nothing, otherwise updates it. The
// store's error code of the add or update (0 on success).
int Upsert(store::Table& local, const store::Table& received, int key);

} // namespace orvan
