// Received packages: their local names, their download, the look into them before extraction, and keeping
// aside those that cannot be loaded.
#include "received_packages.h"
#include "steps.h"

#include "common/log.h"
#include "cp1252.h"
#include "sealing.h"
#include "security/sealed_file.h"
#include "services/ftp_session.h"
#include "status/delivery_ledger.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace orvan {

namespace {

bool IsPlainChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

bool IsPlainName(std::string_view name) {
    return !name.empty() && name.size() <= kPlainNameChars && name[0] != '.' &&
           std::all_of(name.begin(), name.end(), IsPlainChar);
}

// FNV-1a over the bytes: the same name always gives the same digest; two names of one run practically never
// share one.
uint64_t Digest(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// ASCII without regard to case, as the archive libraries compare item names.
bool SameItemName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::string Megabytes(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

// The extension of a file name, from its last "." on ("" without one).
std::string_view Extension(std::string_view name) {
    size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

} // namespace

std::string LocalPackageName(std::string_view server_name) {
    if (IsPlainName(server_name)) return std::string(server_name);
    // The extension stays when it is plain and short (".usr", ".adm"), so the package keeps its kind.
    std::string_view extension = Extension(server_name);
    if (extension.size() > 8 || !std::all_of(extension.begin(), extension.end(), IsPlainChar)) extension = {};
    std::string_view stem = server_name.substr(0, server_name.size() - extension.size());
    std::string local;
    for (char c : stem.substr(0, 32)) local += IsPlainChar(c) ? c : '_';
    if (!local.empty() && local[0] == '.') local[0] = '_';
    char digest[20];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(Digest(server_name)));
    return local + "_" + digest + std::string(extension);
}

Download ReceivePackage(RunContext& run, const std::string& name) {
    run.remote_file = name;
    run.local_file = TmpPath(LocalPackageName(name));
    Show(run, "Recebendo arquivo " + name + " de " + run.server + "...");
    Log(run, "Recebendo arquivo " + name + " de " + run.server);
    if (FtpGetFile(run.connection, run.remote_file, run.local_file, kMaxPackageBytes))
        return Download::Received;
    DeleteLocalFile(run.local_file);
    run.last_error = FtpLastError(run.connection);
    std::string text = "Erro ao receber arquivo (" + name + ") do servidor";
    std::string why;
    if (run.last_error == kFtpFileTooLarge) why = TooLargeText(name, kMaxPackageBytes);
    else if (run.last_error == kFtpNoSuchFile || run.last_error == kFtpCannotRetrieve)
        why = "O servidor não entrega " + name +
              " como arquivo (uma pasta, ou um arquivo que não existe mais).";
    // The run's log takes in the box; the cause of the failure follows it.
    if (why.empty()) {
        // The connection itself: no later entry would come either.
        if (run.last_error == kFtpTimedOut) text += "|" + TooSlowText();
        FtpErrorBox(run, text);
        run.FALHA = 1;
        return Download::Failed;
    }
    text += "|" + why + " Ele foi deixado no servidor.";
    FtpErrorBox(run, text);
    run.set_aside.push_back(name + ": deixado no servidor");
    return Download::LeftOnServer;
}

const ArchiveItem* FirstItemThatDoesNotFit(const std::vector<ArchiveItem>& items,
                                           std::span<const std::string_view> wanted, uint64_t free_bytes,
                                           uint64_t max_item) {
    const uint64_t room = free_bytes > kFreeSpaceReserve ? free_bytes - kFreeSpaceReserve : 0;
    uint64_t total = 0;
    for (const ArchiveItem& item : items) {
        bool is_wanted = std::any_of(wanted.begin(), wanted.end(),
                                     [&](std::string_view w) { return SameItemName(item.name, w); });
        if (!is_wanted) continue;
        if (item.size > max_item || item.size > room - total) return &item;
        total += item.size;
    }
    return nullptr;
}

std::optional<std::string> CheckPackageItems(RunContext& run, const std::string& name,
                                             std::span<const std::string_view> wanted) {
    const std::string package = TmpPath(LocalPackageName(name));
    std::vector<ArchiveItem> items;
    if (!TestArchive(run.ui, package, items)) return "o arquivo está danificado ou não é um pacote";
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (SameItemName(items[i].name, items[j].name))
                return "o pacote tem dois itens chamados " + cp1252_to_utf8(items[i].name);
    std::error_code ec;
    std::filesystem::space_info space = std::filesystem::space(kTmpFolder, ec);
    if (ec) return "não foi possível saber o espaço livre em " + std::string(kTmpFolder);
    const ArchiveItem* misfit = FirstItemThatDoesNotFit(items, wanted, space.available);
    if (!misfit) return std::nullopt;
    if (misfit->size > kMaxItemBytes)
        return "o item " + cp1252_to_utf8(misfit->name) + " tem " + Megabytes(misfit->size) +
               ", mais que o limite de " + Megabytes(kMaxItemBytes) + " por item";
    return "não há espaço livre em disco para o item " + cp1252_to_utf8(misfit->name) + " (" +
           Megabytes(misfit->size) + ")";
}

bool KeepPackageAside(RunContext& run, const std::string& name, std::string_view reason) {
    const std::string local = LocalPackageName(name);
    if (!CopyToBackup(run, local)) return false;
    const std::string text = "O arquivo " + name + " não foi importado (" + std::string(reason) +
                             "); uma cópia foi guardada em " + BackupPath(local) + ".";
    ShowNotice(run.ui, text); // the run's log takes it in
    run.set_aside.push_back(name + ": guardado em " + BackupPath(local));
    PruneKeptPackages(run, local);
    return true;
}

void DiscardRefusedFile(RunContext& run, const std::string& name, std::string_view reason) {
    const std::string local = TmpPath(LocalPackageName(name));
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(local, ec);
    const std::string text = "O arquivo " + name + " (" + (ec ? std::string("?") : std::to_string(size)) +
                             " bytes) foi descartado: " + std::string(reason) + ".";
    Show(run, text);
    Log(run, text);
    DeleteLocalFile(local);
}

namespace {

// Whose a package kept aside in bkp/ is, for the bounds: its sender, "matriz" at a representative, or "?",
// nobody's.
std::string KeptGroup(const std::string& name, const std::vector<std::string>& proven_senders) {
    // A file that is no package at all (neither an archive nor a sealed file) is nobody's.
    char head[2] = {};
    {
        std::ifstream in(BackupPath(name), std::ios::binary);
        in.read(head, sizeof head);
    }
    if (!(head[0] == 'Z' && head[1] == 'R') && !IsSealedFile(BackupPath(name))) return "?";
    if (Extension(name) == ".adm") return "matriz"; // a representative keeps only the head office's
    const std::string sender = PackageSender(name);
    const bool proven =
        std::find(proven_senders.begin(), proven_senders.end(), sender) != proven_senders.end();
    return proven ? sender : "?";
}

} // namespace

void PruneKeptPackages(RunContext& run, const std::string& kept, std::size_t max_count, uint64_t max_bytes) {
    struct Kept {
        std::filesystem::file_time_type time;
        std::string name;
        uint64_t size;
    };
    const std::string_view extension = Extension(kept);
    if (extension.empty()) return;
    // The senders whose packages were imported before: each has bounds of its own.
    std::vector<std::string> proven;
    for (const LedgerEntry& e : DeliveryLedger::Read().entries)
        if (e.kind == LedgerKind::Imported) proven.push_back(e.installation);
    const std::string group = KeptGroup(kept, proven);
    std::vector<Kept> packages;
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(kBackupFolder, ec)) {
        std::string file = entry.path().filename().string();
        std::error_code entry_ec;
        if (file == kept || Extension(file) != extension || !entry.is_regular_file(entry_ec)) continue;
        uint64_t size = entry.file_size(entry_ec);
        auto time = entry.last_write_time(entry_ec);
        if (entry_ec || KeptGroup(file, proven) != group) continue;
        packages.push_back({time, file, size});
        total += size;
    }
    if (ec) return;
    std::error_code kept_ec;
    total += std::filesystem::file_size(BackupPath(kept), kept_ec);
    // Oldest first; within one moment, by name, as package names carry their moment.
    std::sort(packages.begin(), packages.end(), [](const Kept& a, const Kept& b) {
        return a.time != b.time ? a.time < b.time : a.name < b.name;
    });
    size_t count = packages.size() + 1;
    for (const Kept& old : packages) {
        if (count <= max_count && total <= max_bytes) break;
        std::error_code remove_ec;
        if (!std::filesystem::remove(BackupPath(old.name), remove_ec)) continue;
        Log(run, "Pacote guardado " + BackupPath(old.name) + " removido (limite de " +
                     std::to_string(max_count) + " pacotes ou " + Megabytes(max_bytes) + " guardados)");
        --count;
        total -= old.size;
    }
}

} // namespace orvan
