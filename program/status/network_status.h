// The status of the network as the head office sees it: for each installation of each representative, the
// last package sent to it and whether it still waits on the server (the installation has not collected it),
// the last package received from it with its orders and new clients, the days since it was last heard
// from, and its packages kept aside in bkp/.
//
// The facts come from what the head office keeps: its representatives (dados/represen.tps), its record of
// exchanges (exchange_record.h), its ledger of deliveries with the receipts that came back
// (delivery_ledger.h), bkp/ (copies of the packages sent, and the packages kept aside), and the server's
// listing of the folder "vesto". Only what was proven counts: an installation is heard from when one of its
// packages is imported (in a secure network, it passed its seal first), at the stamp of its name or the
// moment of the import, whichever is earlier (a representative's run always sends one); a name on the
// server, a file refused or kept aside, or a repeat of a package imported before, is no contact. A package
// sent to an installation counts as delivered only when a receipt of the installation names it.
#pragma once

#include "common/user_interface.h"
#include "layouts.h"
#include "run/clock.h"
#include "status/delivery_ledger.h"
#include "status/exchange_record.h"

#include <optional>
#include <string>
#include <vector>

namespace orvan {

// A package the head office sent that no receipt of the installation has named yet.
struct UnacknowledgedPackage {
    std::string name;
    std::optional<LocalTime> sent_at;
    std::optional<int> days; // since it was sent, by the head office's date
    // "waiting": still on the server; "receipt_pending": off the server, and a package of the installation
    // waits there (its receipt may be in it); "vanished": neither on the server nor acknowledged
    // ("desaparecido do servidor"); "lost": the installation's receipts show it never got it, it goes up
    // again with the next send; "unknown": the server was not read.
    std::string state;
};

// A package of the installation that the head office refused, and why.
struct RefusedPackage {
    std::string name;
    std::optional<LocalTime> at;
    std::string reason;
};

struct InstallationStatus {
    int representative = 0;
    std::string point;       // "" for a single installation
    std::string name;        // the representative's name (UTF-8)
    bool enabled = false;    // takes part in the exchange (LIB_COMUNICA)
    bool configured = false; // one of the installations of a representative of represen.tps; false for a
                             // package of an installation the head office does not know

    // The last package sent to it, under its name on the server; empty when none is known.
    std::string last_sent;
    std::optional<LocalTime> last_sent_at;
    // The last package still waits on the server; nothing when the server could not be read.
    std::optional<bool> package_waiting;
    // Packages of the head office for it on the server now (empty when the server could not be read).
    std::vector<std::string> waiting_for_it;

    // The last package received from it, and what it carried.
    std::string last_received;
    std::optional<LocalTime> last_received_at;
    int orders = 0;
    int new_clients = 0;
    bool imported = false;
    // Its packages on the server that the head office has not received yet.
    std::vector<std::string> waiting_from_it;
    // Its packages kept aside in bkp/ (not imported).
    std::vector<std::string> kept_aside;

    // When it was last heard from, and the days since then by the head office's date.
    std::optional<LocalTime> last_contact;
    std::optional<int> days_silent;

    // The newest package sent to it that a receipt named, and when the receipt came.
    std::string last_acknowledged;
    std::optional<LocalTime> last_acknowledged_at;
    // Whether its packages carry receipts (false for an installation from before them, whose deliveries
    // cannot be told).
    bool sends_receipts = false;
    // Packages sent to it and not acknowledged, oldest first (its settings file only when it vanished).
    std::vector<UnacknowledgedPackage> unacknowledged;
    // Packages from it that were refused since the last one imported, oldest first.
    std::vector<RefusedPackage> refused;
    // A package sent to it vanished from the server.
    bool vanished = false;

    // In a secure network: its key was revoked and no other is trusted for it (nothing goes to it, and
    // what it sends is refused).
    bool revoked = false;
};

struct NetworkStatus {
    LocalTime now;              // the head office's moment the status was taken
    bool server_read = false;   // the server's listing is part of it
    std::string server_problem; // why not, when it is not
    bool without_tls = false;   // the server was read in clear: TLS tried and not offered
    std::vector<InstallationStatus> installations;
    // The head office's last run, from the last line of its orvancom.log: when it ended and whether it
    // completed; nothing when no run is in the log.
    std::optional<LocalTime> last_run_at;
    std::optional<bool> last_run_completed;
};

// The status from the facts given: the representatives, the record of exchanges, the names in bkp/ and the
// names on the server (nothing when it could not be read). Every installation of every representative comes
// out, by number and point, followed by installations the head office does not know that left packages.
NetworkStatus BuildNetworkStatus(const std::vector<tables::Representative>& reps,
                                 const std::vector<InstallationRecord>& record, const DeliveryLedger& ledger,
                                 const std::vector<std::string>& backup_names,
                                 const std::optional<std::vector<std::string>>& server_names,
                                 const LocalTime& now);

// Whether an installation that takes part in the exchange has been silent longer than `days` days (one never
// heard from counts too), by the contact proven by an imported package.
bool Overdue(const InstallationStatus& installation, int days);

// The status of the network of the head office in the current folder, read from its tables, its record, its
// bkp/ and its server. False with `problem` set when this folder is no head office or its representatives
// cannot be read; a server that cannot be reached is no failure (server_read stays false, server_problem
// says why).
bool ReadNetworkStatus(UserInterface& ui, const LocalTime& now, NetworkStatus& status, std::string& problem);

// The outcome of the last run in the log text `log` (its last lines): when and whether it completed.
void ReadLastRun(std::string_view log, NetworkStatus& status);

// The same for a window: the busy cursor while it reads, and the problem in an error box. False after the
// box.
bool ReadNetworkStatusShown(UserInterface& ui, const LocalTime& now, NetworkStatus& status);

} // namespace orvan
