// POSIX file helpers of the writer.
#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vnl {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

int FileHandle::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

bool FileHandle::close() {
    if (fd_ < 0) return true;
    int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
}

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

void BufferedOutput::write(const uint8_t* data, size_t size) {
    while (size > 0) {
        if (used_ == buffer_.size()) flush();
        size_t take = std::min(size, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, data, take);
        used_ += take;
        data += take;
        size -= take;
    }
}

bool BufferedOutput::flush() {
    if (used_ > 0 && !failed_ && !write_all(fd_, buffer_.data(), used_)) failed_ = true;
    used_ = 0;
    return !failed_;
}

} // namespace vnl
