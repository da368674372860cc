// Whole reads and writes on POSIX file descriptors, and the length of an open file.
#include "whole_io.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vnl {

ssize_t read_full(int fd, void* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = ::read(fd, static_cast<uint8_t*>(data) + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

ssize_t pread_full(int fd, void* data, size_t size, off_t offset) {
    size_t done = 0;
    while (done < size) {
        ssize_t got =
            ::pread(fd, static_cast<uint8_t*>(data) + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool write_all(int fd, const void* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t put = ::write(fd, static_cast<const uint8_t*>(data) + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

bool pwrite_all(int fd, const void* data, size_t size, off_t offset) {
    size_t done = 0;
    while (done < size) {
        ssize_t put = ::pwrite(fd, static_cast<const uint8_t*>(data) + done, size - done,
                               offset + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

size_t read_at(int fd, uint64_t offset, uint8_t* out, size_t size) {
    ssize_t got = pread_full(fd, out, size, static_cast<off_t>(offset));
    size_t held = got < 0 ? 0 : static_cast<size_t>(got);
    std::memset(out + held, 0, size - held);
    return held;
}

uint64_t file_length(int fd) {
    struct stat info;
    return ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

} // namespace vnl
