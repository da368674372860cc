// The log file orvancom.log (its opening and its lines) and the core's error and notice boxes.
#include "common/log.h"
#include "common/text.h"
#include "cp1252.h"
#include "table.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace orvan {

namespace {

// The log line's fixed prefix ("06/12/2008 14:03:59 - ") and its whole width before the line end.
constexpr size_t kLogPrefixChars = 22;
constexpr size_t kLogLineChars = 255;

// How long a line waits for another writer's lock on the file, and the pause between two tries. A line is
// written in well under a millisecond; a second outlasts many writers at once on a busy machine, and
// is short enough for a run whose log another program holds for good.
constexpr auto kLockPatience = std::chrono::seconds(1);
constexpr auto kLockRetryPause = std::chrono::milliseconds(2);

// The store's error number for a file that cannot be opened: 2 when it is missing, 5 when it may not be
// opened for writing (no permission, a read-only disk, a folder of that name), else the system error's.
int OpenErrorNumber(int err) {
    switch (err) {
    case ENOENT: return store::kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return store::kAccessDenied;
    default: return err;
    }
}

// Opens orvancom.log for appending with other writers locked out; -1 with `error` set when it cannot.
int OpenLogFile(int& error) {
    int fd = ::open(kLogFileName, O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        int created = ::open(kLogFileName, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (created >= 0) ::close(created);
        fd = ::open(kLogFileName, O_RDWR | O_CLOEXEC);
    }
    if (fd < 0) {
        error = OpenErrorNumber(errno);
        return -1;
    }
    // Others may read the file while a line is written, but not write to it. Another run or program that
    // holds the lock is writing a line of its own, which takes a moment: the lock is asked for again until
    // kLockPatience has passed, and only then is the line given up.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    while (::fcntl(fd, F_SETLK, &lock) != 0) {
        bool held = errno == EACCES || errno == EAGAIN;
        if (!held || std::chrono::steady_clock::now() >= deadline) {
            error = held ? store::kFileLocked : OpenErrorNumber(errno);
            ::close(fd);
            return -1;
        }
        std::this_thread::sleep_for(kLockRetryPause);
    }
    return fd;
}

// Appends one line; false with `error` set when the file cannot be opened.
bool AppendLine(std::string_view text, int& error) {
    int fd = OpenLogFile(error);
    if (fd < 0) return false;

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char prefix[kLogPrefixChars + 1];
    std::strftime(prefix, sizeof prefix, "%d/%m/%Y %H:%M:%S - ", &local);
    std::string line = prefix + utf8_to_cp1252(text);
    if (line.size() > kLogLineChars) line.resize(kLogLineChars);
    line += "\r\n";

    // Append and close errors are not reported: the line is simply lost.
    if (::lseek(fd, 0, SEEK_END) >= 0) {
        ssize_t written = ::write(fd, line.data(), line.size());
        (void)written;
    }
    ::close(fd);
    return true;
}

} // namespace

void WriteLog(UserInterface& ui, std::string_view text) {
    int error = 0;
    if (!AppendLine(text, error))
        ui.message_box("", "Erro (" + std::to_string(error) + ") ao abrir arquivo de log.", BoxIcon::None,
                       BoxButtons::Ok);
}

bool AppendLogLine(std::string_view text) {
    int error = 0;
    return AppendLine(text, error);
}

void ShowError(UserInterface& ui, std::string_view text) {
    ui.message_box("Erro", text, BoxIcon::Stop, BoxButtons::Ok);
}

void ShowNotice(UserInterface& ui, std::string_view text) {
    ui.message_box("Aviso", text, BoxIcon::Exclamation, BoxButtons::Ok);
}

} // namespace orvan
