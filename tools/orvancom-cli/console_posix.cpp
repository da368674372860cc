// The terminal on a POSIX system: isatty, the journal's stream, termios.
#include "console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace orvan::cli {

static_assert(sizeof(termios) <= 64, "HiddenInput keeps a termios");

void PrepareConsole() {}

bool IsTerminal(int stream) { return isatty(stream) == 1; }

bool IsJournalStream(int stream) {
    const char* journal = std::getenv("JOURNAL_STREAM");
    if (!journal) return false;
    unsigned long long device = 0, inode = 0;
    if (std::sscanf(journal, "%llu:%llu", &device, &inode) != 2) return false;
    struct stat info {};
    if (fstat(stream, &info) != 0) return false;
    return info.st_dev == device && info.st_ino == inode;
}

HiddenInput::HiddenInput() {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    std::memcpy(saved_, &saved, sizeof saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
}

HiddenInput::~HiddenInput() {
    if (!active_) return;
    termios saved{};
    std::memcpy(&saved, saved_, sizeof saved);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
}

} // namespace orvan::cli
