// The lock that keeps a second run out of an installation folder, on a POSIX system: flock.
#include "run/run_lock.h"

#include "common/log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvan {

RunLock::~RunLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_)); // closing the file releases the lock
}

bool RunLock::acquire(UserInterface& ui) {
    if (handle_ >= 0) return true;
    int fd = ::open(kRunLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        handle_ = fd;
        return true;
    }
    if (fd >= 0) ::close(fd);
    ShowError(ui, kRunLockedMessage);
    return false;
}

} // namespace orvan
