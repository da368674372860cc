// The status of the network: gathered from the representatives, the record of exchanges, bkp/ and the
// server's listing.
#include "status/network_status.h"
#include "common/file_errors.h"
#include "common/log.h"
#include "common/text.h"
#include "cp1252.h"
#include "run/communication.h"
#include "security/secure_network.h"
#include "services/ftp_session.h"
#include "settings/ftp_tls_settings.h"
#include "settings/representatives.h"
#include "settings/settings_record.h"
#include "status/package_names.h"
#include "table.h"
#include "tables.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace orvan {

namespace {

auto Key(const LocalTime& t) { return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second); }
bool Later(const LocalTime& a, const LocalTime& b) { return Key(b) < Key(a); }

// The later of a moment known so far and a new one.
void KeepLatest(std::optional<LocalTime>& latest, const LocalTime& candidate) {
    if (!latest || Later(candidate, *latest)) latest = candidate;
}

// The rows of the status, found by installation; a row for an installation not among them is added as
// one the head office does not know.
struct Rows {
    std::vector<InstallationStatus> list;

    InstallationStatus& at(int representative, const std::string& point) {
        for (InstallationStatus& row : list)
            if (row.representative == representative && row.point == point) return row;
        InstallationStatus& row = list.emplace_back();
        row.representative = representative;
        row.point = point;
        return row;
    }
};

// The package of the two that was made later (by the stamps of their names).
bool MadeLater(const std::string& a, const std::string& b) {
    std::optional<PackageName> pa = ParsePackageName(a), pb = ParsePackageName(b);
    return pa && (!pb || Later(pa->stamp, pb->stamp));
}

// When a package of the installation proves contact: the stamp of its name, or the moment the head office
// imported it when that is earlier (no package is made after it arrived, whatever its name says).
std::optional<LocalTime> ContactOf(const std::string& name, const std::optional<LocalTime>& imported_at) {
    std::optional<PackageName> package = ParsePackageName(name);
    if (!package) return imported_at;
    if (imported_at && Later(package->stamp, *imported_at)) return imported_at;
    return package->stamp;
}

std::optional<int> DaysSince(const std::optional<LocalTime>& then, const LocalTime& now) {
    if (!then) return std::nullopt;
    return std::max(0, int(DayNumber(now) - DayNumber(*then)));
}

// What the ledger proves of the installation: its last contact, the packages sent to it that were
// acknowledged or not, and the packages from it that were refused.
void ApplyLedger(InstallationStatus& row, const DeliveryLedger& ledger,
                 const std::optional<std::vector<std::string>>& server_names, const LocalTime& now) {
    const std::string installation = TwoDigits(row.representative) + row.point;
    // An installation is taken to send receipts until a package of it shows otherwise.
    row.sends_receipts = true;
    bool imported_any = false;
    std::size_t last_import = 0;
    for (std::size_t i = 0; i < ledger.entries.size(); ++i) {
        const LedgerEntry& e = ledger.entries[i];
        if (e.installation != installation) continue;
        if (e.kind == LedgerKind::Imported) {
            imported_any = true;
            last_import = i;
            row.sends_receipts = e.note.find(kNoReceiptsNote) == std::string::npos;
            if (std::optional<LocalTime> contact = ContactOf(e.name, e.at))
                KeepLatest(row.last_contact, *contact);
        } else if (e.kind == LedgerKind::Sent && e.acknowledged &&
                   e.name.find("_config") == std::string::npos) {
            if (!row.last_acknowledged_at || !Later(*row.last_acknowledged_at, *e.acknowledged) ||
                MadeLater(e.name, row.last_acknowledged)) {
                row.last_acknowledged = e.name;
                row.last_acknowledged_at = e.acknowledged;
            }
        }
    }
    // A head office from before the ledger: the last package the record notes as imported.
    if (!imported_any && row.imported && !row.last_received.empty())
        if (std::optional<LocalTime> contact = ContactOf(row.last_received, row.last_received_at))
            KeepLatest(row.last_contact, *contact);

    for (std::size_t i = imported_any ? last_import + 1 : 0; i < ledger.entries.size(); ++i) {
        const LedgerEntry& e = ledger.entries[i];
        if (e.installation == installation && e.kind == LedgerKind::Refused)
            row.refused.push_back({e.name, e.at, e.note});
    }

    if (!row.sends_receipts) return; // nothing it got can be told from what it lost
    auto on_server = [&](const std::string& name) {
        return std::find(server_names->begin(), server_names->end(), name) != server_names->end();
    };
    for (const LedgerEntry& e : ledger.entries) {
        if (e.kind != LedgerKind::Sent || e.installation != installation || e.acknowledged) continue;
        if (!e.note.empty() && e.note != kLostNote) continue; // sent again under another name
        UnacknowledgedPackage p{e.name, e.at, DaysSince(e.at, now), "unknown"};
        const bool settings = e.name.find("_config") != std::string::npos;
        if (e.note == kLostNote) p.state = "lost";
        else if (server_names && on_server(e.name)) p.state = "waiting";
        else if (server_names && !settings && !row.waiting_from_it.empty()) p.state = "receipt_pending";
        else if (server_names) p.state = "vanished";
        // The settings file stays on the server for good: only its vanishing is news.
        if (settings && p.state != "vanished") continue;
        row.vanished = row.vanished || p.state == "vanished";
        row.unacknowledged.push_back(std::move(p));
    }
}

} // namespace

NetworkStatus BuildNetworkStatus(const std::vector<tables::Representative>& reps,
                                 const std::vector<InstallationRecord>& record, const DeliveryLedger& ledger,
                                 const std::vector<std::string>& backup_names,
                                 const std::optional<std::vector<std::string>>& server_names,
                                 const LocalTime& now) {
    Rows rows;
    for (const tables::Representative& rep : reps) {
        for (const std::string& point : InstallationPoints(rep)) {
            InstallationStatus& row = rows.at(rep.ID, point);
            row.name = cp1252_to_utf8(rep.NOME.view());
            row.enabled = rep.LIB_COMUNICA != 0;
            row.configured = true;
        }
    }

    for (const InstallationRecord& r : record) {
        InstallationStatus& row = rows.at(r.representative, r.point);
        row.last_sent = r.sent;
        row.last_sent_at = r.sent_at;
        row.last_received = r.received;
        row.last_received_at = r.received_at;
        row.orders = r.orders;
        row.new_clients = r.new_clients;
        row.imported = r.imported;
    }

    // bkp/ holds a copy of every package sent, under the name without a point (the same package goes to
    // every point of the representative), and the packages from the installations that were kept aside.
    std::vector<std::optional<PackageName>> newest_copy(100);
    std::vector<std::string> newest_copy_name(100);
    for (const std::string& name : backup_names) {
        std::optional<PackageName> package = ParsePackageName(name);
        if (!package) continue;
        if (package->extension == ".usr") {
            rows.at(package->representative, package->point).kept_aside.push_back(name);
        } else if (package->point.empty()) {
            std::optional<PackageName>& newest = newest_copy[package->representative];
            if (!newest || Later(package->stamp, newest->stamp)) {
                newest = package;
                newest_copy_name[package->representative] = name;
            }
        }
    }
    // Without a line in the record (a head office from before it), the newest copy tells the last package
    // made for the representative.
    for (InstallationStatus& row : rows.list) {
        if (!row.configured || row.representative > 99 || !row.last_sent.empty()) continue;
        const std::optional<PackageName>& copy = newest_copy[row.representative];
        if (!copy) continue;
        const std::string& name = newest_copy_name[row.representative];
        row.last_sent = name.substr(0, 2) + row.point + name.substr(2);
        row.last_sent_at = copy->stamp;
    }

    if (server_names) {
        for (const std::string& name : *server_names) {
            std::optional<PackageName> package = ParsePackageName(name);
            if (!package) continue;
            InstallationStatus& row = rows.at(package->representative, package->point);
            (package->extension == ".adm" ? row.waiting_for_it : row.waiting_from_it).push_back(name);
        }
    }

    for (InstallationStatus& row : rows.list) {
        std::sort(row.waiting_for_it.begin(), row.waiting_for_it.end());
        std::sort(row.waiting_from_it.begin(), row.waiting_from_it.end());
        std::sort(row.kept_aside.begin(), row.kept_aside.end());
        if (server_names) {
            // A package on the server newer than any the head office noted is the last one sent.
            for (const std::string& name : row.waiting_for_it) {
                if (row.last_sent.empty() || MadeLater(name, row.last_sent)) {
                    row.last_sent = name;
                    row.last_sent_at = ParsePackageName(name)->stamp;
                }
            }
            row.package_waiting =
                !row.last_sent.empty() && std::find(row.waiting_for_it.begin(), row.waiting_for_it.end(),
                                                    row.last_sent) != row.waiting_for_it.end();
        }

        ApplyLedger(row, ledger, server_names, now);
        if (row.last_contact)
            row.days_silent = std::max(0, int(DayNumber(now) - DayNumber(*row.last_contact)));
    }

    std::stable_sort(rows.list.begin(), rows.list.end(),
                     [](const InstallationStatus& a, const InstallationStatus& b) {
                         return std::make_tuple(!a.configured, a.representative, a.point) <
                                std::make_tuple(!b.configured, b.representative, b.point);
                     });
    NetworkStatus status;
    status.now = now;
    status.server_read = server_names.has_value();
    status.installations = std::move(rows.list);
    return status;
}

bool Overdue(const InstallationStatus& installation, int days) {
    if (!installation.configured || !installation.enabled) return false;
    return !installation.days_silent || *installation.days_silent > days;
}

namespace {

// The names of the files in bkp/. A head office keeps a copy of every package it sends there, so the folder
// grows with the years; the names are all that is read.
std::vector<std::string> BackupNames() {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("bkp", ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
    return names;
}

// The last 64 KB of orvancom.log, where the last run's outcome is.
std::string LogTail() {
    std::ifstream in(kLogFileName, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const std::streamoff start = std::max<std::streamoff>(0, size - (64 << 10));
    in.seekg(start);
    std::string text(std::size_t(size - start), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(std::max<std::streamsize>(0, in.gcount())));
    return text;
}

// How long the status waits for a server that does not answer: it is a look, not a run.
constexpr FtpTimeouts kStatusTimeouts{std::chrono::seconds(15), std::chrono::seconds(30),
                                      std::chrono::seconds(10)};

// The names of the packages in the server's folder "vesto"; nothing, with the reason, when it cannot be read.
std::optional<std::vector<std::string>> ServerNames(UserInterface& ui, const tables::Settings& settings,
                                                    std::string& problem, bool& without_tls) {
    const std::string server = cp1252_to_utf8(TrimRight(settings.FTP_SERVER.view()));
    FtpSession* session = OpenFtpSession(ui, "Comunicação", kStatusTimeouts);
    if (!session) {
        problem = "Erro ao iniciar funções da internet.";
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> names;
    // The connection is secured as the installation's runs secure it: the password goes as they send it.
    const FtpTls tls = ReadFtpTlsSettings(FtpTls{FtpTlsMode::Off, {}});
    FtpConnection* connection =
        ConnectFtp(session, server, settings.FTP_USER.str(), settings.FTP_SENHA.str(), tls);
    without_tls = connection && tls.mode == FtpTlsMode::Try && !FtpConnectionSecured(connection);
    if (!connection) {
        problem = "Erro (" + std::to_string(FtpLastError(session)) + ") ao conectar " + server;
    } else if (!FtpChangeFolder(connection, "vesto")) {
        problem = "Erro ao trocar para a pasta \"vesto\".";
    } else {
        // An empty listing is told from a failed one by the session's error number.
        const uint32_t before = FtpLastError(connection);
        std::vector<std::string> adm = FtpListFiles(connection, "*.adm");
        std::vector<std::string> usr = FtpListFiles(connection, "*.usr");
        if (FtpLastError(connection) != before) {
            problem = "Erro (" + std::to_string(FtpLastError(connection)) +
                      ") ao listar a pasta \"vesto\" em " + server;
        } else {
            adm.insert(adm.end(), usr.begin(), usr.end());
            names = std::move(adm);
        }
    }
    if (connection) CloseFtpConnection(connection);
    CloseFtpSession(session);
    return names;
}

} // namespace

bool ReadNetworkStatus(UserInterface& ui, const LocalTime& now, NetworkStatus& status, std::string& problem) {
    // Both tables are opened as the program opens them, which brings a table of an older structure up to
    // date before it is read.
    store::Table settings_table(tables::kVestocfg);
    if (!OpenChecked(ui, settings_table)) {
        problem = "Não foi possível abrir dados/vestocfg.tps.";
        return false;
    }
    tables::Settings settings;
    if (ReadSettings(settings) != 0) {
        problem = "Não há configuração em dados/vestocfg.tps.";
        return false;
    }
    if (settings.ADMINISTRADOR != 1) {
        problem = "Esta instalação é de um representante: a situação da rede é vista na matriz.";
        return false;
    }
    std::vector<tables::Representative> reps;
    {
        store::Table table(tables::kRepresentante);
        if (!OpenChecked(ui, table)) {
            problem = "Não foi possível abrir dados/represen.tps.";
            return false;
        }
        reps = ReadRepresentatives(table);
    }
    std::string server_problem;
    bool without_tls = false;
    std::optional<std::vector<std::string>> server_names =
        ServerNames(ui, settings, server_problem, without_tls);
    status = BuildNetworkStatus(reps, ReadExchangeRecord(), DeliveryLedger::Read(), BackupNames(),
                                server_names, now);
    status.server_problem = server_problem;
    status.without_tls = without_tls;
    ReadLastRun(LogTail(), status);
    // The installations whose keys were revoked (a key file that does not read marks none).
    SecureNetwork keys;
    std::string key_problem;
    if (LoadTrustStore(keys.trusted, key_problem) && LoadRevokedKeys(keys.revoked, key_problem))
        for (InstallationStatus& installation : status.installations)
            installation.revoked =
                keys.revoked_name(InstallationName(installation.representative, installation.point));
    return true;
}

void ReadLastRun(std::string_view log, NetworkStatus& status) {
    // "dd/mm/yyyy hh:mm:ss - Resultado da comunicação: concluída." (the log is in Windows-1252).
    const std::string marker = utf8_to_cp1252("Resultado da comunicação: ");
    const std::size_t at = log.rfind(marker);
    if (at == std::string_view::npos || at < 22) return;
    std::string_view line = log.substr(at - 22);
    const std::string stamp(line.substr(0, 19));
    if (stamp.size() != 19 || stamp[2] != '/' || stamp[5] != '/' || stamp[10] != ' ') return;
    std::optional<LocalTime> when = ParseIsoTime(stamp.substr(6, 4) + "-" + stamp.substr(3, 2) + "-" +
                                                 stamp.substr(0, 2) + "T" + stamp.substr(11, 8));
    if (!when) return;
    status.last_run_at = when;
    const std::string completed = utf8_to_cp1252(kRunCompletedLine);
    status.last_run_completed = line.substr(22, completed.size()) == completed;
}

bool ReadNetworkStatusShown(UserInterface& ui, const LocalTime& now, NetworkStatus& status) {
    std::string problem;
    ui.set_busy(true);
    const bool read = ReadNetworkStatus(ui, now, status, problem);
    ui.set_busy(false);
    if (!read) ShowError(ui, problem);
    return read;
}

} // namespace orvan
