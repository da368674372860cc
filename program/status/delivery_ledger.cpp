// The ledger of deliveries: read, bounded, written, and the receipts it gives and takes.
#include "status/delivery_ledger.h"
#include "common/replace_file.h"
#include "common/text.h"
#include "status/package_names.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

namespace orvan {

namespace {

// Far more than kLedgerEntriesKept lines for every installation of a network: anything larger is no ledger
// this program wrote.
constexpr std::uintmax_t kMaxLedgerBytes = 8 << 20;

// Empty text becomes "-" so that no field is empty, and tabs and line breaks become spaces so a
// value cannot split the line. Text undoes only the "-", so a value that was just "-" reads back
// as empty.
std::string Field(const std::string& text) {
    if (text.empty()) return "-";
    std::string out = text;
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}
std::string Text(const std::string& field) { return field == "-" ? "" : field; }
std::string Time(const std::optional<LocalTime>& t) { return t ? IsoTime(*t) : "-"; }

// A line needs exactly ten tab-separated fields, a kind letter among E, I, R, X and L, an
// installation of at most three characters, a name, and counts that ParseCount accepts; otherwise
// the result is nullopt and Read skips the line.
std::optional<LedgerEntry> ParseLine(const std::string& line) {
    std::vector<std::string> f;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) f.push_back(field);
    if (f.size() != 10 || f[0].size() != 1 || std::string("EIRXL").find(f[0][0]) == std::string::npos)
        return std::nullopt;
    LedgerEntry e;
    e.kind = LedgerKind(f[0][0]);
    e.installation = Text(f[1]);
    e.name = Text(f[2]);
    e.digest = Text(f[3]);
    e.at = ParseIsoTime(f[4]);
    e.acknowledged = ParseIsoTime(f[5]);
    e.gone = ParseIsoTime(f[6]);
    if (e.installation.size() > 3 || e.name.empty() || !ParseCount(f[7], e.count) ||
        !ParseCount(f[8], e.clients))
        return std::nullopt;
    e.note = Text(f[9]);
    return e;
}

// Negative counts are written as 0. The note is the last field and is never empty, so std::getline
// in ParseLine still finds ten fields.
std::string FormatLine(const LedgerEntry& e) {
    return std::string(1, char(e.kind)) + "\t" + Field(e.installation) + "\t" + Field(e.name) + "\t" +
           Field(e.digest) + "\t" + Time(e.at) + "\t" + Time(e.acknowledged) + "\t" + Time(e.gone) + "\t" +
           std::to_string(std::max(0, e.count)) + "\t" + std::to_string(std::max(0, e.clients)) + "\t" +
           Field(e.note) + "\n";
}

} // namespace

LedgerEntry NewEntry(LedgerKind kind, std::string installation, std::string name, std::string digest,
                     const LocalTime& at) {
    LedgerEntry e;
    e.kind = kind;
    e.installation = std::move(installation);
    e.name = std::move(name);
    e.digest = std::move(digest);
    e.at = at;
    return e;
}

// True only when a is strictly later than b, comparing from the year down to the second; equal
// moments give false.
bool LaterThan(const LocalTime& a, const LocalTime& b) {
    return std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second) <
           std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second);
}

// A missing file, an unreadable size or a size above kMaxLedgerBytes gives an empty ledger. A
// trailing carriage return is dropped so CRLF files read the same, and "#" lines such as the
// header are skipped.
DeliveryLedger DeliveryLedger::Read(const std::string& path) {
    DeliveryLedger ledger;
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxLedgerBytes) return ledger;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (std::optional<LedgerEntry> e = ParseLine(line)) ledger.entries.push_back(std::move(*e));
    }
    return ledger;
}

bool DeliveryLedger::write(const std::string& path) {
    // The newest kLedgerEntriesKept of each installation and kind stay, in their order.
    std::map<std::pair<std::string, char>, std::size_t> seen;
    std::vector<bool> keep(entries.size());
    // The walk runs from the end and counts per installation and kind, newest first. With 32 sent
    // entries for "01A", the two oldest reach counts 31 and 32 and are dropped. The trimming
    // changes entries even when ReplaceFile then fails.
    for (std::size_t i = entries.size(); i-- > 0;)
        keep[i] = ++seen[{entries[i].installation, char(entries[i].kind)}] <= kLedgerEntriesKept;
    std::vector<LedgerEntry> kept;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (keep[i]) kept.push_back(std::move(entries[i]));
    entries = std::move(kept);

    std::ostringstream out;
    out << "# kind\tinstallation\tname\tdigest\tat\tacknowledged\tgone\tcount\tclients\tnote\n";
    for (const LedgerEntry& e : entries) out << FormatLine(e);
    return ReplaceFile(path, out.str());
}

// An empty digest never matches, so entries without one are not confused. The search runs from the
// end, so the newest match wins.
LedgerEntry* DeliveryLedger::find_digest(LedgerKind kind, const std::string& digest) {
    if (digest.empty()) return nullptr;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->kind == kind && it->digest == digest) return &*it;
    return nullptr;
}

LedgerEntry* DeliveryLedger::find_name(LedgerKind kind, const std::string& installation,
                                       const std::string& name) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->kind == kind && it->installation == installation && it->name == name) return &*it;
    return nullptr;
}

// For each installation, imported, repeated or loaded entries that have a digest are taken newest
// first, up to kReceiptsPerInstallation, and then added oldest first.
std::vector<Receipt> DeliveryLedger::receipts(const std::vector<std::string>& installations) const {
    std::vector<Receipt> out;
    for (const std::string& installation : installations) {
        std::vector<Receipt> newest;
        for (auto it = entries.rbegin(); it != entries.rend() && newest.size() < kReceiptsPerInstallation;
             ++it) {
            const bool taken = it->kind == LedgerKind::Imported || it->kind == LedgerKind::Repeated ||
                               it->kind == LedgerKind::Loaded;
            if (taken && it->installation == installation && !it->digest.empty())
                newest.push_back({it->name, it->digest});
        }
        out.insert(out.end(), newest.rbegin(), newest.rend());
    }
    return out;
}

// Entries already acknowledged keep their first time and are not counted: receipts naming two
// pending entries and one acknowledged earlier return 2. A digest match counts only when the entry
// has a digest.
int DeliveryLedger::acknowledge(const std::string& installation, const std::vector<Receipt>& receipts,
                                const LocalTime& at) {
    int newly = 0;
    for (LedgerEntry& e : entries) {
        if (e.kind != LedgerKind::Sent || e.installation != installation || e.acknowledged) continue;
        const bool named = std::any_of(receipts.begin(), receipts.end(), [&](const Receipt& r) {
            return r.name == e.name || (!e.digest.empty() && r.digest == e.digest);
        });
        if (!named) continue;
        e.acknowledged = at;
        ++newly;
    }
    return newly;
}

} // namespace orvan
