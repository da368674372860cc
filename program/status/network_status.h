// The status of the network as the head office sees it: for each installation of each representative, the
// last package sent to it and whether it still waits on the server (the installation has not collected it),
// the last package received from it with its orders and new clients, the days since it was last heard
// from, and its packages kept aside in bkp/.
//
// The facts come from what the head office keeps: its representatives (dados/represen.tps), its record of
// exchanges (exchange_record.h), bkp/ (copies of the packages sent, and the packages kept aside), and the
// server's listing of the folder "vesto". An installation is heard from when it makes a package: the
// stamp in the name of its newest ".usr" package, received, waiting on the server or kept aside, is its
// last contact (a representative's run always sends one).
#pragma once

#include "common/user_interface.h"
#include "layouts.h"
#include "run/clock.h"
#include "status/exchange_record.h"

#include <optional>
#include <string>
#include <vector>

namespace orvan {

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

    // When it was last heard from (its own clock), and the days since then by the head office's date.
    std::optional<LocalTime> last_contact;
    std::optional<int> days_silent;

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
};

// The status from the facts given: the representatives, the record of exchanges, the names in bkp/ and the
// names on the server (nothing when it could not be read). Every installation of every representative comes
// out, by number and point, followed by installations the head office does not know that left packages.
NetworkStatus BuildNetworkStatus(const std::vector<tables::Representative>& reps,
                                 const std::vector<InstallationRecord>& record,
                                 const std::vector<std::string>& backup_names,
                                 const std::optional<std::vector<std::string>>& server_names,
                                 const LocalTime& now);

// Whether an installation that takes part in the exchange has been silent longer than `days` days (one never
// heard from counts too).
bool Overdue(const InstallationStatus& installation, int days);

// The status of the network of the head office in the current folder, read from its tables, its record, its
// bkp/ and its server. False with `problem` set when this folder is no head office or its representatives
// cannot be read; a server that cannot be reached is no failure (server_read stays false, server_problem
// says why).
bool ReadNetworkStatus(UserInterface& ui, const LocalTime& now, NetworkStatus& status, std::string& problem);

// The same for a window: the busy cursor while it reads, and the problem in an error box. False after the
// box.
bool ReadNetworkStatusShown(UserInterface& ui, const LocalTime& now, NetworkStatus& status);

} // namespace orvan
