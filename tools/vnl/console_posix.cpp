// The terminal on Linux: isatty, SIGINT and /dev/tty with echo switched off.
#include "console.h"

#include <csignal>
#include <cstdio>

#include <termios.h>
#include <unistd.h>

namespace vnl_tool {
namespace {

void (*interrupt_handler)() = nullptr;

void on_signal(int) {
    if (interrupt_handler) interrupt_handler();
}

} // namespace

bool is_terminal(int stream) { return isatty(stream) != 0; }

void catch_interrupt(void (*handler)()) {
    interrupt_handler = handler;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

void restore_interrupt() {
    std::signal(SIGINT, SIG_DFL);
    interrupt_handler = nullptr;
}

std::optional<std::string> ask_without_echo(const char* prompt) {
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (tty == nullptr) return std::nullopt;
    int fd = fileno(tty);
    termios saved{};
    bool have_termios = tcgetattr(fd, &saved) == 0;
    // Echo goes off before the prompt shows, so nothing typed after it is echoed or lost.
    if (have_termios) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(fd, TCSANOW, &quiet);
    }
    std::fputs(prompt, tty);
    std::fflush(tty);
    char line[512] = {};
    bool got = std::fgets(line, sizeof line, tty) != nullptr;
    if (have_termios) tcsetattr(fd, TCSANOW, &saved);
    std::fputs("\n", tty);
    std::fclose(tty);
    std::string key = got ? line : "";
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    return key;
}

} // namespace vnl_tool
