// The log file on Windows: a handle shared for reading and writing (others read it meanwhile, as on POSIX),
// and the store's advisory lock of its Windows side.
#include "common/log_file.h"

#include "file_lock_win32.h"
#include "table.h"

namespace orvan {

namespace {

// A sharing violation counts as access denied: another program holds the file without letting it
// be opened for writing.
int OpenErrorNumber(DWORD err) {
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return store::kFileNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION: return store::kAccessDenied;
    default: return static_cast<int>(err);
    }
}

HANDLE Handle(const LogFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

} // namespace

int OpenLogFile(const char* name, LogFile& file) {
    // OPEN_ALWAYS opens the file or creates it in one call; the sharing lets other runs open it
    // meanwhile, so only the lock keeps writers apart.
    HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return OpenErrorNumber(GetLastError());
    file.handle = reinterpret_cast<std::intptr_t>(handle);
    return 0;
}

LogLock TryLockLogFile(LogFile& file, int& error) {
    if (store::TryLockHandle(Handle(file))) return LogLock::Taken;
    // The error is read right after the failed try; a lock violation or pending I/O is taken as
    // another writer's lock.
    DWORD err = GetLastError();
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return LogLock::Held;
    error = OpenErrorNumber(err);
    return LogLock::Failed;
}

void AppendAndCloseLogFile(LogFile& file, std::string_view line) {
    LARGE_INTEGER end{};
    DWORD written = 0;
    // A zero offset from FILE_END puts the pointer at the current end, which may have moved since
    // the open.
    if (SetFilePointerEx(Handle(file), end, nullptr, FILE_END))
        WriteFile(Handle(file), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseLogFile(file);
}

void CloseLogFile(LogFile& file) {
    // -1 is also the value of INVALID_HANDLE_VALUE, which OpenLogFile never stores, so a file
    // closed here is not closed again.
    if (file.handle != -1) CloseHandle(Handle(file));
    file.handle = -1;
}

} // namespace orvan
