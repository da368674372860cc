// Passwords for orvancom-cli config that never stand on the command line, where every user of the machine
// sees them (ps, /proc/PID/cmdline): read from a file, or typed on standard input.
#pragma once

#include <optional>
#include <string>

namespace orvan::cli {

// The first line of `file` without its line end (LF or CR LF), blanks kept: a password file written by
// `echo` or an editor reads as the password alone. "-" reads one line from standard input; when that is a
// terminal, `prompt` is shown on standard error and what is typed is not echoed. At most 1024 bytes of
// the line are read (a longer one is cut there, which no password field holds anyway). Nothing when the
// file cannot be opened or read.
std::optional<std::string> ReadPasswordLine(const std::string& file, const std::string& prompt);

} // namespace orvan::cli
