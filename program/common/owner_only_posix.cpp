// Permissions of the owner only on a POSIX system, through the standard library's permissions.
#include "common/owner_only.h"

namespace orvan {

bool RestrictToOwner(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return true;
    if (ec) return false;
    constexpr fs::perms others = fs::perms::group_all | fs::perms::others_all;
    if ((status.permissions() & others) == fs::perms::none) return true;
    fs::permissions(path, others, fs::perm_options::remove, ec);
    return !ec;
}

} // namespace orvan
