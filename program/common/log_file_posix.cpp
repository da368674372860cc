// The log file on a POSIX system: a descriptor, and fcntl's record lock on the whole file.
#include "common/log_file.h"

#include "table.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orvan {

namespace {

// Errno values become the store's numbers that the header promises; any other errno is returned as
// it is.
int OpenErrorNumber(int err) {
    switch (err) {
    case ENOENT: return store::kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return store::kAccessDenied;
    default: return err;
    }
}

} // namespace

int OpenLogFile(const char* name, LogFile& file) {
    // Opening without O_CREAT comes first, and only ENOENT leads to creating the file and opening
    // it again, so a missing folder still ends as ENOENT from the last open, that is
    // kFileNotFound.
    int fd = ::open(name, O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        int created = ::open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (created >= 0) ::close(created);
        fd = ::open(name, O_RDWR | O_CLOEXEC);
    }
    if (fd < 0) return OpenErrorNumber(errno);
    file.handle = fd;
    return 0;
}

LogLock TryLockLogFile(LogFile& file, int& error) {
    // The zeroed start and length cover the whole file, bytes appended later included; F_SETLK
    // does not wait for the lock.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(static_cast<int>(file.handle), F_SETLK, &lock) == 0) return LogLock::Taken;
    if (errno == EACCES || errno == EAGAIN) return LogLock::Held;
    error = OpenErrorNumber(errno);
    return LogLock::Failed;
}

void AppendAndCloseLogFile(LogFile& file, std::string_view line) {
    int fd = static_cast<int>(file.handle);
    // The end is sought right before writing, since other writers may have appended since the
    // open.
    if (::lseek(fd, 0, SEEK_END) >= 0) {
        ssize_t written = ::write(fd, line.data(), line.size());
        (void)written;
    }
    CloseLogFile(file);
}

void CloseLogFile(LogFile& file) {
    if (file.handle >= 0) ::close(static_cast<int>(file.handle));
    file.handle = -1;
}

} // namespace orvan
