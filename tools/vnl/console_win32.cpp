// The terminal on Windows: the console's handles, its Ctrl-C handler and its input mode without echo.
#include "console.h"

#include <windows.h>

#include <io.h>

namespace vnl_tool {
namespace {

// Set by catch_interrupt and cleared by restore_interrupt; on_control reads it, so a null value
// hands Ctrl-C back to the console's default handling.
void (*interrupt_handler)() = nullptr;

// Runs on the console's own control thread, so the handler may only set a flag; TRUE marks the
// event handled, FALSE passes it to the next handler and finally the default that ends the
// process, which is what happens to Ctrl-Break, close and every other event.
BOOL WINAPI on_control(DWORD event) {
    if (event != CTRL_C_EVENT || interrupt_handler == nullptr) return FALSE; // the default: end the program
    interrupt_handler();
    return TRUE;
}

} // namespace

bool is_terminal(int stream) { return _isatty(stream) != 0; }

void catch_interrupt(void (*handler)()) {
    interrupt_handler = handler;
    SetConsoleCtrlHandler(on_control, TRUE);
}

void restore_interrupt() {
    interrupt_handler = nullptr;
    SetConsoleCtrlHandler(on_control, FALSE);
}

std::optional<std::string> ask_without_echo(const char* prompt) {
    // Opening the console by name reads the keyboard even when standard input or output is
    // redirected; if either open fails, or the input is not a console, there is no answer.
    HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD saved = 0;
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &saved)) {
        if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        return std::nullopt;
    }
    SetConsoleMode(in, (saved | ENABLE_LINE_INPUT) & ~ENABLE_ECHO_INPUT);
    DWORD done = 0;
    WriteConsoleA(out, prompt, static_cast<DWORD>(lstrlenA(prompt)), &done, nullptr);
    char line[512] = {};
    DWORD got = 0;
    // At most 511 bytes are read and the key is built from the returned count, so the CR LF that
    // line input appends is stripped below.
    bool read = ReadConsoleA(in, line, sizeof line - 1, &got, nullptr) != 0;
    SetConsoleMode(in, saved);
    WriteConsoleA(out, "\r\n", 2, &done, nullptr);
    CloseHandle(in);
    CloseHandle(out);
    std::string key = read ? std::string(line, got) : "";
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    return key;
}

} // namespace vnl_tool
