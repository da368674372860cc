// POSIX file helpers of the writer.
#include "file_io.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace vnl {

// The descriptor held here is closed before the other's is taken. The self check stops a self-move
// from closing the only descriptor.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

// The caller now owns the descriptor. -1 is left behind so the destructor closes nothing.
int FileHandle::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

bool FileHandle::close() {
    if (fd_ < 0) return true;
    int result = ::close(fd_);
    // fd_ becomes -1 whatever close returned, so a later close() or the destructor never closes
    // this number again.
    fd_ = -1;
    return result == 0;
}

void BufferedOutput::write(const uint8_t* data, size_t size) {
    while (size > 0) {
        if (used_ == capacity_) flush();
        size_t take = std::min(size, capacity_ - used_);
        std::memcpy(buffer_ + used_, data, take);
        used_ += take;
        data += take;
        size -= take;
    }
}

bool BufferedOutput::flush() {
    if (used_ > 0 && !failed_ && !write_all(fd_, buffer_, used_)) failed_ = true;
    used_ = 0;
    return !failed_;
}

} // namespace vnl
