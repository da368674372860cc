// Short (8.3) forms of output names, for volumes whose file names are limited to 8 + 3 characters.
//
// A volume without long names cannot hold the names items carry, so the unpack converts the output folder
// and file name into short forms. Both conversions are pure functions of their text; the file-name
// conversion asks the caller whether a candidate already exists in the output folder, so that it can
// number the name (~1, ~2, ... ~99).
#pragma once

#include <functional>
#include <string>

namespace vnl::reader {

// The short form of a file name. Split at the last '.' (unless the name begins with '.'); in the base,
// spaces are dropped and + , . ; = [ ] become '_'. A base that kept its characters and has at most 8 of
// them gives base + extension (a name without extension gets a trailing "."). Otherwise the name is
// numbered: up to 6 kept characters + "~N" + extension, lower case, with N counting up while
// `exists(candidate)` holds and N is below 99 (from 10 on the base loses one more character).
std::string short_file_name(const std::string& name, const std::function<bool(const std::string&)>& exists);

// The short form of a folder path that begins at a root ("/", or a drive such as "C:\"). Each component
// is converted like a base name above, cut to 8 characters, keeping an extension after its last '.'; no
// numbering, no change of case. The separators and a trailing separator stay as they are. Other paths
// are returned unchanged.
std::string short_folder_path(const std::string& path);

} // namespace vnl::reader
