// The advisory lock of the Windows side (included by the *_win32.cpp sources only). A Windows lock on a
// range of bytes is mandatory: others could not even read the bytes it covers. So the lock covers one byte
// far past any real end of file (Windows locks ranges past the end), which no read or write ever reaches:
// it keeps out those that ask for the same lock and nobody else, as an advisory lock on POSIX does. It goes
// with the handle: closing it, or the end of the process, releases it.
#pragma once

#include <windows.h>

namespace orvan::store {

// Takes the lock without waiting; false when another handle holds it (GetLastError tells why).
inline bool TryLockHandle(HANDLE handle) {
    OVERLAPPED at{};
    at.OffsetHigh = 0x7FFFFFFF; // 2^62 bytes in: past the end of any file
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

} // namespace orvan::store
