// Names of the volumes of a split set.
#include "volume_names.h"

#include <cstdio>

namespace vnl {

// Only '/' separates here, so a dot in a folder name before the last slash is never taken for an
// extension: "a.b/PKG" stays whole.
std::string volume_base(std::string_view path) {
    size_t slash = path.find_last_of('/');
    size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || dot < name_start) return std::string(path);
    return std::string(path.substr(0, dot));
}

// %02d pads to at least two digits: number 7 gives ".-07", or "._07" for the last volume.
std::string volume_name(std::string_view base, int number, bool last) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%s%02d", last ? "._" : ".-", number);
    return std::string(base) + suffix;
}

bool stands_for_current_folder(std::string_view folder) {
    return folder.size() < 3 && (folder.empty() || folder[0] != '/');
}

} // namespace vnl
