// The tests' system services on Linux.
#include "test_platform.h"

#include <csignal>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace orvan::testing {

// Linux versions of the test platform functions, each a thin call on a POSIX or Linux system
// interface. limit_file_size and restore_file_size_limit share state through the caller's
// SavedFileSizeLimit, which keeps the previous soft limit and the SIGXFSZ disposition, so they are
// called as a pair.
const bool kWindows = false;
const char* const kTempFolderVariable = "TMPDIR";
const char kPathSeparator = '/';

void set_environment(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

void unset_environment(const char* name) { ::unsetenv(name); }

void reread_time_zone() { ::tzset(); }

std::string make_unique_folder(const std::string& prefix) {
    std::string pattern = prefix + "XXXXXX";
    // mkdtemp fills in the six trailing X characters in place, so the pattern becomes the new
    // folder's path: the prefix "/tmp/a" gives "/tmp/a" followed by six unique characters.
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

bool set_file_time(const std::string& path, std::time_t moment) {
    // The access and modification times both get the same whole second, with zero microseconds.
    struct timeval times[2] = {{moment, 0}, {moment, 0}};
    return ::utimes(path.c_str(), times) == 0;
}

std::time_t file_time(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mtime;
}

bool is_read_only_file(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return (info.st_mode & S_IWUSR) == 0;
}

bool is_owner_only(const std::string& path, bool folder) {
    struct stat info {};
    // Only the permission bits are compared, so file type, setuid and sticky bits do not count; a
    // folder must be exactly 0700 and a file exactly 0600.
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & 0777) == (folder ? 0700u : 0600u);
}

bool running_under_wine() { return false; }

bool limit_file_size(uint64_t bytes, SavedFileSizeLimit& saved) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    saved.current = limit.rlim_cur;
    // While SIGXFSZ is ignored, a write past the limit fails with EFBIG instead of ending the
    // process.
    saved.handler = std::signal(SIGXFSZ, SIG_IGN);
    // When signal fails, handler_saved stays false, so the restore does not install SIG_ERR.
    saved.handler_saved = saved.handler != SIG_ERR;
    // Only the soft limit changes; the hard limit stays, so the later restore can raise it again.
    limit.rlim_cur = bytes;
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

void restore_file_size_limit(const SavedFileSizeLimit& saved) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = saved.current;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (saved.handler_saved) std::signal(SIGXFSZ, saved.handler);
}

bool set_immutable_folder(const std::string& path, bool on) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int attributes = 0;
    // If reading the flags fails, done is false and the set is skipped, but the descriptor is
    // still closed.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &attributes) == 0;
    attributes = on ? attributes | FS_IMMUTABLE_FL : attributes & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &attributes) == 0;
    ::close(fd);
    return done;
}

} // namespace orvan::testing
