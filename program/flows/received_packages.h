// Packages that come from the server, before and after they are loaded: the local name each is handled
// under, the download that leaves an entry it cannot take on the server, the check of what a package holds
// before anything of it is extracted, and the package kept aside in bkp/ when it cannot be loaded.
//
// Everything here comes from outside. One entry or one package never stops a run: it is reported in its
// box and in the log, noted for the run's last box (RunContext::set_aside), and the run goes on with the
// next one.
#pragma once

#include "run/run_context.h"
#include "services/archive_calls.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// The name a package from the server is downloaded, tested and unpacked under, in tmp/, and kept under in
// bkp/. A short plain name (letters, digits, ".", "_" and "-", at most kPlainNameChars) is used as it is.
// Any other (too long for "tmp/NAME.part" on the file system or for the archive libraries' buffers, with
// accented or non-UTF-8 bytes, or a leading ".") becomes its plain characters, cut, with "_" in place of
// the others, a digest of all its bytes and its extension: "pedido_a__o_7f3a09c1d2e4b5a6.usr". The same
// bytes then reach the file system, the FTP client and both libraries.
inline constexpr std::size_t kPlainNameChars = 64;
std::string LocalPackageName(std::string_view server_name);

// What became of a download.
enum class Download {
    Received,     // tmp/LocalPackageName(name) holds the file
    LeftOnServer, // the server does not hand the entry over as a file (a folder, a file gone meanwhile) or
                  // it is larger than kMaxPackageBytes: reported, left where it is, the run goes on
    Failed,       // the connection failed: the box, FALHA; the flow ends
};

// Shows "Recebendo arquivo NAME de SERVER..." and logs it, and downloads the entry into tmp/. An entry left
// on the server has the box "Erro ao receber arquivo (NAME) do servidor" with a second line that says why
// and that it stays on the server, the same in the log, and a line in the run's last box. A failed one whose
// server stopped answering or sent too slowly says so in its box's second line (TooSlowText).
Download ReceivePackage(RunContext& run, const std::string& name);

// Bounds on extraction. An item is a table of one representative or of the head office's data for one, or
// the logo: 1 GiB refuses nothing real. A package's items together must leave kFreeSpaceReserve of the
// disk free, for the tables they are loaded into and for the other programs of the machine.
inline constexpr uint64_t kMaxItemBytes = uint64_t(1) << 30;
inline constexpr uint64_t kFreeSpaceReserve = uint64_t(64) << 20;

// The first of the `wanted` items of a package (in the package's order) that does not fit: larger than
// `max_item`, or, with the wanted items before it, more than `free_bytes` less kFreeSpaceReserve. Null when
// they all fit.
const ArchiveItem* FirstItemThatDoesNotFit(const std::vector<ArchiveItem>& items,
                                           std::span<const std::string_view> wanted, uint64_t free_bytes,
                                           uint64_t max_item = kMaxItemBytes);

// Looks into the package tmp/LOCAL before anything of it is extracted: every item header is read
// (TestArchive, with its box when the package is damaged), no two items may share a name, and the wanted
// items must fit (FirstItemThatDoesNotFit, against the free space of tmp/). Nothing when the wanted items
// may be extracted; otherwise the reason, for KeepPackageAside.
std::optional<std::string> CheckPackageItems(RunContext& run, const std::string& name,
                                             std::span<const std::string_view> wanted);

// A package from the server that this run does not load is kept aside: tmp/LOCAL is copied to bkp/LOCAL,
// the box "O arquivo NAME não foi importado (REASON); uma cópia foi guardada em bkp/LOCAL." says why and
// where (logged too), the run's last box lists it, and the oldest packages kept aside beyond the bounds
// below go. FALHA stays as it was: the other packages and the send go on. False (FALHA set, the box "Erro
// ao copiar o arquivo (LOCAL) para bkp/") when no copy could be made: the server copy must then stay.
bool KeepPackageAside(RunContext& run, const std::string& name, std::string_view reason);

// In a secure network a file that is not sealed by a trusted sender for its name (forged, unsigned, renamed,
// changed, sealed for someone else) is nobody's and is not kept: junk must not fill bkp/, and the sender of
// a genuine package keeps its own copy until a receipt names it. tmp/LOCAL is deleted and the log says once
// "O arquivo NAME (N bytes) foi descartado: REASON." (the history too); the caller then takes the file off
// the server.
void DiscardRefusedFile(RunContext& run, const std::string& name, std::string_view reason);

// At most this many packages kept aside stay in bkp/, and at most this many bytes of them, per sender:
// beyond either, the sender's oldest go first (the one just kept always stays). Packages kept aside are
// those in bkp/ with the received packages' extension (".usr" at the head office, ".adm" at a
// representative); the copies of the packages an installation sent carry the other one and are never
// touched. The senders are the installations whose packages the head office imported before (the ledger of
// deliveries), each with bounds of its own, and the head office at a representative; a file that is no
// package (neither an archive nor a sealed file), or that names a sender never proven, is nobody's, and
// what is nobody's shares one set of bounds: junk never evicts a genuine package.
inline constexpr std::size_t kMaxKeptPackages = 100;
inline constexpr uint64_t kMaxKeptBytes = uint64_t(512) << 20;

// Removes the oldest packages kept aside in bkp/ with the extension and the sender of `kept` (the one just
// kept, which stays) until at most `max_count` of them and `max_bytes` in all are left; each removal is
// logged.
void PruneKeptPackages(RunContext& run, const std::string& kept, std::size_t max_count = kMaxKeptPackages,
                       uint64_t max_bytes = kMaxKeptBytes);

} // namespace orvan
