// The program's calls into the archive libraries: packing a file into a package (vornelc32), testing a
// package and taking one file out of it (vornelx32), each with its message when the library fails. The
// libraries' boxes reach the user through archive_hooks.h.
#pragma once

#include "common/user_interface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvan {

// Adds `file` (as in "tmp/produto.sap") to the package `archive` (as in "tmp/05_20081206_140359.usr"),
// deflated at the highest level, without its folder, the library quiet. An item of that name already in
// the package is left alone and reported. False after "Erro (reason) na compactação do arquivo: file".
bool PackFiles(UserInterface& ui, const std::string& file, const std::string& archive);

// Extracts `item` (as in "produto.sap") from `archive` into tmp/. True also when the item is missing and
// `missing_allowed`. False after "Erro (reason) na descompactação do arquivo: item".
bool UnpackArchive(UserInterface& ui, const std::string& item, const std::string& archive,
                   bool missing_allowed);

// One item of a package as its header records it; name and directory in the package's bytes
// (Windows-1252).
struct ArchiveItem {
    std::string name;
    std::string directory;
    uint64_t size; // the recorded size of the item's data once extracted
};

// Reads every item header of `archive`. True when the walk reaches the end (an empty package passes);
// false after a beep and "Erro (reason) ao testar o arquivo: archive".
bool TestArchive(UserInterface& ui, const std::string& archive);
// The same walk, keeping what each header records, in the package's order.
bool TestArchive(UserInterface& ui, const std::string& archive, std::vector<ArchiveItem>& items);

} // namespace orvan
