// The tests' system services on Windows.
#include "test_platform.h"

#include <windows.h>

#include <aclapi.h>
#include <vector>

#include <cstdlib>
#include <ctime>
#include <random>

namespace orvan::testing {

// Windows versions of the same functions, over the Win32 API and the C runtime. Times convert
// between time_t seconds and FILETIME's 100-nanosecond ticks. is_owner_only compares the file's
// access control list with the user of the process token. The file size limit and the immutable
// attribute have no counterpart here, so those functions report false.
const bool kWindows = true;
const char* const kTempFolderVariable = "TMP";
const char kPathSeparator = '\\';

void set_environment(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }

// With an empty value, _putenv_s removes the variable instead of setting it to "".
void unset_environment(const char* name) { _putenv_s(name, ""); }

void reread_time_zone() { _tzset(); }

std::string make_unique_folder(const std::string& prefix) {
    std::random_device random;
    // Up to 100 random suffixes below 10^9 are tried; CreateDirectoryA fails on an existing name,
    // so the first new one wins, and "" comes back when all fail.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix + std::to_string(random() % 1000000000u);
        if (CreateDirectoryA(candidate.c_str(), nullptr)) return candidate;
    }
    return std::string();
}

bool set_file_time(const std::string& path, std::time_t moment) {
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well as a file, and
    // FILE_WRITE_ATTRIBUTES is all SetFileTime needs.
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Seconds become ticks plus the offset between the two epochs in ticks: moment 1 gives
    // 116444736010000000.
    uint64_t ticks = static_cast<uint64_t>(moment) * 10000000ULL + 116444736000000000ULL;
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // The null creation time is left as it was; access and write times are both set.
    bool done = SetFileTime(file, nullptr, &time, &time) != 0;
    CloseHandle(file);
    return done;
}

std::time_t file_time(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A file whose attributes cannot be read reports time 0.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    uint64_t ticks =
        (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    // The division drops the sub-second ticks, so a time written by set_file_time reads back
    // unchanged.
    return static_cast<std::time_t>((ticks - 116444736000000000ULL) / 10000000ULL);
}

bool is_read_only_file(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool is_owner_only(const std::string& path, bool folder) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    // The path must be a folder exactly when `folder` is true.
    if (attributes == INVALID_FILE_ATTRIBUTES || ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder)
        return false;
    std::vector<unsigned char> user;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        // The first call passes no buffer and only asks for the size; on any failure `user` is
        // emptied, which makes the function answer false.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user.resize(size);
        if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size)) user.clear();
        CloseHandle(token);
    }
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (user.empty() || GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                              nullptr, nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // Every entry that lets someone in is the user's, with full access, or the system's own account (which
    // Wine always reports, deriving the list from the Unix mode); at least the user's is there.
    bool user_in = false, others_out = acl != nullptr;
    // The loop stops at the first entry of someone else; a null list leaves others_out false from
    // the start.
    for (DWORD i = 0; others_out && i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace)) others_out = false;
        else if (static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            PSID sid = reinterpret_cast<PSID>(&allowed->SidStart);
            if (EqualSid(sid, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid))
                user_in = (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS;
            else if (!IsWellKnownSid(sid, WinLocalSystemSid)) others_out = false;
        }
    }
    // The list points into the descriptor, so this one call frees both.
    LocalFree(descriptor);
    return user_in && others_out;
}

bool running_under_wine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Wine's ntdll exports wine_get_version and Windows' does not.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool limit_file_size(uint64_t, SavedFileSizeLimit&) { return false; }

void restore_file_size_limit(const SavedFileSizeLimit&) {}

bool set_immutable_folder(const std::string&, bool) { return false; }

} // namespace orvan::testing
