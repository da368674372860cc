// The access control list of an owner-only file or folder on Windows (included by the *_win32.cpp sources
// only): one entry, the current user's full access, protected from the entries of the folder above. A
// folder's entry is inherited by what is made in it.
#pragma once

#include <windows.h>

#include <vector>

namespace orvan {

class OwnerOnlySecurity {
  public:
    explicit OwnerOnlySecurity(bool folder); // false from ok() when the current user cannot be told
    bool ok() const { return ok_; }
    PACL acl() { return reinterpret_cast<PACL>(acl_.data()); }
    // For CreateFileA and CreateDirectoryA: the file is owner-only from its first byte.
    SECURITY_ATTRIBUTES* attributes() { return ok_ ? &attributes_ : nullptr; }

    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  private:
    std::vector<unsigned char> user_; // the process token's TOKEN_USER
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ok_ = false;
};

} // namespace orvan
