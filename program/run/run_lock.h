// One run at a time per installation: a run holds a lock on its folder from start to end, so that a second
// run started there (from the program or from orvancom-cli) is refused at once instead of working on the
// same tables and packages. The lock is the kernel's, on the file orvancom.lck in the installation folder:
// it goes with the process, also when the process is killed, so a crash never leaves the folder locked.
// One implementation per system: run_lock_posix.cpp (flock), run_lock_win32.cpp (LockFileEx).
#pragma once

#include "common/user_interface.h"

#include <cstdint>

namespace orvan {

inline constexpr const char* kRunLockFile = "orvancom.lck";
inline constexpr const char* kRunLockedMessage =
    "Já existe uma comunicação em andamento nesta pasta. Aguarde o seu término e tente novamente.";

class RunLock {
  public:
    RunLock() = default;
    ~RunLock(); // releases the lock
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Takes the lock of the current folder without waiting. False after the box "Erro" with
    // kRunLockedMessage when another run holds it (or the lock file cannot be made).
    bool acquire(UserInterface& ui);

  private:
    std::intptr_t handle_ = -1; // the lock file's descriptor, or its HANDLE on Windows; -1 when not held
};

} // namespace orvan
