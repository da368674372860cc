// Removing what runs leave in tmp/.
#include "run/run_leftovers.h"

#include <filesystem>
#include <string>

namespace orvan {

namespace {

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

bool IsRunLeftover(std::string_view name) {
    // A download cut short; a file sealed for upload or opened from the server when the run was killed.
    if (EndsWith(name, ".part") || EndsWith(name, ".selado") || EndsWith(name, ".aberto")) return true;
    for (std::string_view companion : {"-wal", "-shm", "-journal"})
        if (EndsWith(name, companion)) name.remove_suffix(companion.size());
    return EndsWith(name, ".sap") || EndsWith(name, ".adm") || EndsWith(name, ".usr");
}

bool IsRunLeftoverFolder(std::string_view name) {
    return name.size() == 2 && name[0] >= '0' && name[0] <= '9' && name[1] >= '0' && name[1] <= '9';
}

namespace {

// Removes the leftovers among the files of `folder`. A download that the line cut short keeps its part
// beside the note of the server's file it belongs to ("<name>.part.origem"): the next run continues it.
// A note without its part goes.
void RemoveLeftoversIn(const std::filesystem::path& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code ignored;
        if (!entry.is_regular_file(ignored)) continue;
        const std::string path = entry.path().string();
        const std::string name = entry.path().filename().string();
        if (EndsWith(name, ".part.origem")) {
            if (!std::filesystem::exists(path.substr(0, path.size() - 7), ignored))
                std::filesystem::remove(entry.path(), ignored);
        } else if (EndsWith(name, ".part") && std::filesystem::exists(path + ".origem", ignored)) {
            continue;
        } else if (IsRunLeftover(name)) {
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

} // namespace

void RemoveRunLeftovers() {
    RemoveLeftoversIn("tmp");
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("tmp", ec)) {
        std::error_code ignored;
        if (!entry.is_directory(ignored) || !IsRunLeftoverFolder(entry.path().filename().string())) continue;
        RemoveLeftoversIn(entry.path());
        std::filesystem::remove(entry.path(), ignored); // only when nothing else is left in it
    }
}

} // namespace orvan
