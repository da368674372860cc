// What the log needs of the system (log_file_posix.cpp, log_file_win32.cpp): orvancom.log opened for one
// line, its writers' lock, the line appended at the end.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvan {

// The open log file: a descriptor, or a HANDLE on Windows; -1 when closed.
struct LogFile {
    std::intptr_t handle = -1;
};

// Opens the file named `name` for reading and writing, creating it when missing. 0, or the store's error
// number: 2 when it cannot be found (a missing folder), 5 when it may not be opened for writing (no
// permission, a read-only disk, a folder of that name), else the system's own.
int OpenLogFile(const char* name, LogFile& file);

enum class LogLock { Taken, Held, Failed };

// Asks for the writers' lock without waiting (others may still read): Held when another writer has it,
// Failed with `error` set when the lock cannot be asked for at all.
LogLock TryLockLogFile(LogFile& file, int& error);

// Writes `line` at the end of the file and closes it (which releases the lock). Errors are not reported:
// the line is simply lost.
void AppendAndCloseLogFile(LogFile& file, std::string_view line);

// Closes the file without writing.
void CloseLogFile(LogFile& file);

} // namespace orvan
