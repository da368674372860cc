// The lock that keeps a second run out of an installation folder, on Windows: the advisory lock of the
// store's Windows side on a handle of orvancom.lck, which the system releases with the handle, also when the
// process is ended.
#include "run/run_lock.h"

#include "common/log.h"
#include "file_lock_win32.h"

namespace orvan {

RunLock::~RunLock() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool RunLock::acquire(UserInterface& ui) {
    if (handle_ != -1) return true;
    // Shared for reading, writing and deleting, as the file is on POSIX: the lock alone keeps a second run
    // out.
    HANDLE handle = CreateFileA(kRunLockFile, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE && store::TryLockHandle(handle)) {
        handle_ = reinterpret_cast<std::intptr_t>(handle);
        return true;
    }
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    ShowError(ui, kRunLockedMessage);
    return false;
}

} // namespace orvan
