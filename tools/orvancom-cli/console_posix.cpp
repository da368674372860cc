// The terminal on a POSIX system: isatty, the journal's stream, termios.
#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace orvan::cli {

// HiddenInput keeps the terminal's settings as raw bytes in its 64-byte saved_ buffer, so the
// build stops here if termios ever outgrows it.
static_assert(sizeof(termios) <= 64, "HiddenInput keeps a termios");

// Nothing to do here: the interrupt signal already ends the program with status 130, and the
// terminal already shows UTF-8.
void PrepareConsole() {}

bool IsTerminal(int stream) { return isatty(stream) == 1; }

bool IsJournalStream(int stream) {
    const char* journal = std::getenv("JOURNAL_STREAM");
    if (!journal) return false;
    unsigned long long device = 0, inode = 0;
    // JOURNAL_STREAM must parse as two decimal numbers, e.g. "8:12345"; anything else means the
    // stream is not taken for the journal's.
    if (std::sscanf(journal, "%llu:%llu", &device, &inode) != 2) return false;
    struct stat info {};
    if (fstat(stream, &info) != 0) return false;
    // The stream is the journal's only when its open file has that same device and inode.
    return info.st_dev == device && info.st_ino == inode;
}

HiddenInput::HiddenInput() {
    termios saved{};
    // When standard input is not a terminal, tcgetattr fails, active_ stays false and the
    // destructor restores nothing.
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    std::memcpy(saved_, &saved, sizeof saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also drops input typed but not yet read, so text typed before the prompt does not
    // become part of the password.
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
}

HiddenInput::~HiddenInput() {
    if (!active_) return;
    termios saved{};
    std::memcpy(&saved, saved_, sizeof saved);
    // Puts back exactly the settings read in the constructor, echo included.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
}

int RunCommand(const std::string& command, const std::vector<std::pair<std::string, std::string>>& env,
               const std::string& input) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return -1;
    }
    if (child == 0) {
        // In the child, the pipe's read end becomes standard input; both pipe ends are then closed
        // so that only descriptor 0 refers to the pipe.
        dup2(pipe_ends[0], 0);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails; 127 is the shell's status for a command that could not be
        // run.
        _exit(127);
    }
    close(pipe_ends[0]);
    // A command that does not read its input must not end this program.
    void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = write(pipe_ends[1], input.data() + done, input.size() - done);
        // A write error, such as a closed pipe, stops the writing; the rest of the input is
        // dropped and the child is still awaited.
        if (n <= 0) break;
        done += std::size_t(n);
    }
    // Closing the write end gives the child end of input, so a command that reads to the end can
    // finish.
    close(pipe_ends[1]);
    std::signal(SIGPIPE, previous);
    int status = 0;
    // A wait interrupted by a signal is retried; any other failure gives -1.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A child ended by a signal gives -1, the same as one that could not be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace orvan::cli
