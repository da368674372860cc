// Scratch folders and whole-file helpers of the tests and benchmarks.
#pragma once

#include "test_platform.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace orvan::testing {

using Bytes = std::vector<uint8_t>;

// A fresh temporary folder, removed with everything in it (made writable first) when the object goes.
// With `enter` it is the current folder for the life of the object, the way the program works in the
// folder it was started in; with `own_tmpdir` its subfolder "tmp" is the system's temporary folder
// (kTempFolderVariable) meanwhile, so that the temporary files a library makes can be watched. The former
// current folder and temporary folder come back.
class WorkFolder {
  public:
    explicit WorkFolder(bool enter = true, bool own_tmpdir = false);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The subfolder "tmp" that is the temporary folder (kTempFolderVariable) (with `own_tmpdir`).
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
Bytes read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const Bytes& bytes);
void write_text(const std::filesystem::path& path, const std::string& text);
// Names of the entries of a folder, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& path);

// The moment of a local date and time.
std::time_t LocalMoment(int year, int month, int day, int hour, int minute, int second);
// Sets a file's modification time to a local date and time; false when it cannot.
bool set_local_mtime(const std::string& path, int year, int month, int day, int hour, int minute, int second);

// Writes past `bytes` fail in this process while the object lives, as on a full disk: the file size limit
// (RLIMIT_FSIZE) is lowered and SIGXFSZ ignored; both come back afterwards. Not active on Windows, which
// has no such limit.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; } // false when the limit could not be set

  private:
    SavedFileSizeLimit saved_;
    bool active_ = false;
};

} // namespace orvan::testing
