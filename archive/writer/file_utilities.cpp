// The writer's file utilities: folder creation, temporary files, copying, the recorded directory, free
// space, existence and deletion, over the platform layer. On Linux a path beginning with "/" stands where a
// drive's root would.
#include "file_utilities.h"

#include "file_handle.h"
#include "library_ui.h"
#include "path_text.h"
#include "platform.h"
#include "whole_io.h"
#include "writer_state.h"

#include "vornel.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <random>

namespace vnl::writer {
namespace {

constexpr size_t kCopyBufferSize = 16384;
constexpr size_t kSmallestCopyBuffer = 128;
constexpr size_t kTempNameBufferSize = 260; // the caller's buffer of VNL_CREATETMP

bool is_folder(const std::string& path) {
    os::FileInfo info;
    return os::info_of(path, info) && info.is_folder;
}

std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return os::is_separator(folder.back()) ? folder + name : folder + os::kSeparator + name;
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
        int fd = os::open_file(candidate, os::Access::ReadWrite, os::Creation::New);
        if (fd >= 0) {
            os::close_file(fd);
            name = candidate;
            return true;
        }
        if (!os::exists(candidate)) return false; // not a name taken: the folder refuses new files
    }
    return false;
}

} // namespace

bool path_exists(const char* path) {
    os::FileInfo info;
    return path != nullptr && os::info_of(path, info);
}

int create_path(std::string& path) {
    if (path.size() > 3 && os::is_separator(path.back())) path.pop_back();
    if (path.empty() || path_exists(path.c_str())) return 0;
    // Every prefix that ends before a separator (and the whole path) must be a folder; the drive and the
    // empty prefix before a leading separator make the root, which always exists. Prefixes are taken as
    // written, relative to the current folder, which is never changed.
    for (size_t end = os::drive_length(path) + 1; end <= path.size(); ++end) {
        if (end < path.size() && !os::is_separator(path[end])) continue;
        std::string prefix = path.substr(0, end);
        if (is_folder(prefix)) continue;
        if (!os::make_folder(prefix)) {
            error_box("Error creating directory: ", path);
            return VNL_MKDIR_FAILED;
        }
    }
    return 0;
}

std::string system_temp_folder() { return os::temp_folder(); }

bool make_temp_file(const std::string& folder, std::string& name) { return os::make_temp_file(folder, name); }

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
    FileHandle in(os::open_file(source, os::Access::Read, os::Creation::Existing));
    os::FileInfo source_info, target_info;
    // A folder opens for reading here but is no file to copy: like any source that cannot be opened, it
    // leaves the target untouched.
    if (!in.is_open() || !os::info_of(in.get(), source_info) || source_info.is_folder) return -1;
    // Copying a file onto itself would truncate it before reading: its bytes are already the target's.
    if (os::info_of(target, target_info) && source_info.id == target_info.id) return 0;
    FileHandle out(os::open_file(target, os::Access::ReadWrite, os::Creation::Truncate));
    if (!out.is_open()) return -1;

    size_t size = kCopyBufferSize;
    std::unique_ptr<uint8_t[]> buffer;
    while (size >= kSmallestCopyBuffer && !(buffer.reset(new (std::nothrow) uint8_t[size]), buffer))
        size /= 2;
    bool copied = buffer != nullptr;
    while (copied) {
        int64_t got = read_full(in.get(), buffer.get(), size);
        if (got < 0 || !write_all(out.get(), buffer.get(), static_cast<size_t>(got))) copied = false;
        if (got <= 0) break;
    }
    if (!out.close()) copied = false;
    if (copied) return 0;
    os::remove_file(target);
    return -1;
}

bool put_in_place(const std::string& working_name, const std::string& archive) {
    os::FileInfo info;
    bool keeps_mode = os::info_of(archive, info);
    if (keeps_mode) os::set_permissions(working_name, info.permissions);
    if (os::replace_file(working_name, archive)) return true;

    // The working copy lies on another file system: bring it next to the archive first.
    std::string beside;
    if (!make_temp_file(folder_part(archive), beside)) return false;
    if (file_copy(working_name.c_str(), beside.c_str()) == 0) {
        if (keeps_mode) os::set_permissions(beside, info.permissions);
        if (os::replace_file(beside, archive)) {
            os::remove_file(working_name);
            return true;
        }
    }
    os::remove_file(beside);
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
        vnl::os::remove_file(made);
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
    if (base.empty() || !vnl::os::is_separator(base.back())) base += vnl::os::kSeparator;
    base += "X.X";
    state.relative_folder = vnl::writer::folder_part(base);
}

VNL_API int VNL_CALL VNL_GETDISKFREE(int drive) {
    // Drive 0 is the current one, 1 A:, 3 C: ...; the low byte names it.
    uint64_t free_bytes = 0;
    if (!vnl::os::free_space(drive & 0xFF, free_bytes)) return 0;
    // The result is a 32-bit int: amounts beyond its range report its largest value.
    return free_bytes > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(free_bytes);
}

VNL_API int VNL_CALL VNL_ARCHIVEEXISTS(const char* path) { return vnl::writer::path_exists(path) ? 1 : 0; }

VNL_API int VNL_CALL VNL_REMOVEARCHIVE(const char* path) {
    return path != nullptr && vnl::os::remove_file(path) ? 0 : -1;
}

} // extern "C"
