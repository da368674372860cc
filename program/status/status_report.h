// The status of the network written out: as text for a person (orvancom-cli status, the status window)
// and as JSON for a program (orvancom-cli status --json).
#pragma once

#include "status/network_status.h"

#include <string>

namespace orvan {

// "13/12/2026 10:49:51".
std::string DisplayTime(const LocalTime& time);

// The status of one installation as lines of text (UTF-8), its heading first ("01A João da Silva").
std::string InstallationText(const InstallationStatus& installation, bool server_read);

// The whole status: a heading with the moment and whether the server was read, then every installation.
std::string StatusText(const NetworkStatus& status);

// A JSON list with one object per installation: representative (number), point (letter or ""), name,
// enabled, known, last_sent (name or null), last_sent_at, package_waiting (true, false, or null when the
// server was not read), waiting_for_it (names), last_received (name or null), last_received_at, orders,
// new_clients, imported, waiting_from_it (names), kept_aside (names), last_contact (ISO 8601 local time or
// null), days_silent (number or null), revoked (its key was revoked in a secure network).
std::string StatusJson(const NetworkStatus& status);

} // namespace orvan
