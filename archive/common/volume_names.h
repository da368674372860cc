// The file names of a split set: NAME.-01, NAME.-02, ... for every volume but the last, NAME._NN for the
// last, in one folder. NAME is the archive's file name without its extension. The split and the join also
// share here which destination folder stands for the current one.
#pragma once

#include <string>
#include <string_view>

namespace vnl {

// The folder part of a native path (with its trailing "/") followed by the file name without its
// extension: "/a/PKG.ADM" gives "/a/PKG", "/a/PKG.-02" gives "/a/PKG", "PKG" gives "PKG".
std::string volume_base(std::string_view path);

// Whether a destination folder given for a split or a join stands for the current folder: an empty one,
// or one shorter than three characters that is not a root ("." or "a/", but not "/").
bool stands_for_current_folder(std::string_view folder);

// base + ".-" + the number in two digits, or base + "._" + the number for the last volume.
std::string volume_name(std::string_view base, int number, bool last);

} // namespace vnl
