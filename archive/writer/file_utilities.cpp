// The writer's file utilities: folder creation, temporary files, copying, the recorded directory, free
// space, existence and deletion. On Linux a path beginning with "/" stands where a drive's root would.
#include "file_utilities.h"

#include "file_handle.h"
#include "library_ui.h"
#include "path_text.h"
#include "whole_io.h"
#include "writer_state.h"

#include "vornel.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <random>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vnl::writer {
namespace {

constexpr size_t kCopyBufferSize = 16384;
constexpr size_t kSmallestCopyBuffer = 128;
constexpr size_t kTempNameBufferSize = 260; // the caller's buffer of VNL_CREATETMP

bool is_folder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::mt19937& random_numbers() {
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

// Creates a new empty file under the first of up to 1000 names from `next_name` that is not taken, with the
// permissions a new archive gets (0666 less the umask); its path goes to `name`.
template <typename NextName> bool create_new_file(NextName next_name, std::string& name) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string candidate = next_name();
        int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            name = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

} // namespace

bool path_exists(const char* path) {
    struct stat info;
    return path != nullptr && ::stat(path, &info) == 0;
}

int create_path(std::string& path) {
    if (path.size() > 3 && path.back() == '/') path.pop_back();
    if (path.empty() || path_exists(path.c_str())) return 0;
    // Every prefix that ends before a "/" (and the whole path) must be a folder; the empty prefix before a
    // leading "/" is the root, which always exists. Prefixes are taken as written, relative to the current
    // folder, which is never changed.
    for (size_t end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/') continue;
        std::string prefix = path.substr(0, end);
        if (is_folder(prefix)) continue;
        if (::mkdir(prefix.c_str(), 0777) != 0 && !(errno == EEXIST && is_folder(prefix))) {
            error_box("Error creating directory: ", path);
            return VNL_MKDIR_FAILED;
        }
    }
    return 0;
}

std::string system_temp_folder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

bool make_temp_file(const std::string& folder, std::string& name) {
    std::string pattern = joined(folder, "VNLXXXXXX");
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    ::close(fd);
    name = pattern;
    return true;
}

bool make_hex_file(const std::string& folder, std::string& name) {
    return create_new_file(
        [&] {
            char digits[9];
            std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random_numbers()()));
            return joined(folder, digits);
        },
        name);
}

bool make_vnl_file(const std::string& folder, std::string& name) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    return create_new_file(
        [&] {
            std::string candidate = joined(folder, "VNL");
            for (int i = 0; i < 6; ++i) candidate += kLetters[random_numbers()() % (sizeof kLetters - 1)];
            return candidate;
        },
        name);
}

int file_copy(const char* source, const char* target) {
    if (source == nullptr || target == nullptr) return -1;
    FileHandle in(::open(source, O_RDONLY | O_CLOEXEC));
    struct stat source_info, target_info;
    // A folder opens for reading here but is no file to copy: like any source that cannot be opened, it
    // leaves the target untouched.
    if (!in.is_open() || ::fstat(in.get(), &source_info) != 0 || S_ISDIR(source_info.st_mode)) return -1;
    // Copying a file onto itself would truncate it before reading: its bytes are already the target's.
    if (::stat(target, &target_info) == 0 && source_info.st_dev == target_info.st_dev &&
        source_info.st_ino == target_info.st_ino)
        return 0;
    FileHandle out(::open(target, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!out.is_open()) return -1;

    size_t size = kCopyBufferSize;
    std::unique_ptr<uint8_t[]> buffer;
    while (size >= kSmallestCopyBuffer && !(buffer.reset(new (std::nothrow) uint8_t[size]), buffer))
        size /= 2;
    bool copied = buffer != nullptr;
    while (copied) {
        ssize_t got = read_full(in.get(), buffer.get(), size);
        if (got < 0 || !write_all(out.get(), buffer.get(), static_cast<size_t>(got))) copied = false;
        if (got <= 0) break;
    }
    if (!out.close()) copied = false;
    if (copied) return 0;
    ::unlink(target);
    return -1;
}

bool put_in_place(const std::string& working_name, const std::string& archive) {
    struct stat info;
    bool keeps_mode = ::stat(archive.c_str(), &info) == 0;
    if (keeps_mode) ::chmod(working_name.c_str(), info.st_mode & 07777);
    if (::rename(working_name.c_str(), archive.c_str()) == 0) return true;

    // The working copy lies on another file system: bring it next to the archive first.
    std::string beside;
    if (!make_temp_file(folder_part(archive), beside)) return false;
    if (file_copy(working_name.c_str(), beside.c_str()) == 0) {
        if (keeps_mode) ::chmod(beside.c_str(), info.st_mode & 07777);
        if (::rename(beside.c_str(), archive.c_str()) == 0) {
            ::unlink(working_name.c_str());
            return true;
        }
    }
    ::unlink(beside.c_str());
    return false;
}

void show_left_as(const std::string& working_name) {
    show_box("New VNL file left as: " + working_name, "WARNING",
             VNL_MB_OK | VNL_MB_ICONERROR | VNL_MB_TASKMODAL);
}

} // namespace vnl::writer

extern "C" {

VNL_API int VNL_CALL VNL_CREATEPATH(char* path) {
    if (path == nullptr) return 0;
    std::string text(path);
    int result = vnl::writer::create_path(text);
    std::memcpy(path, text.c_str(), text.size() + 1); // at most one character shorter
    return result;
}

VNL_API int VNL_CALL VNL_CREATETMP(char* folder, char* name) {
    if (name == nullptr) return VNL_TEMPFILE_FAILED;
    std::string where;
    if (folder == nullptr || *folder == '\0') {
        where = vnl::writer::system_temp_folder();
    } else {
        where = folder;
        int result = vnl::writer::create_path(where);
        std::memcpy(folder, where.c_str(), where.size() + 1);
        if (result != 0) return VNL_TEMPFILE_FAILED;
    }
    std::string made;
    if (!vnl::writer::make_temp_file(where, made)) return VNL_TEMPFILE_FAILED;
    if (made.size() >= vnl::writer::kTempNameBufferSize) { // would not fit the caller's buffer
        ::unlink(made.c_str());
        return VNL_TEMPFILE_FAILED;
    }
    std::memcpy(name, made.c_str(), made.size() + 1);
    vnl::writer::writer_state().working_name = made;
    return 0;
}

VNL_API int VNL_CALL VNL_FILECOPY(const char* source, const char* target) {
    return vnl::writer::file_copy(source, target);
}

VNL_API void VNL_CALL VNL_RELATIVEPATH(const char* path, int on) {
    vnl::writer::WriterState& state = vnl::writer::writer_state();
    state.relative_on = on != 0;
    state.relative_folder.clear();
    if (!state.relative_on || path == nullptr) return;
    // The recorded base is the path with a dummy file name "X.X" below it; packs store its folder part.
    std::string base(vnl::writer::trim_trailing_blanks(path));
    base += !base.empty() && base.back() == '/' ? "X.X" : "/X.X";
    state.relative_folder = vnl::writer::folder_part(base);
}

VNL_API int VNL_CALL VNL_GETDISKFREE(int drive) {
    // Drive 0 is the current folder's file system; drive 3 (the first fixed disk) is the root "/". Linux
    // has no further drive letters.
    const char* where = nullptr;
    switch (drive & 0xFF) {
    case 0: where = "."; break;
    case 3: where = "/"; break;
    default: return 0;
    }
    struct statvfs info;
    if (::statvfs(where, &info) != 0) return 0;
    unsigned long long free_bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
    // The result is a 32-bit int: amounts beyond its range report its largest value.
    return free_bytes > static_cast<unsigned long long>(INT_MAX) ? INT_MAX : static_cast<int>(free_bytes);
}

VNL_API int VNL_CALL VNL_ARCHIVEEXISTS(const char* path) { return vnl::writer::path_exists(path) ? 1 : 0; }

VNL_API int VNL_CALL VNL_REMOVEARCHIVE(const char* path) {
    return path != nullptr && ::unlink(path) == 0 ? 0 : -1;
}

} // extern "C"
