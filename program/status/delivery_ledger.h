// The ledger of deliveries, dados/entregas.txt: what this installation sent to the other side and whether a
// receipt came back for it, and what it took from the other side, by name and content digest. Both sides
// keep one:
//
//  - the head office notes each package and settings file it put on the server for an installation, each
//    ".usr" it imported (its content digest is what makes a package sent again import as nothing new), each
//    it took as a repeat of one imported before, and each it refused, with the reason;
//  - a representative's installation notes each ".usr" it sent, until a receipt names it, and each ".adm"
//    and settings file it loaded, which its next packages acknowledge.
//
// The file is text, one entry per line, fields separated by tabs ("-" for an empty one):
//
//   kind installation name digest at acknowledged gone count clients note
//   E    01A          01A_20261213_104951.adm 6f0c...  2026-12-13T10:49:52  2026-12-13T11:30:00  -  0  0  -
//
// kind: E sent, I imported, R repeated, X refused, L loaded. Lines are kept in the order they were noted;
// the oldest of an installation's entries of one kind go beyond kLedgerEntriesKept, so the file stays small
// however long the network runs. It is replaced whole (written beside and renamed into place); only a run
// writes it, and a run holds the installation's lock.
#pragma once

#include "run/clock.h"
#include "status/receipts.h"

#include <optional>
#include <string>
#include <vector>

namespace orvan {

inline constexpr const char* kLedgerFile = "dados/entregas.txt";

enum class LedgerKind : char {
    Sent = 'E',     // put on the server for the other side
    Imported = 'I', // head office: a ".usr" whose orders and clients were imported
    Repeated = 'R', // head office: a ".usr" whose content was imported before: nothing new
    Refused = 'X',  // head office: a ".usr" that was not imported (note: why)
    Loaded = 'L',   // representative: an ".adm" or NN_config.adm that was loaded
};

struct LedgerEntry {
    LedgerKind kind = LedgerKind::Sent;
    std::string installation;    // whom it is from or for: "01A", "02"
    std::string name;            // its name on the server
    std::string digest;          // ContentDigest of its content
    std::optional<LocalTime> at; // when it was sent, imported, refused or loaded (this side's clock)
    std::optional<LocalTime> acknowledged; // sent: when a receipt of the other side named it
    std::optional<LocalTime> gone; // sent, at the head office: first found off the server, unacknowledged
    int count = 0;    // sent, at a representative: the head office's packages loaded since; imported: orders
    int clients = 0;  // imported: new clients
    std::string note; // refused: why; sent: kLostNote once the other side showed it never got it, or
                      // "reenviado como NAME" once it went up again
};

// An entry of `kind` noted at `at`, its other fields empty.
LedgerEntry NewEntry(LedgerKind kind, std::string installation, std::string name, std::string digest,
                     const LocalTime& at);

// The note of a package sent that the other side never got: it is sent again.
inline constexpr const char* kLostNote = "perdido";
inline constexpr const char* kResentNote = "reenviado como ";
// The note of an imported package that carried no receipts (an installation from before them).
inline constexpr const char* kNoReceiptsNote = "sem recibos";

// Entries kept per installation and kind: three times the receipts a package carries, and far more sent
// packages than wait for a receipt at any time. The head office writes the ledger once per package it
// takes, so its size is what an import costs beyond the package.
inline constexpr std::size_t kLedgerEntriesKept = 30;

struct DeliveryLedger {
    std::vector<LedgerEntry> entries;

    // The ledger at `path`; empty when there is none. Lines that cannot be read are left out.
    static DeliveryLedger Read(const std::string& path = kLedgerFile);
    // Writes it whole, keeping the newest kLedgerEntriesKept per installation and kind. False when it
    // could not be written (the file is then as it was).
    bool write(const std::string& path = kLedgerFile);

    // The entry of content `digest` among those of `kind` (the newest), or null.
    LedgerEntry* find_digest(LedgerKind kind, const std::string& digest);
    // The newest entry of `kind` for `installation` named `name`, or null.
    LedgerEntry* find_name(LedgerKind kind, const std::string& installation, const std::string& name);

    // What a package for the installations `installations` acknowledges: the newest kReceiptsPerInstallation
    // entries of `kind` (imported and repeated at the head office, loaded at a representative) of each.
    std::vector<Receipt> receipts(const std::vector<std::string>& installations) const;

    // Marks the sent entries of `installation` that a receipt names (by name, or by digest: a package sent
    // again under another name carries the same content) as acknowledged at `at`. The number of entries
    // newly acknowledged.
    int acknowledge(const std::string& installation, const std::vector<Receipt>& receipts,
                    const LocalTime& at);
};

// The later of two moments.
bool LaterThan(const LocalTime& a, const LocalTime& b);

} // namespace orvan
