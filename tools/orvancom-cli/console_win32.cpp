// The terminal on Windows: the console's code page, its Ctrl+C handler and its input mode without echo.
#include "console.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <io.h>

namespace orvan::cli {

namespace {

// The exit status of a program that the interrupt ended, as a POSIX shell reports it (128 + SIGINT).
constexpr UINT kInterruptedStatus = 130;

BOOL WINAPI OnControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE; // closing, logging off: the default
    // At once, as the signal does on Linux: the run's lock and open files go with the process.
    TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
    return TRUE;
}

} // namespace

void PrepareConsole() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCtrlHandler(OnControl, TRUE);
}

bool IsTerminal(int stream) { return _isatty(stream) != 0; }

bool IsJournalStream(int) { return false; }

HiddenInput::HiddenInput() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) return;
    std::memcpy(saved_, &mode, sizeof mode);
    active_ = SetConsoleMode(in, (mode | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
}

HiddenInput::~HiddenInput() {
    if (!active_) return;
    DWORD mode = 0;
    std::memcpy(&mode, saved_, sizeof mode);
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), mode);
}

int RunCommand(const std::string& command, const std::vector<std::pair<std::string, std::string>>& env,
               const std::string& input) {
    // The child inherits this process's environment, which the command's variables join for its length.
    for (const auto& [name, value] : env) _putenv_s(name.c_str(), value.c_str());
    FILE* pipe = _popen(command.c_str(), "wb");
    int result = -1;
    if (pipe) {
        std::fwrite(input.data(), 1, input.size(), pipe);
        result = _pclose(pipe);
    }
    for (const auto& [name, value] : env) _putenv_s(name.c_str(), "");
    return result;
}

} // namespace orvan::cli
