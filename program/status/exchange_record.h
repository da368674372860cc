// The head office's record of exchanges, dados/trocas.txt: for each installation, the last package the head
// office put on the server for it and the last package it received from it, with the orders and new clients
// that package carried. The log says the same in passing, among everything else of every run, and the
// packages themselves leave the server and tmp/ once handled; this record keeps what the status of the
// network needs, one line per installation, so it stays small however long the network runs.
//
// The file is text, one installation per line, fields separated by tabs ("-" for an empty one):
//
//   representative, point, sent, sent_at, received, received_at, orders, new_clients, imported
//   07  B  07B_20261213_104951.adm  2026-12-13T10:49:52  07B_20261213_110205.usr  2026-12-13T11:30:00  3  1 1
//
// Lines starting with "#" are comments. It is replaced whole (written beside and renamed into place), so a
// reader never sees half of it; only a run writes it, and a run holds the installation's lock.
#pragma once

#include "common/user_interface.h"
#include "run/clock.h"

#include <optional>
#include <string>
#include <vector>

namespace orvan {

inline constexpr const char* kExchangeRecordFile = "dados/trocas.txt";

struct InstallationRecord {
    int representative = 0;
    std::string point; // "" for a single installation
    // The last package put on the server for the installation, under its name there, and when.
    std::string sent;
    std::optional<LocalTime> sent_at;
    // The last package received from the installation, when, what it carried, and whether it was imported
    // (false: kept aside in bkp/).
    std::string received;
    std::optional<LocalTime> received_at;
    int orders = 0;
    int new_clients = 0;
    bool imported = false;
};

// The record's lines; empty when there is no record. Lines that cannot be read are left out.
std::vector<InstallationRecord> ReadExchangeRecord(const std::string& path = kExchangeRecordFile);

// Notes that the package `remote` (its name on the server) was put there at `at`. A name that is no
// package name of an installation is not noted. When the record cannot be written, orvancom.log says so
// and the run goes on.
void RecordSentPackage(UserInterface& ui, const std::string& remote, const LocalTime& at,
                       const std::string& path = kExchangeRecordFile);

// Notes that the package `name` was received at `at`, with the orders and new clients it carried, and
// whether it was imported.
void RecordReceivedPackage(UserInterface& ui, const std::string& name, const LocalTime& at, int orders,
                           int new_clients, bool imported, const std::string& path = kExchangeRecordFile);

} // namespace orvan
