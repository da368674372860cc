// The lock a program takes on a file it writes so that no other program writes it meanwhile, with one
// implementation per system (file_lock_posix.cpp, file_lock_win32.cpp). The lock is advisory, as those of
// the other programs that write these files: readers are never kept out. It goes with the open file: closing
// the stream, or the end of the process, releases it.
#pragma once

#include <cstdio>

namespace orvan::store {

// Takes the lock of the open stream's file without waiting; false when another holds it (or it cannot be
// taken).
bool TryLockForWriting(std::FILE* file);

} // namespace orvan::store
