// What orvancom-cli needs of the system's terminal, with one implementation per system (console_posix.cpp,
// console_win32.cpp).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orvan::cli {

// Readies the console for the program, once at its start. On Windows: the console shows UTF-8 (the texts
// of the program), and Ctrl+C or Ctrl+Break end the program at once with exit status 130, as the interrupt
// signal ends it on Linux (where nothing needs doing).
void PrepareConsole();

// Whether standard input (0), output (1) or error (2) is a terminal.
bool IsTerminal(int stream);

// Whether the stream is the systemd journal's (JOURNAL_STREAM holds its "device:inode"); never on Windows.
bool IsJournalStream(int stream);

// Runs `command` through the system's shell (/bin/sh -c, or cmd /c on Windows) with the variables `env`
// added to its environment and `input` on its standard input, and waits for it. Its exit status, or -1
// when it could not be started.
int RunCommand(const std::string& command, const std::vector<std::pair<std::string, std::string>>& env,
               const std::string& input);

// Turns the echo of the terminal on standard input off while it lives (a password being typed).
class HiddenInput {
  public:
    HiddenInput();
    ~HiddenInput();
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

  private:
    unsigned char saved_[64] = {}; // the terminal's settings before: a termios, or a console mode
    bool active_ = false;
};

} // namespace orvan::cli
