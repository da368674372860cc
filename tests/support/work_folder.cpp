// Scratch folders and whole-file helpers of the tests and benchmarks.
#include "work_folder.h"

#include "test_platform.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orvan::testing {

namespace fs = std::filesystem;

// The current folder is taken before anything else, so the destructor can go back to it even when
// `enter` moves the process. An empty name from make_unique_folder counts as failure and throws,
// so no object exists without its folder.
WorkFolder::WorkFolder(bool enter, bool own_tmpdir) : previous_(fs::current_path()), own_tmpdir_(own_tmpdir) {
    std::string prefix = (fs::temp_directory_path() / "orvancom-test.").string();
    std::string made = make_unique_folder(prefix);
    if (made.empty()) throw std::runtime_error("cannot make a scratch folder in " + prefix);
    path_ = made;
    // Whether the variable was set, and its value, are both kept so that the destructor can tell
    // an unset variable from an empty one. It restores the old value or unsets the variable. The
    // "tmp" folder is made before the variable points at it.
    if (own_tmpdir_) {
        const char* tmpdir = std::getenv(kTempFolderVariable);
        had_tmpdir_ = tmpdir != nullptr;
        if (had_tmpdir_) saved_tmpdir_ = tmpdir;
        fs::create_directory(tmp());
        set_environment(kTempFolderVariable, tmp().string());
    }
    if (enter) fs::current_path(path_);
}

// Every call here takes an error_code, so the destructor never throws, even when the folder is
// already gone.
WorkFolder::~WorkFolder() {
    std::error_code ec;
    fs::current_path(previous_, ec);
    if (own_tmpdir_) {
        if (had_tmpdir_) set_environment(kTempFolderVariable, saved_tmpdir_);
        else unset_environment(kTempFolderVariable);
    }
    // Each entry gets the owner's full rights added first, so that read-only files or folders left
    // by a test do not stop remove_all. Symlinks are skipped so that no target outside the folder
    // gets its rights changed.
    for (auto& entry : fs::recursive_directory_iterator(path_, ec))
        if (!entry.is_symlink(ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

// A file that cannot be opened yields "", as the stream then reads nothing.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of the statement, and a failed write
    // goes unreported.
    std::ofstream(file, std::ios::binary) << bytes;
}

Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const fs::path& path, const std::string& text) {
    write_bytes(path, Bytes(text.begin(), text.end()));
}

std::vector<std::string> folder_entries(const fs::path& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Fields are moved to tm's bases, for example 2024-03-05 becomes tm_year 124 and tm_mon 2.
// tm_isdst -1 lets mktime decide whether daylight saving applies on that date. mktime gives -1
// when the moment cannot be represented.
std::time_t LocalMoment(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

bool set_local_mtime(const std::string& path, int year, int month, int day, int hour, int minute,
                     int second) {
    return set_file_time(path, LocalMoment(year, month, day, hour, minute, second));
}

// The saved limit is restored only when lowering it succeeded, so a failed constructor leaves the
// process's limit untouched.
FileSizeLimit::FileSizeLimit(uint64_t bytes) { active_ = limit_file_size(bytes, saved_); }

FileSizeLimit::~FileSizeLimit() {
    if (active_) restore_file_size_limit(saved_);
}

} // namespace orvan::testing
