// The writer's lock on Windows: the advisory lock of file_lock_win32.h on the stream's handle.
#include "file_lock_win32.h"
#include "file_lock.h"

#include <io.h>

namespace orvan::store {

bool TryLockForWriting(std::FILE* file) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return handle != INVALID_HANDLE_VALUE && TryLockHandle(handle);
}

} // namespace orvan::store
