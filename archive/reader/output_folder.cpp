// Opening and making the output folder without following links below the destination; working files.
#include "output_folder.h"

#include "reader_state.h"

#include <chrono>
#include <random>

namespace vnl::reader {
namespace {

// Creates every missing folder along `folder`, parents first, following links: this is the caller's part
// of the path.
bool create_folders(const std::string& folder) {
    // Each prefix ends just before a separator, or at the end of the path when pos equals its
    // size, so parents are checked before their children. Starting one past the drive part keeps a
    // bare root from being tested.
    for (size_t pos = os::drive_length(folder) + 1; pos <= folder.size(); ++pos) {
        if (pos < folder.size() && !os::is_separator(folder[pos])) continue;
        std::string prefix = folder.substr(0, pos);
        os::FileInfo info;
        if (os::info_of(prefix, info)) {
            // An existing entry that is not a folder cannot be descended into, so creation fails
            // rather than replacing it.
            if (!info.is_folder) return false;
            continue;
        }
        if (!os::make_folder(prefix)) return false;
    }
    return true;
}

} // namespace

OutputFolder open_output_folder(const std::string& destination, const std::vector<std::string>& parts,
                                bool create) {
    OutputFolder out;
    if (create && !create_folders(destination)) {
        out.state = FolderState::CreateFailed;
        return out;
    }
    os::Folder folder;
    if (os::Folder::open(destination, folder) != os::Folder::Open::Done) {
        // With `create` every folder should exist by now, so a failure to open is reported as a
        // failed creation; without it the state stays Missing unless the destination itself is a
        // non-folder.
        if (create) out.state = FolderState::CreateFailed;
        else if (parts.empty() && path_exists(destination)) out.state = FolderState::NotFolder;
        return out;
    }
    std::string path = destination;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // `path` is built only so a Link result can name the place where the link was met.
        if (path.empty() || !os::is_separator(path.back())) path += os::kSeparator;
        path += part;
        os::Folder next;
        os::Folder::Open opened = folder.open_child(part, create, next);
        if (opened != os::Folder::Open::Done) {
            if (opened == os::Folder::Open::Link) {
                out.state = FolderState::Link;
                out.at = path;
            } else if (create) {
                out.state = FolderState::CreateFailed;
            } else if (opened == os::Folder::Open::NotFolder && i + 1 == parts.size()) {
                out.state = FolderState::NotFolder; // the output folder's name is taken by a file
            }
            return out;
        }
        folder = std::move(next);
    }
    out.state = FolderState::Open;
    out.folder = std::move(folder);
    return out;
}

int create_work_file(const os::Folder& folder, std::string& name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The generator is seeded once per process, from the clock mixed with the process seed.
    static std::minstd_rand generator(static_cast<uint32_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ os::process_seed()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = "VNL";
        // sizeof counts the terminating zero, so one is subtracted and only the 62 letters and
        // digits are drawn.
        for (int i = 0; i < 6; ++i) name += kLetters[generator() % (sizeof kLetters - 1)];
        int fd = folder.create_child(name);
        os::FileInfo taken;
        // A name is retried only when creation failed and the name turns out to exist. A failure
        // with no entry of that name is not a collision, so -1 is returned at once with `name`
        // cleared.
        if (fd >= 0 || !folder.child_info(name, taken)) {
            if (fd < 0) name.clear();
            return fd;
        }
    }
    // All 100 attempts met an existing name.
    name.clear();
    return -1;
}

} // namespace vnl::reader
