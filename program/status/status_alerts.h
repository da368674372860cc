// Alerts from the status of the network, for the people and programs that watch it: its figures in
// Prometheus' text format (for node_exporter's textfile collector), and the changes of each installation's
// problems since the last look (overdue, a package refused, a package vanished from the server), which
// orvancom-cli status --notify hands to a command once per change.
#pragma once

#include "status/network_status.h"

#include <map>
#include <string>
#include <vector>

namespace orvan {

// The figures in Prometheus' text exposition format: per installation the seconds since its last
// acknowledged contact (absent for one never heard from), the packages for it and from it waiting on the
// server, those sent to it and not acknowledged, those kept aside, those refused, whether one vanished;
// and the time and result of the head office's last run.
std::string PrometheusText(const NetworkStatus& status);

// The problems of an installation now: "overdue" (silent more than `overdue_days`, or never heard from),
// "refused" (a package of it refused since the last one imported), "vanished" (a package sent to it
// vanished from the server). Empty for an installation that does not take part.
std::vector<std::string> Problems(const InstallationStatus& installation, int overdue_days);

// The problems of every installation as last handed over: "01A" -> "overdue,refused". Kept in
// dados/avisos.txt between looks.
inline constexpr const char* kAlertStateFile = "dados/avisos.txt";
using AlertState = std::map<std::string, std::string>;
AlertState ReadAlertState(const std::string& path = kAlertStateFile);
bool WriteAlertState(const AlertState& state, const std::string& path = kAlertStateFile);

// One installation whose problems changed: "problem" when it has some now, "recovered" when it has none.
struct AlertChange {
    std::string event;
    const InstallationStatus* installation = nullptr;
    std::string problems; // now, comma separated
    std::string before;   // as last handed over
};

// The installations whose problems differ from `state`.
std::vector<AlertChange> AlertChanges(const NetworkStatus& status, const AlertState& state, int overdue_days);

// What a change hands to the command: the facts as environment variables (ORVANCOM_EVENT,
// ORVANCOM_INSTALLATION, ORVANCOM_NAME, ORVANCOM_PROBLEMS, ORVANCOM_PREVIOUS, ORVANCOM_LAST_CONTACT,
// ORVANCOM_DAYS_SILENT), and as one JSON object with the installation's whole status in words.
std::vector<std::pair<std::string, std::string>> AlertEnvironment(const AlertChange& change);
std::string AlertJson(const AlertChange& change, const NetworkStatus& status);

} // namespace orvan
