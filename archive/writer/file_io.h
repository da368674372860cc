// Thin POSIX file helpers for the writer: an owning descriptor and the buffered output stream the pack
// writes its item through, beside the shared whole reads and writes.
#pragma once

#include "whole_io.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vnl {

// Owns one open file descriptor; closes it when replaced or destroyed.
class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { close(); }

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    int release();
    // Closes the descriptor; false when the close reported an error (a late write failure).
    bool close();

  private:
    int fd_ = -1;
};

// Appending output with a fixed buffer, its own or one the caller keeps for many streams. A failed write is
// remembered; later writes are dropped, and failed() tells the caller once at the end, so the data path
// needs no checks of its own.
class BufferedOutput {
  public:
    explicit BufferedOutput(int fd, size_t capacity = 1 << 16)
        : fd_(fd), own_(capacity), buffer_(own_.data()), capacity_(capacity) {}
    BufferedOutput(int fd, uint8_t* buffer, size_t capacity)
        : fd_(fd), buffer_(buffer), capacity_(capacity) {}
    BufferedOutput(const BufferedOutput&) = delete;
    BufferedOutput& operator=(const BufferedOutput&) = delete;
    void write(const uint8_t* data, size_t size);
    bool flush();
    bool failed() const { return failed_; }

  private:
    int fd_;
    std::vector<uint8_t> own_;
    uint8_t* buffer_;
    size_t capacity_;
    size_t used_ = 0;
    bool failed_ = false;
};

} // namespace vnl
