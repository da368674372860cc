// The file names of a split set: NAME.-01, NAME.-02, ... for every volume but the last, NAME._NN for the
// last, in one folder. NAME is the archive's file name without its extension.
#pragma once

#include <string>
#include <string_view>

namespace vnl {

// The folder part of a native path (with its trailing "/") followed by the file name without its
// extension: "/a/PKG.ADM" gives "/a/PKG", "/a/PKG.-02" gives "/a/PKG", "PKG" gives "PKG".
std::string volume_base(std::string_view path);

// base + ".-" + the number in two digits, or base + "._" + the number for the last volume.
std::string volume_name(std::string_view base, int number, bool last);

} // namespace vnl
