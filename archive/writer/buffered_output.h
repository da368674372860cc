// The buffered output stream the pack writes its item through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vnl::writer {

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

} // namespace vnl::writer
