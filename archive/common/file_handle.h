// An owning file handle of the platform layer for both libraries.
#pragma once

namespace vnl {

// Owns one open file handle (platform.h); closes it when replaced or destroyed.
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
    // Closes the handle; false when the close reported an error (a late write failure).
    bool close();

  private:
    int fd_ = -1;
};

} // namespace vnl
