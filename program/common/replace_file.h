// Small files that the program rewrites whole (its records, ledgers and settings) are replaced at once:
// written beside under the name plus ".new", then renamed over the old one, so a reader never sees half a
// file and a failure leaves the old one whole.
#pragma once

#include <string>
#include <string_view>

namespace orvan {

// Who may read the file once it is in place.
enum class FileAccess {
    Usual,     // as the process makes files
    OwnerOnly, // the owner alone (RestrictToOwner), set before the file takes its name
};

// Replaces `path` with `content`. False when it cannot be written or renamed; nothing is then left beside.
bool ReplaceFile(const std::string& path, std::string_view content, FileAccess access = FileAccess::Usual);

} // namespace orvan
