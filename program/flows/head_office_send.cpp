// Head-office send (SendAdminPackages): the shared tables are written into tmp/ once, then each
// representative that takes part gets its own tables, one ".adm" package with all of them, its
// configuration file and the package on the server, a copy in bkp/, and its records confirmed; the shared
// records are confirmed after the last representative.
#include "flows.h"

#include "common/text.h"
#include "head_office_send.h"
#include "run/run_status.h"
#include "run/run_worker.h"
#include "sealing.h"
#include "services/archive_calls.h"
#include "services/database.h"
#include "settings/representatives.h"
#include "status/delivery_ledger.h"
#include "status/exchange_record.h"
#include "status/receipts.h"
#include "steps.h"
#include "tables.h"
#include "text_lines.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

namespace {

using namespace tables;

// Status of a record that went into the current send (SIT_ATUAL); 0 is "nothing to send".
constexpr Byte kSent = 2;

// The logo every package carries, and the one the head office keeps in its start folder.
const std::string kLogoFile = "logo2.wmf";

// What goes into a package, in this order.
const std::string_view kPackageFiles[] = {
    kProcom.path, kAcessoriText,   kFpcom.path,      kRexcom.path, kVencom.path, kClicom.path,   kSoccom.path,
    kCtrText,     kPedconCom.path, kPediconCom.path, kMuncom.path, kEmpcom.path, "tmp/logo2.wmf"};

void Fail(RunContext& run, int code, std::string_view what, std::string_view caption = "Erro") {
    RecordErrorBox(run, code, what, caption);
    run.FALHA = 1;
}

// The messages of one table whose changed records are sent.
struct MarkedTable {
    std::string_view history;      // the step's history line
    const TableDef& exchange;      // where the copies go
    std::string_view update_error; // the local record could not be marked
    std::string_view update_caption;
    std::string_view add_error; // the copy could not be added
    bool buffered;              // both tables written in one stretch
};

// Copies the records of `local` that carry a change (every record when `all`) into a new exchange table,
// marking each as sent in both. A failed write shows its box, sets FALHA and ends the table. False when
// FALHA is set.
template <typename R>
bool SendMarkedRecords(RunContext& run, store::Table& local, const MarkedTable& step, bool all) {
    Show(run, step.history);
    run.FALHA = 0;
    store::Table exchange(step.exchange);
    if (!RecreateTable(run, exchange)) {
        run.FALHA = 1;
        return false;
    }
    if (step.buffered) {
        exchange.begin_buffered();
        local.begin_buffered();
    }
    local.set_physical();
    uint64_t done = 0;
    while (local.next() == store::kOk) {
        ShowRecordProgress(run, ++done);
        R& record = local.rec<R>();
        if (record.SIT_ATUAL == 0 && !all) continue;
        record.SIT_ATUAL = kSent;
        exchange.copy_record_from(local);
        if (local.update() != store::kOk) {
            Fail(run, local.error_code(), step.update_error, step.update_caption);
            break;
        }
        if (exchange.add() != store::kOk) {
            Fail(run, exchange.error_code(), step.add_error);
            break;
        }
    }
    if (step.buffered) {
        // A stretch that cannot be written leaves the records unmarked or the copies missing: a failure too.
        if (local.flush() != store::kOk && !run.FALHA)
            Fail(run, local.error_code(), step.update_error, step.update_caption);
        if (exchange.flush() != store::kOk && !run.FALHA) Fail(run, exchange.error_code(), step.add_error);
    }
    exchange.close();
    return run.FALHA == 0;
}

// Copies every record of `local` into a new exchange table when `send`; otherwise the table goes empty.
bool SendAllRecords(RunContext& run, std::string_view history, store::Table& local,
                    const TableDef& exchange_def, bool send, std::string_view add_error) {
    Show(run, history);
    run.FALHA = 0;
    store::Table exchange(exchange_def);
    if (!RecreateTable(run, exchange)) {
        run.FALHA = 1;
        return false;
    }
    if (send) {
        local.set_physical();
        while (local.next() == store::kOk) {
            exchange.copy_record_from(local);
            if (exchange.add() != store::kOk) {
                Fail(run, exchange.error_code(), add_error);
                break;
            }
        }
    }
    exchange.close();
    return run.FALHA == 0;
}

// tmp/acessori.sap: every accessory, as fixed-width lines.
bool SendAccessories(RunContext& run) {
    Show(run, "Preparando arquivo de acessórios...");
    run.FALHA = 0;
    store::TextFile file{std::string(kAcessoriText)};
    int code = file.create();
    if (code == store::kOk) code = file.open(store::AccessMode::ReadWriteDenyWrite);
    if (code == store::kOk) code = file.begin_buffered(); // a scratch file, packed once it is whole
    if (code != store::kOk) {
        Fail(run, code, "ao abrir o arquivo: " + file.name(), "ErroONE");
        return false;
    }
    store::Table& accessories = run.table(kAcessorio);
    accessories.set_key_first(Accessory::PK_ACESSORIO);
    while (accessories.next() == store::kOk) {
        // A file cut short would replace the representatives' accessories with part of them.
        if (WriteAccessoryLine(file, accessories.rec<Accessory>()) != store::kOk) {
            Fail(run, file.error_code(), "ao gravar o arquivo: " + file.name(), "ErroONE");
            break;
        }
    }
    if (file.close() != store::kOk && !run.FALHA) // the lines still buffered
        Fail(run, file.error_code(), "ao gravar o arquivo: " + file.name(), "ErroONE");
    return run.FALHA == 0;
}

// The shared tables, written once for every package of the run.
bool PrepareSharedTables(RunContext& run) {
    const RunOptions& o = run.options;
    return SendMarkedRecords<Product>(run, run.table(kProduto),
                                      {"Preparando arquivo de produtos...", kProcom, "ao gravar produtos.",
                                       "Erro1", "ao gravar produtos/comunicação.", true},
                                      o.TODOS_PRODUTOS) &&
           SendAccessories(run) &&
           SendMarkedRecords<PaymentForm>(run, run.table(kFormapag),
                                          {"Preparando arquivo de formas de pagamento...", kFpcom,
                                           "ao gravar formas de pagamento.", "Erro",
                                           "ao gravar formas de pagamento/comunicação.", true},
                                          o.TODAS_FORMAPAG) &&
           SendAllRecords(run, "Preparando arquivo de municipios...", run.table(kMunicip), kMuncom,
                          o.TODOS_MUNICIP, "ao gravar municipio/comunicação.") &&
           SendAllRecords(run, "Preparando arquivo de empresas...", run.table(kEmpresa), kEmpcom,
                          o.TODAS_EMPRESAS, "ao gravar Empresa/comunicação.") &&
           SendMarkedRecords<Deletion>(run, run.table(kRex),
                                       {"Preparando arquivo de registro de exclusões...", kRexcom,
                                        "ao gravar reg. de exclusão.", "Erro",
                                        "ao gravar reg. de exclusão/comunicação.", false},
                                       false);
}

// "Atualizar Logo" puts the start folder's logo in tmp/; a missing tmp/logo2.wmf is filled in from there
// too. Without either file the packing reports the missing logo.
bool PrepareLogo(RunContext& run) {
    const std::string target = TmpPath(kLogoFile);
    if (!LocalFileExists(kLogoFile) || (!run.options.AT_LOGO && LocalFileExists(target))) return true;
    std::error_code ec;
    std::filesystem::copy_file(kLogoFile, target, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) return true;
    ErrorBox(run, "Erro ao copiar o arquivo (" + kLogoFile + ") para " + std::string(kTmpFolder));
    run.FALHA = 1;
    return false;
}

// The installation a package goes to at an installation point ("" or one letter): "05", "07A".
std::string PointInstallation(const Representative& rep, const std::string& point) {
    return TwoDigits(rep.ID) + point;
}

// In a secure network, the installations of the representative whose keys the head office does not hold
// yet; each needs its key enrolled before the representative gets anything.
std::vector<std::string> AwaitingEnrolment(RunContext& run, const Representative& rep) {
    std::vector<std::string> waiting;
    if (!run.secure.active) return waiting;
    for (const std::string& point : InstallationPoints(rep)) {
        const std::string installation = PointInstallation(rep, point);
        if (!run.secure.key_of(installation))
            waiting.push_back(installation +
                              (run.secure.revoked_name(installation) ? " (chave revogada)" : ""));
    }
    return waiting;
}

// The recipients of a file for the installation points `points` of the representative (none outside a
// secure network).
std::vector<SealRecipient> Recipients(RunContext& run, const Representative& rep,
                                      const std::vector<std::string>& points) {
    std::vector<SealRecipient> recipients;
    if (!run.secure.active) return recipients;
    for (const std::string& point : points) {
        const std::string installation = PointInstallation(rep, point);
        recipients.push_back({installation, *run.secure.key_of(installation)});
    }
    return recipients;
}

// The representative's own exchange files, which its tables step (PrepareRepresentativeTables) writes into
// tmp/. The next representative's are written there while this one's package goes out, so they are first
// set aside into a folder of the representative's own (tmp/07/), which its package is packed from and its
// configuration uploaded from.
const std::string_view kRepresentativeFiles[] = {kCfgcom.path, kVencom.path,    kClicom.path,    kSoccom.path,
                                                 kCtrText,     kPedconCom.path, kPediconCom.path};

// The folder of a representative's files set aside: "tmp/07/".
std::string RepresentativeFolder(const Representative& rep) { return TmpPath(TwoDigits(rep.ID) + "/"); }

// Where a file of the package is taken from: the representative's own files from its folder, the shared
// ones from tmp/.
std::string PackageFile(std::string_view file, const std::string& folder) {
    for (std::string_view own : kRepresentativeFiles)
        if (own == file) return folder + std::filesystem::path(own).filename().string();
    return std::string(file);
}

// Moves the representative's files from tmp/ into its folder (emptied first: a killed run may have left
// it). False after the box "Erro (code) ao mover o arquivo: FILE" and FALHA.
bool SetAsideRepresentativeFiles(RunContext& run, const std::string& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directory(folder, ec);
    for (std::string_view file : kRepresentativeFiles) {
        if (!ec) std::filesystem::rename(file, PackageFile(file, folder), ec);
        if (ec) {
            ErrorBox(run,
                     "Erro (" + std::to_string(ec.value()) + ") ao mover o arquivo: " + std::string(file));
            run.FALHA = 1;
            return false;
        }
    }
    return true;
}

void RemoveRepresentativeFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// Packs the files of a representative's package into `package_path`, in the package's order: its own from
// its folder, the shared ones from tmp/. The shared files come out of the writer's kept deflate streams from
// the second package on (they hold the same bytes for every package of the run), so they are deflated once
// per run. A file that fails shows its box and the others are still packed. False when any failed.
bool PackRepresentativePackage(RunContext& run, const std::string& folder, const std::string& package_path) {
    bool packed = true;
    for (std::string_view file : kPackageFiles)
        if (!PackFiles(run.ui, PackageFile(file, folder), package_path)) packed = false;
    // The receipts last: a reader from before them finds every item it knows where it always was.
    if (!PackFiles(run.ui, folder + std::string(kReceiptsItem), package_path)) packed = false;
    return packed;
}

// The installations of the representative by name: "05", or "07A", "07B".
std::vector<std::string> Installations(const Representative& rep) {
    std::vector<std::string> names;
    for (const std::string& point : InstallationPoints(rep)) names.push_back(PointInstallation(rep, point));
    return names;
}

// The copy in bkp/ of a package sent to an installation point: one copy, under the name without the point,
// serves every point of the representative.
std::string BackupCopyName(const std::string& remote, const std::string& point) {
    return point.empty() ? remote : remote.substr(0, 2) + remote.substr(3);
}

// Sends again, to the installation point, the packages its receipts show it never got, each with every
// package sent to it after it (the packages carry changes, which a representative loads in the order they
// were made), under new names, from their copies in bkp/. False when FALHA is set.
bool ResendLostPackages(RunContext& run, const Representative& rep, const std::string& point,
                        DeliveryLedger& ledger) {
    const std::string installation = PointInstallation(rep, point);
    std::vector<std::size_t> resend;
    for (std::size_t i = 0; i < ledger.entries.size(); ++i) {
        const LedgerEntry& e = ledger.entries[i];
        if (e.kind != LedgerKind::Sent || e.installation != installation ||
            e.name.find("_config") != std::string::npos)
            continue;
        const bool lost = e.note == kLostNote && !e.acknowledged;
        if (lost || (!resend.empty() && e.note.empty())) resend.push_back(i);
    }
    for (std::size_t i : resend) {
        const std::string old = ledger.entries[i].name;
        const std::string copy = BackupCopyName(old, point);
        if (!LocalFileExists(BackupPath(copy))) {
            Log(run,
                "O pacote " + old + " não pode ser reenviado: não há cópia em " + BackupPath(copy) + ".");
            ledger.entries[i].note = "perdido, sem cópia em bkp/";
            continue;
        }
        std::string name = NewPackageName(run, rep.ID, "", ".adm");
        if (name.empty()) return false;
        std::error_code ec;
        std::filesystem::copy_file(BackupPath(copy), TmpPath(name),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec || !CopyToBackup(run, name)) {
            if (ec) ErrorBox(run, "Erro ao copiar o arquivo (" + copy + ") para " + std::string(kTmpFolder));
            run.FALHA = 1;
            DeleteLocalFile(TmpPath(name));
            return false;
        }
        const bool sent = SendSealedPackage(run, name, point, Recipients(run, rep, {point}));
        DeleteLocalFile(TmpPath(name));
        if (!sent) return false;
        const std::string remote = name.substr(0, 2) + point + name.substr(2);
        Show(run, "Pacote " + old + " reenviado como " + remote + ".");
        Log(run, "Pacote " + old + " reenviado como " + remote + ".");
        LedgerEntry again = ledger.entries[i];
        ledger.entries[i].note = kResentNote + remote;
        again.name = remote;
        again.at = run.clock();
        again.acknowledged.reset();
        again.gone.reset();
        again.note.clear();
        ledger.entries.push_back(std::move(again));
        RecordSentPackage(run.ui, remote, run.clock());
    }
    WriteDeliveryLedger(run, ledger);
    return true;
}

// One representative's package: packed from its files and the shared ones, its configuration and the
// package on the server, the copy in bkp/. False when FALHA is set; the package is then gone from tmp/.
bool SendRepresentativePackage(RunContext& run, const Representative& rep, const std::string& folder) {
    DeliveryLedger ledger = DeliveryLedger::Read();
    for (const std::string& point : InstallationPoints(rep))
        if (!ResendLostPackages(run, rep, point, ledger)) return false;

    Show(run, "Compactando arquivos para transmissão...");
    std::string package = NewPackageName(run, rep.ID, "", ".adm");
    if (package.empty()) return false;
    const std::string package_path = TmpPath(package);
    DeleteLocalFile(package_path); // a leftover of an interrupted run would take no new items
    if (!WriteReceipts(folder + std::string(kReceiptsItem), package, ledger.receipts(Installations(rep)))) {
        ErrorBox(run, "Erro ao gravar o arquivo: " + folder + std::string(kReceiptsItem));
        run.FALHA = 1;
    }
    if (!run.FALHA && !PackRepresentativePackage(run, folder, package_path)) run.FALHA = 1;
    if (run.FALHA) {
        DeleteLocalFile(package_path);
        return false;
    }

    // The configuration goes first: a representative that finds the package also finds its settings. In a
    // secure network each file is sealed to the installations it is for.
    const std::string config = TwoDigits(rep.ID) + "_config.adm";
    if (!SendSealedFile(run, PackageFile(kCfgcom.path, folder), config,
                        Recipients(run, rep, InstallationPoints(rep)), true) ||
        !CopyToBackup(run, package)) {
        DeleteLocalFile(package_path);
        return false;
    }
    // Each installation acknowledges the settings it loaded; only the newest settings file counts.
    const std::string config_digest = ContentDigest(PackageFile(kCfgcom.path, folder));
    for (const std::string& installation : Installations(rep)) {
        std::erase_if(ledger.entries, [&](const LedgerEntry& e) {
            return e.kind == LedgerKind::Sent && e.installation == installation && e.name == config;
        });
        ledger.entries.push_back(
            NewEntry(LedgerKind::Sent, installation, config, config_digest, run.clock()));
    }
    const std::string digest = ContentDigest(package_path);
    // An upload that finds its name taken moves the package (and its copy in bkp/) to a later name.
    for (const std::string& point : InstallationPoints(rep)) {
        if (!SendSealedPackage(run, package, point, Recipients(run, rep, {point}))) {
            DeleteLocalFile(TmpPath(package));
            WriteDeliveryLedger(run, ledger);
            return false;
        }
        const std::string remote = package.substr(0, 2) + point + package.substr(2);
        RecordSentPackage(run.ui, remote, run.clock());
        ledger.entries.push_back(
            NewEntry(LedgerKind::Sent, PointInstallation(rep, point), remote, digest, run.clock()));
    }
    WriteDeliveryLedger(run, ledger);
    DeleteLocalFile(TmpPath(package));
    return true;
}

// A representative whose installations are not all enrolled gets nothing: the run says so, and a settings
// file from before the network was secure, which would still hand out its password, leaves the server.
// False when FALHA is set.
bool ReportAwaitingEnrolment(RunContext& run, const Representative& rep,
                             const std::vector<std::string>& waiting) {
    std::string names;
    for (const std::string& name : waiting) names += (names.empty() ? "" : ", ") + name;
    const std::string text =
        "Representante " + TwoDigits(rep.ID) + " aguarda o cadastro da chave de: " + names + ".";
    Show(run, text);
    Log(run, text);
    const std::string config = TwoDigits(rep.ID) + "_config.adm";
    if (!ListServerFiles(run, config).empty() && !DeleteServerFile(run, config)) return false;
    return run.FALHA == 0; // a listing that failed
}

// The next representative that takes part, as the tables thread hands it over.
struct NextRepresentative {
    bool found = false; // false: none is left
    Representative rep{};
    std::vector<std::string> awaiting; // its installations awaiting enrolment: nothing was written for it
    SentMarks marks;                   // what its tables step marked as sent
};

// On the tables thread: moves on in dados/represen.tps to the next representative that takes part and
// writes its tables, unless it awaits enrolment.
void TakeNextRepresentative(RunContext& run, NextRepresentative& next) {
    next = NextRepresentative{};
    store::Table& representatives = run.table(kRepresentante);
    while (representatives.next() == store::kOk) {
        const Representative& rep = representatives.rec<Representative>();
        if (rep.LIB_COMUNICA == 0) continue;
        if (run.options.ID_REPRESENTANTE != 0 && run.options.ID_REPRESENTANTE != rep.ID) continue;
        next.found = true;
        next.rep = rep;
        // Nothing goes to a representative until every installation of it is enrolled: an installation
        // point left out now would miss for good the changes this package carries.
        next.awaiting = AwaitingEnrolment(run, rep);
        if (next.awaiting.empty()) PrepareRepresentativeTables(run, next.marks);
        return;
    }
}

// Every representative that takes part, in the order of dados/represen.tps: its tables are written on a
// second thread, which alone works on the local tables and the database meanwhile; its package is packed
// and sent on this one, which alone uses the server and the archive libraries. With `run.send_ahead`, the
// next representative's tables are written while a package goes out, and the order of what the person
// sees and what the tables hold is still the order of one representative after the other:
//  - the next representative's lines and boxes are held until this one's confirmation has been shown;
//  - its tables step marks its sellers before this one's confirmation clears this one's: a seller both
//    carry (a supervisor's) keeps the mark, as it would when the step came after;
//  - when this representative fails, the step ahead is dropped unseen and its marks are taken back, so
//    its records are as they were and go out when they would have.
// False when FALHA is set.
bool SendRepresentativePackages(RunContext& run) {
    RunWorker tables(run);
    auto take_next = [&tables](NextRepresentative& next) {
        return tables.start([&next](RunContext& context) { TakeNextRepresentative(context, next); });
    };
    // The representative whose package goes out and the one whose tables are written meanwhile.
    auto current = std::make_unique<NextRepresentative>(), coming = std::make_unique<NextRepresentative>();
    RunWorker::Ticket taken = take_next(*current);
    for (;;) {
        if (!tables.finish(taken)) {
            run.FALHA = 1;
            return false;
        }
        if (!current->found) return true;
        const Representative& rep = current->rep;
        if (!current->awaiting.empty()) {
            if (!ReportAwaitingEnrolment(run, rep, current->awaiting)) return false;
            taken = take_next(*current);
            continue;
        }
        const std::string folder = RepresentativeFolder(rep);
        if (!SetAsideRepresentativeFiles(run, folder)) return false;

        *coming = NextRepresentative{};
        const RunWorker::Ticket ahead = run.send_ahead ? take_next(*coming) : 0;
        const bool sent = SendRepresentativePackage(run, rep, folder);
        RemoveRepresentativeFolder(folder);
        // The confirmation comes after the step ahead on the tables thread, and is shown before it.
        const bool confirmed = sent && tables.run([&](RunContext& context) {
            ConfirmRepresentativeData(context, rep.ID, coming->marks);
        });
        if (!confirmed) {
            if (ahead) {
                tables.drop(ahead);
                tables.run([&](RunContext& context) { TakeBackMarks(context, coming->marks); });
            }
            run.FALHA = 1;
            return false;
        }
        std::swap(current, coming);
        taken = ahead ? ahead : take_next(*current);
    }
}

// Sets SIT_ATUAL 2 back to 0 in every record of the table, in one stretch. False after the box of a failed
// update; records not confirmed stay marked and go out again next time.
template <typename R>
bool ConfirmMarked(RunContext& run, store::Table& table, std::string_view error, std::string_view caption) {
    table.begin_buffered();
    table.set_physical();
    bool confirmed = true;
    while (confirmed && table.next() == store::kOk) {
        R& record = table.rec<R>();
        if (record.SIT_ATUAL != kSent) continue;
        record.SIT_ATUAL = 0;
        confirmed = table.update() == store::kOk;
    }
    if (!confirmed || table.flush() != store::kOk) {
        Fail(run, table.error_code(), error, caption);
        table.flush();
        return false;
    }
    return true;
}

} // namespace

void ConfirmSharedData(RunContext& run) {
    if (!ConfirmMarked<Product>(run, run.table(kProduto), "ao gravar produtos.", "Erro2")) return;
    ConfirmMarked<PaymentForm>(run, run.table(kFormapag), "ao gravar formas de pagamento.", "Erro");
    store::Table& deletions = run.table(kRex);
    deletions.set_physical();
    while (deletions.next() == store::kOk) {
        if (deletions.rec<Deletion>().SIT_ATUAL != kSent) continue;
        if (deletions.erase() != store::kOk) {
            Fail(run, deletions.error_code(), "ao excluir reg. de exclusão.");
            return;
        }
    }
}

void SendAdminPackages(RunContext& run) {
    if (run.options.SO_RECEBER) return;
    SetAction(run, "Preparando e transmitindo arquivos...");
    if (!PrepareLogo(run) || !PrepareSharedTables(run)) return;

    // One connection to the management database for every representative's receivables.
    KeptConnection kept(run.database);
    run.table(kRepresentante).set_physical();
    // Shared records stay marked when a representative fails: the next run sends them again.
    if (!SendRepresentativePackages(run)) return;
    ConfirmSharedData(run);
}

} // namespace orvan
