// Owner-only files and folders on Windows: an access control list with the current user's entry alone.
#include "common/owner_only_win32.h"
#include "common/owner_only.h"

#include <aclapi.h>

namespace orvan {

// Any failing step returns before ok_ is set.
OwnerOnlySecurity::OwnerOnlySecurity(bool folder) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    // This first call only learns the size of the user record; its failure is expected.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    bool have_user = size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    CloseHandle(token);
    if (!have_user) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;

    // Room for one entry: the list header and an ACCESS_ALLOWED_ACE whose last DWORD is where the
    // SID begins, plus the SID, e.g. 8 + 12 - 4 + 28 = 44 bytes for a 28-byte SID.
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid));
    // Only a folder's entry is passed on to the files and folders made inside it.
    const DWORD inherit = folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
    if (!InitializeAcl(acl(), static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl(), ACL_REVISION, inherit, FILE_ALL_ACCESS, sid) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl(), FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return;
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    ok_ = true;
}

bool RestrictToOwner(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return true;
    if (ec) return false;
    OwnerOnlySecurity security(status.type() == fs::file_type::directory);
    if (!security.ok()) return false;
    std::string name = path.string();
    // The protected flag drops inherited entries and the new list replaces the whole existing one;
    // owner and group are left as they are.
    return SetNamedSecurityInfoA(name.data(), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                 nullptr, security.acl(), nullptr) == ERROR_SUCCESS;
}

} // namespace orvan
