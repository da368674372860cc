// Scratch folders and whole-file helpers of the tests and benchmarks.
#pragma once

#include <csignal>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace orvan::testing {

using Bytes = std::vector<uint8_t>;

// A fresh temporary folder, removed with everything in it (made writable first) when the object goes.
// With `enter` it is the current folder for the life of the object, the way the program works in the
// folder it was started in; with `own_tmpdir` its subfolder "tmp" is $TMPDIR meanwhile, so that the
// temporary files a library makes can be watched. The former current folder and $TMPDIR come back.
class WorkFolder {
  public:
    explicit WorkFolder(bool enter = true, bool own_tmpdir = false);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The subfolder "tmp" that is $TMPDIR (with `own_tmpdir`).
    std::filesystem::path tmp() const { return path_ / "tmp"; }

  private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
    bool own_tmpdir_ = false;
    bool had_tmpdir_ = false;
    std::string saved_tmpdir_;
};

// The whole content of a file as bytes ("" when it cannot be read).
std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::string& bytes);
// The same for byte vectors, as the archive tests hold contents.
Bytes read_bytes(const std::string& path);
void write_bytes(const std::string& path, const Bytes& bytes);
void write_text(const std::string& path, const std::string& text);
// Names of the entries of a folder, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& path);

// The moment of a local date and time.
std::time_t LocalMoment(int year, int month, int day, int hour, int minute, int second);
// Sets a file's modification time to a local date and time; false when it cannot.
bool set_local_mtime(const std::string& path, int year, int month, int day, int hour, int minute, int second);

// Writes past `bytes` fail in this process while the object lives, as on a full disk: the file size limit
// (RLIMIT_FSIZE) is lowered and SIGXFSZ ignored; both come back afterwards.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; } // false when the limit could not be set

  private:
    uint64_t saved_current_ = 0;
    void (*saved_handler_)(int) = SIG_ERR;
    bool active_ = false;
};

} // namespace orvan::testing
