// Alerts from the status of the network: Prometheus' text format and the changes handed to a command.
#include "status/status_alerts.h"
#include "common/replace_file.h"
#include "common/text.h"
#include "status/package_names.h"
#include "status/status_report.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvan {

namespace {

// Turns a LocalTime into a count of seconds so that two times subtract to a span in seconds. The
// day term is cast to int64_t before it is multiplied, and it grows by 86400 per day, so a span
// across midnight comes out right: 23:59:50 and 00:00:10 of the next day differ by 20.
int64_t Seconds(const LocalTime& t) {
    return int64_t(DayNumber(t)) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// A label value: backslash, double quote and line end escaped.
std::string Label(const std::string& text) {
    std::string out;
    for (char c : text) {
        // A backslash goes before a quote or a backslash, and then the character itself is added
        // below, so a"b becomes a\"b.
        if (c == '\\' || c == '"') out += '\\';
        // A line end becomes the two characters \n and the raw one is dropped, which keeps each
        // sample on one line.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

// The installation's key, written as the header's "01A". The same key labels the samples, looks up
// the alert state and is handed to the command, so all three must agree on it.
std::string Installation(const InstallationStatus& i) { return TwoDigits(i.representative) + i.point; }

// Holds only pointers. The texts must outlive the Metric, which holds here because every one is a
// string literal.
struct Metric {
    const char* name;
    const char* help;
};

// Puts a comma between words but none before the first, so {"overdue","refused"} gives
// "overdue,refused". An empty list gives "", which is also what AlertChanges uses for an
// installation with no saved entry.
std::string Join(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : ",") + w;
    return out;
}

} // namespace

std::string PrometheusText(const NetworkStatus& status) {
    std::string out;
    // Writes the HELP and TYPE lines of one family once, before its samples. Every family here is
    // a gauge.
    auto family = [&](const Metric& m) {
        out += std::string("# HELP ") + m.name + " " + m.help + "\n# TYPE " + m.name + " gauge\n";
    };
    // Writes one sample line with the installation key and the escaped name as labels. Only the
    // name goes through Label.
    auto sample = [&](const char* name, const InstallationStatus& i, int64_t value) {
        out += std::string(name) + "{installation=\"" + Installation(i) + "\",name=\"" + Label(i.name) +
               "\"} " + std::to_string(value) + "\n";
    };
    using Value = int64_t (*)(const InstallationStatus&, const NetworkStatus&);
    // Ties a metric to how its value is taken. A null present test means every installation gets a
    // sample.
    struct Family {
        Metric metric;
        Value value;
        bool (*present)(const InstallationStatus&);
    };
    // The families are written in this order. A family's header is written even when no
    // installation passes its present test.
    const Family families[] = {
        {{"orvancom_seconds_since_contact",
          "Seconds since the installation's last acknowledged contact (a package of it imported)."},
         [](const InstallationStatus& i, const NetworkStatus& s) {
             // A last contact later than now gives 0 rather than a negative span. The dereference
             // relies on the present test below, which skips installations without a last contact.
             return std::max<int64_t>(0, Seconds(s.now) - Seconds(*i.last_contact));
         },
         [](const InstallationStatus& i) { return i.last_contact.has_value(); }},
        {{"orvancom_packages_waiting_for_installation",
          "Packages of the head office for the installation waiting on the server."},
         [](const InstallationStatus& i, const NetworkStatus&) { return int64_t(i.waiting_for_it.size()); },
         nullptr},
        {{"orvancom_packages_waiting_from_installation",
          "Packages of the installation waiting on the server for the head office."},
         [](const InstallationStatus& i, const NetworkStatus&) { return int64_t(i.waiting_from_it.size()); },
         nullptr},
        {{"orvancom_packages_unacknowledged", "Packages sent to the installation that no receipt named yet."},
         [](const InstallationStatus& i, const NetworkStatus&) { return int64_t(i.unacknowledged.size()); },
         nullptr},
        {{"orvancom_packages_kept_aside", "Packages of the installation kept aside in bkp/."},
         [](const InstallationStatus& i, const NetworkStatus&) { return int64_t(i.kept_aside.size()); },
         nullptr},
        {{"orvancom_packages_refused", "Packages of the installation refused since the last one imported."},
         [](const InstallationStatus& i, const NetworkStatus&) { return int64_t(i.refused.size()); },
         nullptr},
        {{"orvancom_package_vanished", "1 when a package sent to the installation vanished from the server."},
         [](const InstallationStatus& i, const NetworkStatus&) { return int64_t(i.vanished); },
         nullptr},
        {{"orvancom_installation_enabled", "1 when the installation takes part in the exchange."},
         [](const InstallationStatus& i, const NetworkStatus&) { return int64_t(i.enabled && i.configured); },
         nullptr},
    };
    // Each family's header is followed at once by all of its samples, so the lines of one metric
    // stay together as the text format requires.
    for (const Family& f : families) {
        family(f.metric);
        for (const InstallationStatus& i : status.installations)
            if (!f.present || f.present(i)) sample(f.metric.name, i, f.value(i, status));
    }
    // The server-read gauge is written every time, even when there are no installations.
    family({"orvancom_server_read", "1 when the status read the server's listing."});
    out += "orvancom_server_read " + std::to_string(int(status.server_read)) + "\n";
    // Both last-run families are left out entirely when no last run time is known.
    if (status.last_run_at) {
        family({"orvancom_last_run_seconds_ago", "Seconds since the head office's last run ended."});
        out += "orvancom_last_run_seconds_ago " +
               std::to_string(std::max<int64_t>(0, Seconds(status.now) - Seconds(*status.last_run_at))) +
               "\n";
        family({"orvancom_last_run_success", "1 when the head office's last run completed."});
        // An unknown outcome is written as 0, the same as a run that did not complete.
        out += "orvancom_last_run_success " + std::to_string(int(status.last_run_completed.value_or(false))) +
               "\n";
    }
    return out;
}

// An unknown or disabled installation gets no problems. So one with problems that is then disabled
// is reported as recovered at the next look.
std::vector<std::string> Problems(const InstallationStatus& i, int overdue_days) {
    std::vector<std::string> problems;
    if (!i.configured || !i.enabled) return problems;
    // The problems are pushed in a fixed order, so the same set always joins to the same string.
    // AlertChanges relies on this when it compares.
    if (Overdue(i, overdue_days)) problems.push_back("overdue");
    if (!i.refused.empty()) problems.push_back("refused");
    if (i.vanished) problems.push_back("vanished");
    return problems;
}

// A missing file, a size error or a file over 1 MiB gives an empty state, and then every current
// problem counts as a change.
AlertState ReadAlertState(const std::string& path) {
    AlertState state;
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) > (1 << 20) || ec) return state;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Drops a trailing carriage return, so a file saved with CRLF line ends reads the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t tab = line.find('\t');
        // Skips blank lines, comment lines and lines without a tab. Only the first tab splits a
        // line, and when a key appears twice the later line wins.
        if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
        state[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return state;
}

// Installations without problems are left out. They read back as missing, which AlertChanges
// treats the same as "". The heading starts with # so ReadAlertState skips it.
bool WriteAlertState(const AlertState& state, const std::string& path) {
    std::ostringstream out;
    out << "# installation\tproblems handed to the --notify command\n";
    for (const auto& [installation, problems] : state)
        if (!problems.empty()) out << installation << "\t" << problems << "\n";
    return ReplaceFile(path, out.str());
}

std::vector<AlertChange> AlertChanges(const NetworkStatus& status, const AlertState& state,
                                      int overdue_days) {
    std::vector<AlertChange> changes;
    for (const InstallationStatus& i : status.installations) {
        // Compares joined strings, so any added, removed or different problem counts as a change.
        const std::string now = Join(Problems(i, overdue_days));
        auto it = state.find(Installation(i));
        // A missing entry counts as no problems, so an installation that is fine and was never
        // saved produces no change.
        const std::string before = it == state.end() ? "" : it->second;
        if (now == before) continue;
        // The change points into status.installations, so it stays valid only while status lives
        // and that vector is left alone.
        changes.push_back({now.empty() ? "recovered" : "problem", &i, now, before});
    }
    return changes;
}

// An unknown last contact or silence is passed as an empty string.
std::vector<std::pair<std::string, std::string>> AlertEnvironment(const AlertChange& c) {
    // Expects a change made by AlertChanges, whose installation pointer is set.
    const InstallationStatus& i = *c.installation;
    return {{"ORVANCOM_EVENT", c.event},
            {"ORVANCOM_INSTALLATION", Installation(i)},
            {"ORVANCOM_NAME", i.name},
            {"ORVANCOM_PROBLEMS", c.problems},
            {"ORVANCOM_PREVIOUS", c.before},
            {"ORVANCOM_LAST_CONTACT", i.last_contact ? IsoTime(*i.last_contact) : ""},
            {"ORVANCOM_DAYS_SILENT", i.days_silent ? std::to_string(*i.days_silent) : ""}};
}

// Gives the same facts as AlertEnvironment, but an unknown last contact or silence becomes null.
// It adds the status text and ends with a line end.
std::string AlertJson(const AlertChange& c, const NetworkStatus& status) {
    const InstallationStatus& i = *c.installation;
    return "{\"event\":" + JsonString(c.event) + ",\"installation\":" + JsonString(Installation(i)) +
           ",\"name\":" + JsonString(i.name) + ",\"problems\":" + JsonString(c.problems) +
           ",\"previous\":" + JsonString(c.before) +
           ",\"last_contact\":" + (i.last_contact ? JsonString(IsoTime(*i.last_contact)) : "null") +
           ",\"days_silent\":" + (i.days_silent ? std::to_string(*i.days_silent) : "null") +
           ",\"status\":" + JsonString(InstallationText(i, status.server_read)) + "}\n";
}

} // namespace orvan
