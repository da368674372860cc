// The head office's record of exchanges: reading it, and noting a package sent or received.
#include "status/exchange_record.h"
#include "common/log.h"
#include "common/replace_file.h"
#include "common/text.h"
#include "status/package_names.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

namespace orvan {

namespace {

// The record holds one line per installation: at most 99 representatives of up to 26 points. Anything much
// larger is not a record this program wrote, and is not read.
constexpr std::uintmax_t kMaxRecordBytes = 1 << 20;

// std::getline drops an empty last field, so a line ending in a tab yields one field fewer and
// ParseLine rejects it.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

// Empty text is written as "-" and read back as empty, so no field of a line is empty.
std::string Field(const std::string& text) { return text.empty() ? "-" : text; }
std::string Text(const std::string& field) { return field == "-" ? "" : field; }

// A line needs nine fields, a representative from 0 to 99, and a point that is empty or one letter
// from A to Z. The imported flag is true for any number but 0.
std::optional<InstallationRecord> ParseLine(const std::string& line) {
    std::vector<std::string> f = SplitTabs(line);
    if (f.size() != 9) return std::nullopt;
    InstallationRecord r;
    if (!ParseCount(f[0], r.representative) || r.representative > 99) return std::nullopt;
    r.point = Text(f[1]);
    if (r.point.size() > 1 || (r.point.size() == 1 && (r.point[0] < 'A' || r.point[0] > 'Z')))
        return std::nullopt;
    r.sent = Text(f[2]);
    r.sent_at = ParseIsoTime(f[3]);
    r.received = Text(f[4]);
    r.received_at = ParseIsoTime(f[5]);
    int imported = 0;
    if (!ParseCount(f[6], r.orders) || !ParseCount(f[7], r.new_clients) || !ParseCount(f[8], imported))
        return std::nullopt;
    r.imported = imported != 0;
    return r;
}

std::string FormatLine(const InstallationRecord& r) {
    char number[8];
    // The representative is padded to two digits, so 7 is written "07".
    std::snprintf(number, sizeof number, "%02d", r.representative);
    return std::string(number) + "\t" + Field(r.point) + "\t" + Field(r.sent) + "\t" +
           (r.sent_at ? IsoTime(*r.sent_at) : "-") + "\t" + Field(r.received) + "\t" +
           (r.received_at ? IsoTime(*r.received_at) : "-") + "\t" + std::to_string(r.orders) + "\t" +
           std::to_string(r.new_clients) + "\t" + (r.imported ? "1" : "0") + "\n";
}

// Replaces the record with `records`, sorted by installation: written beside, then renamed into place.
bool WriteRecord(const std::string& path, std::vector<InstallationRecord> records) {
    // Sorting by representative and then point puts a single installation ("") before its lettered
    // points: 07, 07A, 07B.
    std::sort(records.begin(), records.end(), [](const InstallationRecord& a, const InstallationRecord& b) {
        return std::tie(a.representative, a.point) < std::tie(b.representative, b.point);
    });
    std::ostringstream out;
    out << "# "
           "representative\tpoint\tsent\tsent_at\treceived\treceived_at\torders\tnew_clients\timported\n";
    for (const InstallationRecord& r : records) out << FormatLine(r);
    return ReplaceFile(path, out.str());
}

// Updates the line of the package's installation (adding one when there is none) and writes the record.
template <typename Change>
void UpdateRecord(UserInterface& ui, const std::string& path, const std::string& name, Change change) {
    // A name that ParsePackageName rejects changes nothing and logs nothing.
    std::optional<PackageName> package = ParsePackageName(name);
    if (!package) return;
    // Each update reads the whole record and writes it all back, so one call changes one
    // installation's line and keeps the other lines.
    std::vector<InstallationRecord> records = ReadExchangeRecord(path);
    auto it = std::find_if(records.begin(), records.end(), [&](const InstallationRecord& r) {
        return r.representative == package->representative && r.point == package->point;
    });
    if (it == records.end()) {
        records.push_back({});
        // The iterator is taken again after push_back, because push_back may move the vector's
        // elements.
        it = records.end() - 1;
        it->representative = package->representative;
        it->point = package->point;
    }
    change(*it);
    // A failed write is only logged, with the record's path and the package name; the caller is
    // not told.
    if (!WriteRecord(path, std::move(records)))
        WriteLog(ui, "Erro ao gravar o registro de trocas " + path + " (pacote " + name + ")");
}

} // namespace

// A missing record, or one larger than kMaxRecordBytes, reads as empty. Trailing carriage returns
// are dropped and "#" lines are skipped.
std::vector<InstallationRecord> ReadExchangeRecord(const std::string& path) {
    std::vector<InstallationRecord> records;
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxRecordBytes) return records;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (std::optional<InstallationRecord> r = ParseLine(line)) records.push_back(std::move(*r));
    }
    return records;
}

void RecordSentPackage(UserInterface& ui, const std::string& remote, const LocalTime& at,
                       const std::string& path) {
    // Only the sent fields change, so the installation's last received package stays on its line.
    UpdateRecord(ui, path, remote, [&](InstallationRecord& r) {
        r.sent = remote;
        r.sent_at = at;
    });
}

void RecordReceivedPackage(UserInterface& ui, const std::string& name, const LocalTime& at, int orders,
                           int new_clients, bool imported, const std::string& path) {
    // Orders, new clients and the imported flag are replaced by this package's values, not added
    // to earlier ones.
    UpdateRecord(ui, path, name, [&](InstallationRecord& r) {
        r.received = name;
        r.received_at = at;
        r.orders = orders;
        r.new_clients = new_clients;
        r.imported = imported;
    });
}

} // namespace orvan
