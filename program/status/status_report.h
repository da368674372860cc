// The status of the network written out: as text for a person (orvancom-cli status, the status window)
// and as JSON for a program (orvancom-cli status --json).
#pragma once

#include "status/network_status.h"

#include <string>

namespace orvan {

// "13/12/2026 10:49:51".
std::string DisplayTime(const LocalTime& time);

// The words of an unacknowledged package's state ("desaparecido do servidor", ...).
std::string StateText(const std::string& state);

// What became of the last package sent to the installation, as the text after its name: confirmed by a
// receipt, waiting on the server, vanished, ...
std::string SentState(const InstallationStatus& installation, bool server_read);

// The same in one word, for a column: "confirmado", "aguardando", "desaparecido", "sem recibo", "perdido",
// "?" (the server was not read), or nothing when nothing was sent.
std::string SentStateWord(const InstallationStatus& installation, bool server_read);

// The status of one installation as lines of text (UTF-8), its heading first ("01A João da Silva").
std::string InstallationText(const InstallationStatus& installation, bool server_read);

// The whole status: a heading with the moment and whether the server was read, then every installation.
std::string StatusText(const NetworkStatus& status);

// A JSON string of UTF-8 text: quotes, backslashes and control characters escaped.
std::string JsonString(std::string_view text);

// A JSON list with one object per installation: representative (number), point (letter or ""), name,
// enabled, known, last_sent (name or null), last_sent_at, package_waiting (true, false, or null when the
// server was not read), waiting_for_it (names), last_received (name or null), last_received_at, orders,
// new_clients, imported, waiting_from_it (names), kept_aside (names), last_acknowledged (name or null),
// last_acknowledged_at, sends_receipts, unacknowledged (objects: name, sent_at, days, state), refused
// (objects: name, at, reason), vanished, last_contact (ISO 8601 local time or null), days_silent (number or
// null), revoked (its key was revoked in a secure network).
std::string StatusJson(const NetworkStatus& status);

} // namespace orvan
