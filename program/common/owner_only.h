// Files and folders that hold secrets (the settings record with its passwords, the files of a run in
// transit) are kept readable by their owner only: a file 0600, a folder 0700. Applied when they are made
// and again at every start, so that an installation from before, made with the usual 0644 and 0755, is
// tightened too. On a POSIX system these are the permission bits (owner_only_posix.cpp); on Windows the
// access control list, which then lets the current user alone in, all other entries (inherited ones
// included) gone (owner_only_win32.cpp).
#pragma once

#include <filesystem>

namespace orvan {

// Takes away every permission of the group and the others from an existing file or folder (the owner keeps
// read and write, and a folder its search bit; on Windows: the current user's full access is the list's only
// entry). True when that holds afterwards; a missing path is left alone and counts as done. The owner's own
// permissions are not widened: a read-only file stays read-only.
bool RestrictToOwner(const std::filesystem::path& path);

} // namespace orvan
