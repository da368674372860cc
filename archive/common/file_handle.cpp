// The owning file descriptor.
#include "file_handle.h"

#include "platform.h"

namespace vnl {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // The self-check keeps a self-move from closing the very handle it would then take back.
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
    // An empty handle (-1) counts as successfully closed.
    if (fd_ < 0) return true;
    bool closed = os::close_file(fd_);
    fd_ = -1;
    return closed;
}

} // namespace vnl
