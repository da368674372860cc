// Replacing a small file at once: written beside, then renamed over it.
#include "common/replace_file.h"

#include "common/owner_only.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace orvan {

// The temporary sits beside the target under the name plus ".new", in the same folder, so the
// rename replaces the old file in one step; a leftover temporary from an earlier run is truncated
// and reused.
bool ReplaceFile(const std::string& path, std::string_view content, FileAccess access) {
    const std::string temporary = path + ".new";
    std::error_code ec;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        // The state is tested after close, so a failed write or a failed flush on close both
        // count; the partial temporary is removed and the old file is untouched.
        if (!out) {
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    // Owner-only access is set before the rename, so the file never stands under its name with
    // wider access.
    if (access == FileAccess::OwnerOnly) RestrictToOwner(temporary);
    std::filesystem::rename(temporary, path, ec);
    if (!ec) return true;
    // A failed rename leaves the old file whole; the temporary is removed so nothing is left
    // beside it.
    std::filesystem::remove(temporary, ec);
    return false;
}

} // namespace orvan
