// What the tests need of the operating system beyond the C++ library, with one implementation per system
// (test_platform_posix.cpp, test_platform_win32.cpp), so that the archive tests build and run on both.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace orvan::testing {

// True in the Windows build: tests of behaviour that Windows does not have (permission bits, symbolic links
// made by a user, per-process file size limits) skip there and say why.
extern const bool kWindows;

// The separator the libraries write between folders: '/' on Linux, '\' on Windows.
extern const char kPathSeparator;

// The environment variable that names the system's temporary folder: TMPDIR on Linux, TMP on Windows.
extern const char* const kTempFolderVariable;

void set_environment(const char* name, const std::string& value);
void unset_environment(const char* name);
// Makes the C library take TZ up again after it changed.
void reread_time_zone();

// Creates a new folder whose name begins with `prefix` (a path), unique; its path, or "" on failure.
std::string make_unique_folder(const std::string& prefix);

// Sets a file's modification (and access) time; false when it cannot.
bool set_file_time(const std::string& path, std::time_t moment);
// A file's modification time, and whether its owner may not write it (the read-only attribute).
std::time_t file_time(const std::string& path);
bool is_read_only_file(const std::string& path);

// Whether only the file's owner may reach it: on POSIX its mode is exactly 0600 (a folder 0700); on Windows
// its access control list lets in the current user, with full access, and nobody else but the system's own
// account (Wine derives the list it reports from the Unix mode, and always names that account).
bool is_owner_only(const std::string& path, bool folder);
// Whether this Windows program runs under Wine, which keeps a folder's Unix mode whatever access control list
// it is given (a file's it narrows): what only Windows itself enforces is checked there alone.
bool running_under_wine();

// The process's limit on the size of files it writes (RLIMIT_FSIZE), with writes past it failing instead
// of raising a signal; the limit and the signal's disposition are kept in `saved` for the restore. False
// where no such limit exists.
struct SavedFileSizeLimit {
    uint64_t current = 0;
    void (*handler)(int) = nullptr;
    bool handler_saved = false;
};
bool limit_file_size(uint64_t bytes, SavedFileSizeLimit& saved);
void restore_file_size_limit(const SavedFileSizeLimit& saved);

// Sets or clears the immutable attribute of a folder (nothing can be renamed into it or created in it);
// false where the file system has none.
bool set_immutable_folder(const std::string& path, bool on);

} // namespace orvan::testing
