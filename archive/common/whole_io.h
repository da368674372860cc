// Whole reads and writes on the platform's file handles for both libraries: each call carries on through
// short transfers until all bytes are moved, the file ends, or an error stops it. Also the zero-filled
// positioned read the item readers and the volume copy use, and the length of an open file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vnl {

// Reads until `size` bytes are in or the file ends; the count read, or -1 on a read error.
int64_t read_full(int fd, void* data, size_t size);
// The same at an absolute offset, leaving the file position alone.
int64_t pread_full(int fd, void* data, size_t size, uint64_t offset);
// Writes all bytes; false on any failure.
bool write_all(int fd, const void* data, size_t size);
bool pwrite_all(int fd, const void* data, size_t size, uint64_t offset);

// Reads up to `size` bytes at `offset`, filling what the file does not hold with zeros; returns the
// number of bytes the file held (0 on a read error).
size_t read_at(int fd, uint64_t offset, uint8_t* out, size_t size);

// Length of an open file in bytes (0 when it cannot be told).
uint64_t file_length(int fd);

} // namespace vnl
