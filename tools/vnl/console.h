// What vnl needs of the system's terminal, with one implementation per system (console_posix.cpp,
// console_win32.cpp): whether a stream is a terminal, the interrupt key, and a line typed without echo.
#pragma once

#include <optional>
#include <string>

namespace vnl_tool {

// Whether standard input (0) or standard error (2) is a terminal.
bool is_terminal(int stream);

// Calls `handler` when the user presses Ctrl-C (from a signal handler, or from the console's own thread:
// it may only set a flag). `restore` gives the key its default meaning back, ending the program.
void catch_interrupt(void (*handler)());
void restore_interrupt();

// Asks on the terminal (not standard input) with `prompt` and reads one line without showing what is
// typed; no line end. Empty optional when there is no terminal.
std::optional<std::string> ask_without_echo(const char* prompt);

} // namespace vnl_tool
