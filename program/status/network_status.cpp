// The status of the network: gathered from the representatives, the record of exchanges, bkp/ and the
// server's listing.
#include "status/network_status.h"
#include "common/file_errors.h"
#include "common/log.h"
#include "common/text.h"
#include "cp1252.h"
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

} // namespace

NetworkStatus BuildNetworkStatus(const std::vector<tables::Representative>& reps,
                                 const std::vector<InstallationRecord>& record,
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

        std::vector<const std::string*> made_there = {&row.last_received};
        for (const std::string& name : row.waiting_from_it) made_there.push_back(&name);
        for (const std::string& name : row.kept_aside) made_there.push_back(&name);
        for (const std::string* name : made_there)
            if (std::optional<PackageName> package = ParsePackageName(*name))
                KeepLatest(row.last_contact, package->stamp);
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
    status = BuildNetworkStatus(reps, ReadExchangeRecord(), BackupNames(), server_names, now);
    status.server_problem = server_problem;
    status.without_tls = without_tls;
    // The installations whose keys were revoked (a key file that does not read marks none).
    SecureNetwork keys;
    std::string key_problem;
    if (LoadTrustStore(keys.trusted, key_problem) && LoadRevokedKeys(keys.revoked, key_problem))
        for (InstallationStatus& installation : status.installations)
            installation.revoked =
                keys.revoked_name(InstallationName(installation.representative, installation.point));
    return true;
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
