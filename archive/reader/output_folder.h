// The place an item is extracted to: the output folder below the destination, opened so that nothing
// is ever written or created through a symbolic link (or, on Windows, another reparse point) that lies
// below the destination, and the working file an item is decoded into when it replaces an existing file.
//
// The destination is the caller's choice and is used as given, links and all. Below it, every folder of
// the item's stored directory is opened relative to the folder above it without following links, and a
// missing one is made there (os::Folder), so a link met on the way (placed beforehand, or while the unpack
// runs) stops the extraction instead of leading it elsewhere.
#pragma once

#include "platform.h"

#include <string>
#include <vector>

namespace vnl::reader {

enum class FolderState {
    Open,         // every folder is there; `folder` is the output folder
    Missing,      // a folder is missing (or cannot be reached) and may be created
    Link,         // a symbolic link below the destination; `at` is its path
    NotFolder,    // the output folder itself is something else than a folder
    CreateFailed, // a missing folder could not be made
};

struct OutputFolder {
    FolderState state = FolderState::Missing;
    os::Folder folder; // open output folder when Open
    std::string at;    // the link's path when Link
};

// Opens `destination` (following links) and then each of `parts` below it without following links. With
// `create`, missing folders are made: the destination with its parents, the parts one by one below it.
OutputFolder open_output_folder(const std::string& destination, const std::vector<std::string>& parts,
                                bool create);

// Creates an empty working file "VNL" + six characters in the open folder, with the permissions of an
// output file; its name goes into `name`. -1 when no file could be created.
int create_work_file(const os::Folder& folder, std::string& name);

} // namespace vnl::reader
