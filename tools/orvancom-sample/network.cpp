// BuildNetwork: the plan of the network, then the head office with its tables, the database rows and one
// configured installation per representative installation point.
#include "catalog.h"
#include "clients.h"
#include "common/text.h"
#include "head_office.h"
#include "installation_files.h"
#include "plan.h"
#include "random.h"
#include "receivables.h"
#include "run/clock.h"
#include "sample.h"
#include "security/secure_network.h"
#include "tables.h"

#include <cstdio>
#include <system_error>

namespace orvan::sample {

namespace fs = std::filesystem;

// Takes exactly one draw either way: a uniform pick among the seller's own clients when its id
// indexes clients_of_seller and that list is non-empty, otherwise any client id from 1 to clients,
// which needs clients of at least 1.
int NetworkPlan::ClientOf(int seller, Random& random) const {
    if (seller >= 0 && static_cast<size_t>(seller) < clients_of_seller.size()) {
        const std::vector<int>& own = clients_of_seller[static_cast<size_t>(seller)];
        if (!own.empty()) return random.pick(own);
    }
    return random.between(1, clients);
}

// Uses two streams of its own: "plan" gives only the passwords and "client-sellers" only the
// client owners, so neither sequence shifts the other.
NetworkPlan MakePlan(const NetworkOptions& options, int32_t today) {
    NetworkPlan plan;
    plan.seed = options.seed;
    plan.today = today;
    plan.clients = options.clients;
    plan.products = options.products;
    Random random(options.seed, "plan");

    // Representative 1 has two installation points, 2 is the supervisor, 3 takes no part in the exchange;
    // the others have one installation each.
    plan.sellers.push_back(kHouseSeller);
    // Roles go by number alone; with the 3 to 99 representatives CheckOptions allows, there is
    // always one two-point representative (1), one supervisor (2) and one disabled representative
    // (3).
    for (int number = 1; number <= options.representatives; ++number) {
        RepresentativePlan rep;
        rep.number = number;
        rep.role = number == 1   ? RepresentativeRole::TwoPoints
                   : number == 2 ? RepresentativeRole::Supervisor
                   : number == 3 ? RepresentativeRole::Disabled
                                 : RepresentativeRole::Single;
        // A fixed prefix with the representative's number, then six lower-case letters from
        // below(26).
        rep.password = "rep" + TwoDigits(number) + "-";
        for (int i = 0; i < 6; ++i) rep.password += static_cast<char>('a' + random.below(26));
        // Representative 4 gets sellers 41 and 42, added both to its own list and to the plan's
        // list after the house seller.
        for (int k = 1; k <= kSellersPerRepresentative; ++k) {
            rep.sellers.push_back(SellerId(number, k));
            plan.sellers.push_back(SellerId(number, k));
        }
        if (rep.role == RepresentativeRole::Supervisor) {
            plan.supervisor = number;
            plan.supervisor_links = rep.sellers;
        }
        plan.representatives.push_back(rep);
    }
    // Added after the loop, so with the supervisor as number 2 the links end as 21, 22 and 11.
    plan.supervisor_links.push_back(SellerId(1, 1)); // a seller of another representative

    // About one client in twelve is the head office's own; the others belong to the representatives'
    // sellers, disabled representative included.
    Random clients(options.seed, "client-sellers");
    // Sized so the highest seller id is a valid index: with 5 representatives the top id is 52 and
    // the vector has 53 entries; ids that are no seller keep empty lists.
    plan.clients_of_seller.resize(
        static_cast<size_t>(SellerId(options.representatives, kSellersPerRepresentative) + 1));
    for (int id = 1; id <= options.clients; ++id) {
        // percent(8) gives the house seller 8 clients in 100; otherwise the pick skips index 0 of
        // sellers, so it is uniform over the representatives' sellers, the disabled one's
        // included. Ids run from 1, so each lands in client_seller at id - 1 and in its seller's
        // list in ascending order.
        int seller = clients.percent(8)
                         ? kHouseSeller
                         : plan.sellers[1 + clients.below(static_cast<uint32_t>(plan.sellers.size() - 1))];
        plan.client_seller.push_back(seller);
        plan.clients_of_seller[static_cast<size_t>(seller)].push_back(id);
    }
    return plan;
}

namespace {

bool CheckOptions(const NetworkOptions& o, std::string& error) {
    // Sets the error and returns true for the first value over its limit, so the || chain below
    // stops there; lengths are counted with CharCount, not with the string's byte size.
    auto too_long = [&error](const char* what, const std::string& value, size_t chars) {
        if (CharCount(value) <= chars) return false;
        error =
            std::string(what) + " \"" + value + "\" is longer than " + std::to_string(chars) + " characters";
        return true;
    };
    // Checks run in a fixed order and only the first failure is reported. The FTP user may be
    // empty; only its length is limited.
    if (o.folder.empty()) {
        error = "no folder given";
        return false;
    }
    if (o.ftp_server.empty()) {
        error = "the FTP server is missing";
        return false;
    }
    if (o.ftp_password.empty()) {
        error = "the FTP password is missing (the settings record cannot be stored without it)";
        return false;
    }
    if (too_long("the FTP server", o.ftp_server, 39) || too_long("the FTP user", o.ftp_user, 19) ||
        too_long("the FTP password", o.ftp_password, 19))
        return false;
    if (o.representatives < 3 || o.representatives > 99) {
        error = "the number of representatives must lie between 3 and 99";
        return false;
    }
    if (o.clients < 1 || o.clients > 500000) {
        error = "the number of clients must lie between 1 and 500000";
        return false;
    }
    if (o.products < 1 || o.products > 200000) {
        error = "the number of products must lie between 1 and 200000";
        return false;
    }
    if (o.receivables_per_seller < 1 || o.receivables_per_seller > 100000) {
        error = "the number of receivables per seller must lie between 1 and 100000";
        return false;
    }
    // A database is optional; when one is given, both its name and its server must be set.
    if (o.database && (o.database->database.empty() || o.database->server.empty())) {
        error = "the database needs its name and its server";
        return false;
    }
    return true;
}

// The folder must be new or empty, so that nothing of an earlier network mixes with this one.
bool CheckFolderEmpty(const fs::path& folder, std::string& error) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) return true;
    if (!fs::is_directory(folder, ec)) {
        error = folder.string() + " exists and is not a folder";
        return false;
    }
    // A failure to read the folder sets ec and is reported as not empty.
    if (!fs::is_empty(folder, ec) || ec) {
        error = folder.string() + " is not empty: give a new or empty folder";
        return false;
    }
    return true;
}

int32_t Today(const std::optional<store::CivilDate>& today) {
    // A given date pins the plan's day, so the dates come out the same on every run; otherwise the
    // local clock decides.
    return today ? store::day_number(*today) : DayNumber(SystemLocalTime());
}

// One folder per installation point: the two-point representative gets two, suffixed A and B, the
// disabled one none, the others one with an empty point. Each folder gets its working folders and
// a settings record with the representative's password and the FTP settings. The first failure
// stops with report.error set; folders already made stay on disk, and only finished installations
// are listed in the report.
bool MakeInstallations(const NetworkOptions& options, const NetworkPlan& plan, const fs::path& dir,
                       NetworkReport& report) {
    for (const RepresentativePlan& rep : plan.representatives) {
        std::vector<std::string> points;
        if (rep.role == RepresentativeRole::TwoPoints) points = {"A", "B"};
        else if (rep.role != RepresentativeRole::Disabled) points = {""};
        for (const std::string& point : points) {
            Installation installation{dir / ("rep" + TwoDigits(rep.number) + point), rep.number, point,
                                      rep.password};
            SettingsValues settings;
            settings.representative = rep.number;
            settings.point = point;
            settings.ftp_server = options.ftp_server;
            settings.ftp_user = options.ftp_user;
            settings.ftp_password = options.ftp_password;
            settings.user_password = rep.password;
            if (!MakeWorkingFolders(installation.folder, report.error) ||
                !WriteSettingsRecord(installation.folder, settings, report.error))
                return false;
            report.installations.push_back(installation);
        }
    }
    return true;
}

// Makes the key pair of the installation in `folder`; the key functions work in the current folder, as
// the program does.
bool MakeKeyPair(const fs::path& folder, PublicKey& key, std::string& error) {
    // The current folder belongs to the whole process; it is restored right after CreateKeyPair,
    // whatever that returns, so later relative paths are unaffected.
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    KeyPair pair;
    bool made = CreateKeyPair(pair, error);
    fs::current_path(previous);
    if (made) key = pair.pub;
    else error = folder.string() + ": " + error;
    return made;
}

// Same pattern as MakeKeyPair: TrustKey runs inside folder, and its error is prefixed with that
// folder.
bool Trust(const fs::path& folder, const std::string& name, const PublicKey& key, std::string& error) {
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    bool trusted = TrustKey(name, key, error);
    fs::current_path(previous);
    if (!trusted) error = folder.string() + ": " + error;
    return trusted;
}

// Every installation and the head office get a key pair, and each trusts the other's.
bool EnrolEveryInstallation(NetworkReport& report) {
    // The head office's key is made once and trusted by every installation; each installation's
    // key is trusted by the head office under its installation name. Installations are not made to
    // trust each other, and secure is set only after every pair succeeds.
    PublicKey office;
    if (!MakeKeyPair(report.head_office, office, report.error)) return false;
    for (const Installation& installation : report.installations) {
        PublicKey key;
        if (!MakeKeyPair(installation.folder, key, report.error) ||
            !Trust(installation.folder, std::string(kHeadOfficeName), office, report.error) ||
            !Trust(report.head_office, InstallationName(installation.representative, installation.point), key,
                   report.error))
            return false;
    }
    report.secure = true;
    return true;
}

} // namespace

bool BuildNetwork(const NetworkOptions& options, NetworkReport& report) {
    // Cleared first, so after a failure the report holds only the error and what was gathered up
    // to that step.
    report = NetworkReport{};
    if (!CheckOptions(options, report.error)) return false;
    // Made absolute and normalized, so the length check and the paths stored in settings are full
    // paths.
    const fs::path dir = fs::absolute(options.folder).lexically_normal();
    if (!CheckFolderEmpty(dir, report.error)) return false;
    report.head_office = dir / "matriz";
    report.data_folder = report.head_office / "gestao";
    // The head office's settings record stores this path; a path longer than 199 characters is
    // refused before anything is written.
    if (report.data_folder.string().size() > 199) {
        report.error = "the data folder " + report.data_folder.string() + " is longer than 199 characters";
        return false;
    }
    const NetworkPlan plan = MakePlan(options, Today(options.today));
    // Copied before any file is written, so the summaries are in the report even when a later step
    // fails.
    for (const RepresentativePlan& rep : plan.representatives)
        report.representatives.push_back({rep.number, rep.role, rep.password, rep.sellers});

    tables::RegisterLocalTables(); // the tables get the structure versions the program expects
    if (!MakeWorkingFolders(report.head_office, report.error) ||
        !MakeFolder(report.data_folder, report.error))
        return false;
    // Receivables go to the database before any head-office file is written, so a database failure
    // leaves only the new folders behind.
    if (options.database) {
        if (!WriteReceivables(plan, *options.database, options.receivables_per_seller, report)) return false;
        report.database_written = true;
    }

    SettingsValues settings;
    settings.head_office = true;
    settings.ftp_server = options.ftp_server;
    settings.ftp_user = options.ftp_user;
    settings.ftp_password = options.ftp_password;
    settings.user_password = std::string(kHeadOfficePassword);
    settings.data_folder = report.data_folder.string();
    settings.user_name = "Administrador";
    if (!WriteSettingsRecord(report.head_office, settings, report.error) ||
        !WriteOrvanCfg(report.head_office, kCompany, report.error) ||
        (options.database && !WriteTandroCfg(report.head_office, *options.database, report.error)) ||
        !WriteLogo(report.head_office / "logo2.wmf", report.error))
        return false;

    // WriteCatalog fills catalog, which WriteHeadOfficeTables then reads, so this order must be
    // kept.
    Catalog catalog;
    if (!WriteCatalog(plan, report.head_office, catalog, report) ||
        !WriteClients(plan, report.head_office, report) ||
        !WriteHeadOfficeTables(plan, catalog, options.ftp_server, report.head_office, report.data_folder,
                               report))
        return false;
    // Installations come after the head office; enrolment runs only when secure is asked for and
    // needs both the head-office and the installation folders.
    return MakeInstallations(options, plan, dir, report) &&
           (!options.secure || EnrolEveryInstallation(report));
}

std::string NetworkReport::text() const {
    std::string out =
        "Head office: " + head_office.string() + " (data folder " + data_folder.string() + ")\n";
    out += "Representatives:\n";
    for (const RepresentativeSummary& rep : representatives) {
        std::string role;
        switch (rep.role) {
        case RepresentativeRole::Single: role = "one installation"; break;
        case RepresentativeRole::TwoPoints: role = "two installation points, A and B"; break;
        case RepresentativeRole::Supervisor:
            role = "supervisor, linked to sellers";
            // Only the supervisor's line lists supervisor_sellers.
            for (int seller : supervisor_sellers) role += " " + std::to_string(seller);
            break;
        case RepresentativeRole::Disabled: role = "communication disabled, no installation"; break;
        }
        std::string sellers;
        for (int seller : rep.sellers) sellers += " " + std::to_string(seller);
        out += "  " + TwoDigits(rep.number) + ": " + role + "; sellers" + sellers + "\n";
    }
    out += "Installations:\n";
    for (const Installation& i : installations)
        out += "  " + i.folder.string() + ": representative " + TwoDigits(i.representative) +
               (i.point.empty() ? std::string(", single installation") : ", point " + i.point) +
               ", password " + i.password + "\n";
    if (secure)
        out += "Secure network: the head office and every installation have key pairs (chaves/) and trust "
               "each other's\n";
    out += "Records:\n";
    for (const auto& [table, count] : table_counts) {
        char line[96];
        // Table names are padded to 22 columns and counts right-aligned in 8; anything past 95
        // characters is cut off by the buffer.
        std::snprintf(line, sizeof line, "  %-22s %8lld\n", table.c_str(), static_cast<long long>(count));
        out += line;
    }
    if (!database_written) {
        out += "Database: none given, no receivables written\n";
    } else {
        out += "Database: " + std::to_string(receivable_rows) + " rows in tandro.ctr (" +
               std::to_string(other_company_rows) + " of them of the second company), " +
               std::to_string(receipt_rows) + " rows in tandro.recbtos";
        if (replaced_rows) out += "; " + std::to_string(replaced_rows) + " earlier sample rows replaced";
        out += "\n";
    }
    return out;
}

} // namespace orvan::sample
