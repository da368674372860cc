// The log file orvancom.log (its opening and its lines) and the core's error and notice boxes.
#include "common/log.h"
#include "common/log_file.h"
#include "common/text.h"
#include "cp1252.h"
#include "table.h"

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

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

// Opens orvancom.log for appending with other writers locked out; false with `error` set when it cannot.
// Others may read the file while a line is written, but not write to it. Another run or program that holds
// the lock is writing a line of its own, which takes a moment: the lock is asked for again until
// kLockPatience has passed, and only then is the line given up.
bool OpenLockedLogFile(LogFile& file, int& error) {
    error = OpenLogFile(kLogFileName, file);
    if (error != 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    for (;;) {
        LogLock lock = TryLockLogFile(file, error);
        if (lock == LogLock::Taken) return true;
        if (lock == LogLock::Failed || std::chrono::steady_clock::now() >= deadline) {
            if (lock == LogLock::Held) error = store::kFileLocked;
            CloseLogFile(file);
            return false;
        }
        std::this_thread::sleep_for(kLockRetryPause);
    }
}

// Appends one line; false with `error` set when the file cannot be opened.
bool AppendLine(std::string_view text, int& error) {
    LogFile file;
    if (!OpenLockedLogFile(file, error)) return false;

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char prefix[kLogPrefixChars + 1];
    std::strftime(prefix, sizeof prefix, "%d/%m/%Y %H:%M:%S - ", &local);
    std::string line = prefix + utf8_to_cp1252(text);
    if (line.size() > kLogLineChars) line.resize(kLogLineChars);
    line += "\r\n";

    AppendAndCloseLogFile(file, line); // append and close errors are not reported: the line is lost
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
