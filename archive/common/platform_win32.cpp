// The platform layer on 32-bit Windows (Win32 calls, ANSI strings in the caller's code page).
//
// Files are opened with CreateFileA, shared for reading, writing and deletion so that an open file can be
// renamed over or deleted as on Linux, and wrapped into C run-time descriptors (binary mode) so the format
// code holds the same int handles on both systems. Positioned transfers go through an OVERLAPPED offset and
// put the handle's position back afterwards. Folders opened for extraction are directory handles opened
// without following reparse points and without sharing deletion, so no folder on the way can be renamed,
// removed or replaced by a link while the extraction holds it.
#include "platform.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cctype>
#include <ctime>

namespace vnl::os {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr uint64_t kUnixEpochInFileTime = 116444736000000000ULL; // 1970-01-01 in 100 ns since 1601
constexpr DWORD kLargestTransfer = 0x40000000;

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Wraps a Win32 handle into a C run-time descriptor; -1 (the handle closed) when that fails.
int wrap(HANDLE handle, int flags) {
    if (handle == INVALID_HANDLE_VALUE) return -1;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) CloseHandle(handle);
    return fd;
}

std::time_t to_time(const FILETIME& ft) {
    uint64_t ticks = (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
    if (ticks < kUnixEpochInFileTime) return 0;
    return static_cast<std::time_t>((ticks - kUnixEpochInFileTime) / 10000000ULL);
}

FILETIME to_file_time(std::time_t moment) {
    uint64_t ticks = static_cast<uint64_t>(moment) * 10000000ULL + kUnixEpochInFileTime;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

bool info_of_handle(HANDLE handle, FileInfo& info) {
    BY_HANDLE_FILE_INFORMATION data;
    if (!GetFileInformationByHandle(handle, &data)) return false;
    DWORD attributes = data.dwFileAttributes;
    info.is_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.is_link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    info.is_regular = !info.is_folder && !info.is_link && GetFileType(handle) == FILE_TYPE_DISK;
    info.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    info.size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    info.modified = to_time(data.ftLastWriteTime);
    info.id = {data.dwVolumeSerialNumber, (uint64_t{data.nFileIndexHigh} << 32) | data.nFileIndexLow};
    info.permissions = 0;
    return true;
}

// Runs `move` and, when a read-only file stood in the way of the new name, once more without that
// attribute (rename and delete ignore it on Linux); the attribute comes back when the second try fails.
template <typename Move> bool past_read_only(const std::string& path, Move move) {
    if (move()) return true;
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) return false;
    if (!SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return false;
    if (move()) return true;
    SetFileAttributesA(path.c_str(), attributes);
    return false;
}

// A name for an entry of a folder that names nothing but that entry: no separator, no stream or drive
// (":"), not "." or "..".
bool is_plain_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '\\' || c == '/' || c == ':') return false;
    return true;
}

HANDLE open_folder_handle(const std::string& path, bool follow_links) {
    return CreateFileA(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                       nullptr);
}

bool is_missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

} // namespace

// ---- Paths ----

const char kSeparator = '\\';

bool is_separator(char c) { return c == '\\' || c == '/'; }

size_t drive_length(std::string_view path) {
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return 2;
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        // "\\host\share": the host and the share name make the drive.
        size_t host_end = 2;
        while (host_end < path.size() && !is_separator(path[host_end])) ++host_end;
        if (host_end == path.size()) return path.size();
        size_t share_end = host_end + 1;
        while (share_end < path.size() && !is_separator(path[share_end])) ++share_end;
        return share_end;
    }
    return 0;
}

std::string current_folder() {
    char buffer[MAX_PATH + 1];
    DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

std::string temp_folder() {
    char buffer[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof buffer, buffer);
    return length > 0 && length < sizeof buffer ? std::string(buffer, length) : current_folder();
}

bool long_names_in_current_folder() {
    std::string folder = current_folder();
    size_t drive = drive_length(folder);
    std::string root = folder.substr(0, drive) + '\\';
    DWORD longest = 0;
    if (drive == 0 ||
        !GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, &longest, nullptr, nullptr, 0))
        return true;
    return longest >= 255;
}

// ---- Files ----

int open_file(const std::string& path, Access access, Creation creation) {
    DWORD rights = access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = creation == Creation::Existing ? OPEN_EXISTING
                        : creation == Creation::New    ? CREATE_NEW
                                                       : OPEN_ALWAYS;
    HANDLE handle =
        CreateFileA(path.c_str(), rights, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    if (creation == Creation::Truncate && !SetEndOfFile(handle)) { // at offset 0 right after opening
        CloseHandle(handle);
        return -1;
    }
    return wrap(handle, access == Access::Read ? _O_RDONLY : _O_RDWR);
}

int open_regular_for_reading(const std::string& path) {
    // Only files on a disk: a pipe or a device (CON, NUL, COM1) given as an archive is refused at once.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    FileInfo info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !info_of_handle(handle, info) || !info.is_regular) {
        CloseHandle(handle);
        return -1;
    }
    return wrap(handle, _O_RDONLY);
}

bool close_file(int fd) { return _close(fd) == 0; }

long read_some(int fd, void* data, size_t size) {
    DWORD got = 0;
    DWORD want = size > kLargestTransfer ? kLargestTransfer : static_cast<DWORD>(size);
    if (!ReadFile(handle_of(fd), data, want, &got, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return static_cast<long>(got);
}

long write_some(int fd, const void* data, size_t size) {
    DWORD put = 0;
    DWORD want = size > kLargestTransfer ? kLargestTransfer : static_cast<DWORD>(size);
    if (!WriteFile(handle_of(fd), data, want, &put, nullptr)) return -1;
    return static_cast<long>(put);
}

namespace {

// A transfer at an offset: on a handle opened for synchronous use the OVERLAPPED offset moves the handle's
// position as well, so it is put back afterwards.
template <typename Transfer> long at_offset(int fd, uint64_t offset, Transfer transfer) {
    HANDLE handle = handle_of(fd);
    LARGE_INTEGER zero{}, position{};
    if (!SetFilePointerEx(handle, zero, &position, FILE_CURRENT)) return -1;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    long moved = transfer(handle, &where);
    SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    return moved;
}

} // namespace

long read_some_at(int fd, void* data, size_t size, uint64_t offset) {
    DWORD want = size > kLargestTransfer ? kLargestTransfer : static_cast<DWORD>(size);
    return at_offset(fd, offset, [&](HANDLE handle, OVERLAPPED* where) -> long {
        DWORD got = 0;
        if (!ReadFile(handle, data, want, &got, where)) return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
        return static_cast<long>(got);
    });
}

long write_some_at(int fd, const void* data, size_t size, uint64_t offset) {
    DWORD want = size > kLargestTransfer ? kLargestTransfer : static_cast<DWORD>(size);
    return at_offset(fd, offset, [&](HANDLE handle, OVERLAPPED* where) -> long {
        DWORD put = 0;
        if (!WriteFile(handle, data, want, &put, where)) return -1;
        return static_cast<long>(put);
    });
}

int64_t seek(int fd, uint64_t offset, bool to_end) {
    LARGE_INTEGER distance{}, position{};
    distance.QuadPart = to_end ? 0 : static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_of(fd), distance, &position, to_end ? FILE_END : FILE_BEGIN)) return -1;
    return position.QuadPart;
}

bool flush_to_disk(int fd) { return FlushFileBuffers(handle_of(fd)) != 0; }

bool set_length(int fd, uint64_t length) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    return SetFileInformationByHandle(handle_of(fd), FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool info_of(int fd, FileInfo& info) { return info_of_handle(handle_of(fd), info); }

bool info_of(const std::string& path, FileInfo& info, bool follow_links) {
    HANDLE handle =
        CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        bool known = info_of_handle(handle, info);
        CloseHandle(handle);
        return known;
    }
    // An entry the system lists but will not open (in use without sharing): what its attributes tell.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    info = FileInfo{};
    info.is_folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.is_link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    info.is_regular = !info.is_folder && !info.is_link;
    info.read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    info.size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    info.modified = to_time(data.ftLastWriteTime);
    return true;
}

bool exists(const std::string& path) {
    return !path.empty() && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool set_modified(int fd, std::time_t moment) {
    FILETIME written = to_file_time(moment);
    return SetFileTime(handle_of(fd), nullptr, nullptr, &written) != 0;
}

bool set_read_only(int fd) {
    FILE_BASIC_INFO basic{};
    HANDLE handle = handle_of(fd);
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return false;
    basic.FileAttributes = (basic.FileAttributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_READONLY;
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0; // 0: the times stay as they are
    basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

void set_permissions(const std::string&, unsigned) {}

bool remove_file(const std::string& path) {
    return past_read_only(path, [&] { return DeleteFileA(path.c_str()) != 0; });
}

bool replace_file(const std::string& from, const std::string& to) {
    return past_read_only(
        to, [&] { return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0; });
}

bool rename_new(const std::string& from, const std::string& to) {
    return MoveFileA(from.c_str(), to.c_str()) != 0;
}

bool make_folder(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool make_temp_file(const std::string& folder, std::string& name) {
    char buffer[MAX_PATH + 1];
    if (GetTempFileNameA(folder.empty() ? "." : folder.c_str(), "VNL", 0, buffer) == 0) return false;
    name = buffer;
    return true;
}

bool free_space(int drive, uint64_t& bytes) {
    std::string root;
    if (drive != 0) {
        if (drive > 26) return false;
        root = std::string(1, static_cast<char>('A' + drive - 1)) + ":\\";
    }
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExA(drive == 0 ? nullptr : root.c_str(), &available, nullptr, nullptr)) return false;
    bytes = available.QuadPart;
    return true;
}

bool local_time(std::time_t moment, std::tm& out) { return localtime_s(&out, &moment) == 0; }

uint32_t process_seed() { return static_cast<uint32_t>(GetCurrentProcessId()); }

void quiet_critical_errors() {
    UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
    SetErrorMode(mode | SEM_FAILCRITICALERRORS);
}

// ---- Folders opened for extraction ----

void Folder::close() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

Folder::Open Folder::open(const std::string& path, Folder& out) {
    out.close();
    HANDLE handle = open_folder_handle(path, true);
    if (handle == INVALID_HANDLE_VALUE) return is_missing(GetLastError()) ? Open::Missing : Open::NotFolder;
    FileInfo info;
    if (!info_of_handle(handle, info) || !info.is_folder) {
        CloseHandle(handle);
        return Open::NotFolder;
    }
    out.handle_ = reinterpret_cast<intptr_t>(handle);
    out.path_ = path;
    return Open::Done;
}

Folder::Open Folder::open_child(const std::string& name, bool create, Folder& out) const {
    out.close();
    if (!is_plain_name(name)) return Open::NotFolder;
    std::string path = path_;
    if (path.empty() || !is_separator(path.back())) path += '\\';
    path += name;
    HANDLE handle = open_folder_handle(path, false);
    if (handle == INVALID_HANDLE_VALUE && is_missing(GetLastError()) && create &&
        (CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS))
        handle = open_folder_handle(path, false);
    if (handle == INVALID_HANDLE_VALUE) return is_missing(GetLastError()) ? Open::Missing : Open::NotFolder;
    FileInfo info;
    bool known = info_of_handle(handle, info);
    if (!known || info.is_link || !info.is_folder) {
        CloseHandle(handle);
        return known && info.is_link ? Open::Link : Open::NotFolder;
    }
    out.handle_ = reinterpret_cast<intptr_t>(handle);
    out.path_ = path;
    return Open::Done;
}

bool Folder::child_info(const std::string& name, FileInfo& info) const {
    return is_plain_name(name) && info_of(path_ + '\\' + name, info, false);
}

int Folder::create_child(const std::string& name) const {
    if (!is_plain_name(name)) return -1;
    // CREATE_NEW never opens what is there, a link included; a device name (NUL, CON) is no file to make.
    HANDLE handle = CreateFileA((path_ + '\\' + name).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return -1;
    }
    return wrap(handle, _O_WRONLY);
}

bool Folder::remove_child(const std::string& name) const {
    return is_plain_name(name) && remove_file(path_ + '\\' + name);
}

bool Folder::replace_child(const std::string& from, const std::string& to) const {
    return is_plain_name(from) && is_plain_name(to) && replace_file(path_ + '\\' + from, path_ + '\\' + to);
}

// ---- The user interface without the caller's hooks ----

int system_message_box(VNL_HWND owner, const char* text, const char* caption, unsigned int style) {
    return MessageBoxA(static_cast<HWND>(owner), text, caption, style);
}

void system_beep(unsigned int style) { MessageBeep(style & VNL_MB_ICON_MASK); }

unsigned int system_register_message(const char* name) { return RegisterWindowMessageA(name); }

void system_send_message(VNL_HWND window, unsigned int message, uintptr_t wparam, intptr_t lparam) {
    SendMessageA(static_cast<HWND>(window), message, static_cast<WPARAM>(wparam),
                 static_cast<LPARAM>(lparam));
}

bool system_pump_messages(unsigned int cancel_message) {
    bool abort_requested = false;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The caller's own loop must still see the quit; taking it off again here would loop forever.
            PostQuitMessage(static_cast<int>(message.wParam));
            return true;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
        if (cancel_message != 0 && message.message == cancel_message) abort_requested = true;
    }
    return abort_requested;
}

} // namespace vnl::os
