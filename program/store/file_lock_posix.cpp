// The writer's lock on a POSIX system: flock on the stream's descriptor.
#include "file_lock.h"

#include <sys/file.h>

namespace orvan::store {

bool TryLockForWriting(std::FILE* file) { return flock(fileno(file), LOCK_EX | LOCK_NB) == 0; }

} // namespace orvan::store
