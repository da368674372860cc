// Whole reads and writes over the platform layer, and the length of an open file.
#include "whole_io.h"

#include "platform.h"

#include <cstring>

namespace vnl {

// Loops over short reads until `size` bytes are in; a zero-byte read ends the loop, so a count
// below `size` means the file ended, while -1 discards any bytes already read.
int64_t read_full(int fd, void* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        long got = os::read_some(fd, static_cast<uint8_t*>(data) + done, size - done);
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

int64_t pread_full(int fd, void* data, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        // Adding `done` to the offset makes each retry continue right after the bytes already
        // read.
        long got = os::read_some_at(fd, static_cast<uint8_t*>(data) + done, size - done, offset + done);
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

bool write_all(int fd, const void* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        long put = os::write_some(fd, static_cast<const uint8_t*>(data) + done, size - done);
        // A write of zero bytes fails as well, because retrying it would loop forever.
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

bool pwrite_all(int fd, const void* data, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        long put =
            os::write_some_at(fd, static_cast<const uint8_t*>(data) + done, size - done, offset + done);
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

size_t read_at(int fd, uint64_t offset, uint8_t* out, size_t size) {
    int64_t got = pread_full(fd, out, size, offset);
    size_t held = got < 0 ? 0 : static_cast<size_t>(got);
    // Zero-fills the rest of the buffer. For example, a 40-byte read where the file holds 10 bytes
    // returns 10 and zeroes bytes 10 to 39; a read error returns 0 and zeroes all 40.
    std::memset(out + held, 0, size - held);
    return held;
}

uint64_t file_length(int fd) {
    os::FileInfo info;
    // A failed query looks the same as an empty file.
    return os::info_of(fd, info) ? info.size : 0;
}

} // namespace vnl
