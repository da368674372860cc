// Opening and making the output folder without following links below the destination; working files.
#include "output_folder.h"

#include "reader_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>

namespace vnl::reader {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Creates every missing folder along `folder`, parents first, following links: this is the caller's part
// of the path.
bool create_folders(const std::string& folder) {
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos < folder.size() && folder[pos] != '/') continue;
        std::string prefix = folder.substr(0, pos);
        struct stat info;
        if (stat(prefix.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return false;
            continue;
        }
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool is_link(int folder_fd, const std::string& name) {
    struct stat info;
    return fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

} // namespace

OutputFolder open_output_folder(const std::string& destination, const std::vector<std::string>& parts,
                                bool create) {
    OutputFolder out;
    if (create && !create_folders(destination)) {
        out.state = FolderState::CreateFailed;
        return out;
    }
    int fd = open(destination.c_str(), kFolderFlags);
    if (fd < 0) {
        if (create) out.state = FolderState::CreateFailed;
        else if (parts.empty() && path_exists(destination)) out.state = FolderState::NotFolder;
        return out;
    }
    std::string path = destination;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (path.empty() || path.back() != '/') path += '/';
        path += part;
        int next = openat(fd, part.c_str(), kFolderFlags | O_NOFOLLOW);
        if (next < 0 && errno == ENOENT && create) {
            if (mkdirat(fd, part.c_str(), 0777) == 0 || errno == EEXIST)
                next = openat(fd, part.c_str(), kFolderFlags | O_NOFOLLOW);
        }
        if (next < 0) {
            int error = errno;
            bool link = is_link(fd, part);
            close(fd);
            if (link) {
                out.state = FolderState::Link;
                out.at = path;
            } else if (create) {
                out.state = FolderState::CreateFailed;
            } else if (error != ENOENT && i + 1 == parts.size()) {
                out.state = FolderState::NotFolder; // the output folder's name is taken by a file
            }
            return out;
        }
        close(fd);
        fd = next;
    }
    out.state = FolderState::Open;
    out.fd = fd;
    return out;
}

int create_work_file(int folder_fd, std::string& name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::minstd_rand generator(
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^ getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = "VNL";
        for (int i = 0; i < 6; ++i) name += kLetters[generator() % (sizeof kLetters - 1)];
        int fd = openat(folder_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            if (fd < 0) name.clear();
            return fd;
        }
    }
    name.clear();
    return -1;
}

} // namespace vnl::reader
