// The writer's file utilities as the pack and the delete use them, beside their exports.
#pragma once

#include <string>

namespace vnl::writer {

// Creates the folder and its missing parents. Removes one trailing separator from a path longer than 3
// characters (in `path`). 0 done or nothing to do; 7 after "Error creating directory: " when a folder
// cannot be created.
int create_path(std::string& path);

// The folder for temporary files: $TMPDIR, else /tmp (GetTempPathA on Windows).
std::string system_temp_folder();

// Creates a new empty file "VNL" + a unique ending in `folder` (six characters; on Windows the hexadecimal
// digits and ".tmp" of GetTempFileNameA); its path goes to `name`.
bool make_temp_file(const std::string& folder, std::string& name);

// Creates a new empty file named by eight lower-case hexadecimal digits in `folder` ("" the current
// folder), never overwriting a file; its path goes to `name`.
bool make_hex_file(const std::string& folder, std::string& name);

// Creates a new empty file "VNL" + six letters or digits in `folder` ("" the current folder), with the
// permissions a new archive gets (0666 less the umask); its path goes to `name`.
bool make_vnl_file(const std::string& folder, std::string& name);

// Copies the bytes of source to target (truncated or created): 0 done, -1 failed, and then a target that
// was opened is deleted.
int file_copy(const char* source, const char* target);

// Puts a finished working copy in the archive's place without ever leaving the archive missing: a rename
// over the archive, or, across file systems, a copy next to the archive renamed over it. The new file
// keeps the archive's permission bits. False when the archive could not be replaced; the working copy
// then stays where it is.
bool put_in_place(const std::string& working_name, const std::string& archive);

// Tells the user, in a warning box, where the new archive was left when it could not take the old one's
// place (or when a damaged archive stopped the copy).
void show_left_as(const std::string& working_name);

// Whether the path names an existing file or folder.
bool path_exists(const char* path);

} // namespace vnl::writer
