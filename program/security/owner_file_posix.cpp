// Owner-only files on a POSIX system: created with mode 0600 (folders 0700) from the first byte, never
// made readable and then narrowed.
#include "security/owner_file.h"

#include "common/owner_only.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvan {

namespace {

// ReadSmallFile refuses files above 64 KiB rather than reading them.
constexpr off_t kMaxSmallFile = 64 * 1024;

// Reads errno at the moment of the call, so it must come right after the failing system call,
// before anything else can change errno.
std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Loops over partial writes and retries on EINTR. A zero return counts as failure, so the loop
// cannot spin. fsync puts the bytes on disk before WriteOwnerFile renames the file.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
}

} // namespace

bool CreateOwnerFolder(const std::string& path, std::string& error) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = SystemError("não foi possível criar a pasta", path);
        return false;
    }
    if (!RestrictToOwner(path)) {
        error = SystemError("não foi possível proteger a pasta", path);
        return false;
    }
    return true;
}

bool WriteOwnerFile(const std::string& path, const std::string& text, bool replace, std::string& error) {
    // With `replace` the text goes to "<path>.novo". Any existing file of that name is unlinked
    // first, because O_EXCL would refuse it.
    const std::string target = replace ? path + ".novo" : path;
    if (replace) ::unlink(target.c_str());
    // O_EXCL makes creation fail on an existing file, which is how an existing file stays
    // untouched without `replace`. Mode 0600 applies from the moment of creation.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno == EEXIST ? "o arquivo " + path + " já existe"
                                : SystemError("não foi possível criar", path);
        return false;
    }
    bool written = WriteAll(fd, text);
    written = ::close(fd) == 0 && written;
    // rename swaps the new file in over the old one in one step, so readers see either the old
    // text or the new text.
    if (written && replace && ::rename(target.c_str(), path.c_str()) != 0) written = false;
    // On failure the file created above is removed. That is the ".novo" file, or, without
    // `replace`, the new file itself, never a file that existed before this call.
    if (!written) {
        error = SystemError("não foi possível gravar", path);
        ::unlink(target.c_str());
    }
    return written;
}

bool ReadSmallFile(const std::string& path, std::string& text, std::string& error) {
    text.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        error = SystemError("não foi possível ler", path);
        return false;
    }
    struct stat st {};
    // A file past the cap, or one whose size cannot be read, fails with the plain read error and
    // no system text.
    bool read_ok = ::fstat(fd, &st) == 0 && st.st_size <= kMaxSmallFile;
    if (read_ok) {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (read_ok && done < text.size()) {
            ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // A zero read before the stated size means the file shrank, and that fails too.
            if (n <= 0) read_ok = false;
            else done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (!read_ok) {
        error = "não foi possível ler " + path;
        text.clear();
    }
    return read_ok;
}

} // namespace orvan
