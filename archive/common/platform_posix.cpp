// The platform layer on Linux (POSIX calls).
#include "platform.h"

#include "crc32.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vnl::os {
namespace {

// O_DIRECTORY makes open fail for anything that is not a folder, and that error maps to NotFolder.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

void fill_info(const struct stat& st, FileInfo& info) {
    info.is_folder = S_ISDIR(st.st_mode);
    info.is_regular = S_ISREG(st.st_mode);
    info.is_link = S_ISLNK(st.st_mode);
    // Only the owner's write bit decides read_only; the group and other bits are ignored.
    info.read_only = (st.st_mode & S_IWUSR) == 0;
    info.size = static_cast<uint64_t>(st.st_size);
    info.modified = st.st_mtime;
    info.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits, so the value can be handed back to chmod.
    info.permissions = st.st_mode & 07777;
}

// With O_NOFOLLOW, opening a symbolic link fails with ELOOP, which is why ELOOP means Link. Every
// other errno, ENOTDIR included, means NotFolder.
Folder::Open open_error(int error) {
    if (error == ENOENT) return Folder::Open::Missing;
    if (error == ELOOP) return Folder::Open::Link;
    return Folder::Open::NotFolder;
}

} // namespace

const char kSeparator = '/';

bool is_separator(char c) { return c == '/'; }

size_t drive_length(std::string_view) { return 0; }

std::string current_folder() {
    char buffer[PATH_MAX];
    // A path longer than PATH_MAX makes getcwd fail, which yields the empty string the header
    // allows.
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

std::string temp_folder() {
    const char* folder = std::getenv("TMPDIR");
    // An empty TMPDIR is treated as unset.
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

bool long_names_in_current_folder() {
    long name_max = ::pathconf(".", _PC_NAME_MAX);
    // pathconf returns -1 when the limit is indeterminate or unsupported, and that case is taken
    // as allowing long names.
    return name_max <= 0 || name_max >= 255;
}

int open_file(const std::string& path, Access access, Creation creation) {
    int flags = (access == Access::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    if (creation == Creation::New) flags |= O_CREAT | O_EXCL;
    // Creation::Existing adds no flags, so a missing file fails. The mode 0666, less the umask,
    // applies only when O_CREAT creates the file.
    if (creation == Creation::Truncate) flags |= O_CREAT | O_TRUNC;
    int fd;
    // The call is retried while a signal interrupts it (EINTR); the transfer functions below
    // follow the same pattern.
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int open_regular_for_reading(const std::string& path) {
    // Opened without blocking, so a FIFO or a device given as an archive is refused at once instead of
    // waiting for a writer that never comes.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st;
    // After the checks, F_SETFL 0 clears O_NONBLOCK, so later reads block normally; any failure
    // closes the descriptor so it cannot leak.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool close_file(int fd) { return ::close(fd) == 0; }

// Returns the count of a single read, which may be short, so callers must loop.
long read_some(int fd, void* data, size_t size) {
    ssize_t got;
    do {
        got = ::read(fd, data, size);
    } while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

long write_some(int fd, const void* data, size_t size) {
    ssize_t put;
    do {
        put = ::write(fd, data, size);
    } while (put < 0 && errno == EINTR);
    return static_cast<long>(put);
}

long read_some_at(int fd, void* data, size_t size, uint64_t offset) {
    ssize_t got;
    do {
        got = ::pread(fd, data, size, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

long write_some_at(int fd, const void* data, size_t size, uint64_t offset) {
    ssize_t put;
    do {
        put = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    } while (put < 0 && errno == EINTR);
    return static_cast<long>(put);
}

int64_t seek(int fd, uint64_t offset, bool to_end) {
    // With to_end the offset is ignored and the position becomes the file size.
    return ::lseek(fd, to_end ? 0 : static_cast<off_t>(offset), to_end ? SEEK_END : SEEK_SET);
}

bool flush_to_disk(int fd) { return ::fsync(fd) == 0; }

bool set_length(int fd, uint64_t length) { return ::ftruncate(fd, static_cast<off_t>(length)) == 0; }

bool info_of(int fd, FileInfo& info) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    fill_info(st, info);
    return true;
}

bool info_of(const std::string& path, FileInfo& info, bool follow_links) {
    struct stat st;
    if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return false;
    fill_info(st, info);
    return true;
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat does not follow a final link, so a dangling link still counts. An empty path gives
    // false without a system call.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool set_modified(int fd, std::time_t moment) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT; // the access time stays
    times[1].tv_sec = moment;
    times[1].tv_nsec = 0;
    return ::futimens(fd, times) == 0;
}

bool set_read_only(int fd) {
    struct stat st;
    // All three write bits are cleared, not only the owner's, and the file-type bits are masked
    // off before fchmod.
    return ::fstat(fd, &st) == 0 && ::fchmod(fd, st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) & 07777) == 0;
}

void set_permissions(const std::string& path, unsigned permissions) { ::chmod(path.c_str(), permissions); }

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool replace_file(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool rename_new(const std::string& from, const std::string& to) {
    // link fails with EEXIST when to already exists, which is what keeps this from replacing a
    // file. from is unlinked only after the new name exists, so the file keeps a name throughout.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

bool make_folder(const std::string& path) {
    // On EEXIST, stat follows links, so an existing folder or a link to one counts as success,
    // while an existing plain file does not.
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    struct stat st;
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool make_temp_file(const std::string& folder, std::string& name) {
    std::string pattern = folder;
    // A missing trailing slash is added; an empty folder makes the pattern relative to the current
    // folder.
    if (!pattern.empty() && pattern.back() != '/') pattern += '/';
    pattern += "VNLXXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    ::close(fd);
    name = pattern;
    return true;
}

bool free_space(int drive, uint64_t& bytes) {
    const char* where = nullptr;
    switch (drive) {
    case 0: where = "."; break;
    case 3: where = "/"; break;
    default: return false;
    }
    struct statvfs st;
    if (::statvfs(where, &st) != 0) return false;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize; for example,
    // 1000 blocks of 4096 bytes give 4096000.
    bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    return true;
}

bool local_time(std::time_t moment, std::tm& out) { return ::localtime_r(&moment, &out) != nullptr; }

uint32_t process_seed() { return static_cast<uint32_t>(::getpid()); }

void quiet_critical_errors() {}

// ---- Folders opened for extraction ----

void Folder::close() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

Folder::Open Folder::open(const std::string& path, Folder& out) {
    out.close();
    int fd = ::open(path.c_str(), kFolderFlags);
    // Links are followed here, so ELOOP means only a link loop; it, like every error except
    // ENOENT, is reported as NotFolder.
    if (fd < 0) return open_error(errno) == Open::Missing ? Open::Missing : Open::NotFolder;
    out.handle_ = fd;
    out.path_ = path;
    return Open::Done;
}

Folder::Open Folder::open_child(const std::string& name, bool create, Folder& out) const {
    out.close();
    int dir = static_cast<int>(handle_);
    int fd = ::openat(dir, name.c_str(), kFolderFlags | O_NOFOLLOW);
    // Only a missing entry is created. EEXIST from mkdirat covers an entry made by someone else in
    // between, after which openat is tried again without following links.
    if (fd < 0 && errno == ENOENT && create) {
        if (::mkdirat(dir, name.c_str(), 0777) == 0 || errno == EEXIST)
            fd = ::openat(dir, name.c_str(), kFolderFlags | O_NOFOLLOW);
    }
    if (fd < 0) {
        // errno is saved first because child_info's fstatat may overwrite it.
        int error = errno;
        FileInfo info;
        // An entry that is a link is reported as Link whatever errno said.
        if (child_info(name, info) && info.is_link) return Open::Link;
        return open_error(error);
    }
    out.handle_ = fd;
    out.path_ = path_ + "/" + name;
    return Open::Done;
}

bool Folder::child_info(const std::string& name, FileInfo& info) const {
    struct stat st;
    if (::fstatat(static_cast<int>(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    fill_info(st, info);
    return true;
}

int Folder::create_child(const std::string& name) const {
    return ::openat(static_cast<int>(handle_), name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool Folder::remove_child(const std::string& name) const {
    return ::unlinkat(static_cast<int>(handle_), name.c_str(), 0) == 0;
}

bool Folder::replace_child(const std::string& from, const std::string& to) const {
    int dir = static_cast<int>(handle_);
    // Both names resolve against the same open folder, so a renamed parent path cannot redirect
    // the rename.
    return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0;
}

// ---- The user interface without the caller's hooks ----

int system_message_box(VNL_HWND, const char* text, const char* caption, unsigned int style) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    // The style's default-button flag decides the answer, as no one is asked; for example, YESNO
    // with DEFBUTTON2 answers No.
    bool second = (style & VNL_MB_DEFBUTTON2) != 0;
    switch (style & VNL_MB_BUTTONS_MASK) {
    case VNL_MB_OKCANCEL: return second ? VNL_IDCANCEL : VNL_IDOK;
    case VNL_MB_YESNOCANCEL: return second ? VNL_IDNO : VNL_IDYES;
    case VNL_MB_YESNO: return second ? VNL_IDNO : VNL_IDYES;
    default: return VNL_IDOK;
    }
}

void system_beep(unsigned int) {}

unsigned int system_register_message(const char* name) {
    // Without a window system, both libraries must still agree on the numbers: derive them from the name,
    // inside the range Windows uses for registered messages.
    std::string text(name);
    // The CRC reduced mod 0x4000 lies in 0..0x3FFF, so the number lands in 0xC000..0xFFFF and a
    // given name always gets the same number.
    return 0xC000u + crc32_update(0, text.data(), text.size()) % 0x4000u;
}

void system_send_message(VNL_HWND, unsigned int, uintptr_t, intptr_t) {}

// No message queue exists here, so no abort is ever requested and progress_step never asks.
bool system_pump_messages(unsigned int) { return false; }

} // namespace vnl::os
