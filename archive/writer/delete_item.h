// Removing items from an archive: the body of VNL_DELETEITEM, also used by the pack to make the working
// copy from which an item it replaces is gone.
#pragma once

#include <cstdint>
#include <string>

namespace vnl::writer {

enum class DeleteMode {
    Standalone,     // put the copy in the archive's place and run the clean-up
    CopyForReplace, // stop once the copy is made; writer_state().working_name names it
};

// Copies every item but those named `name` in `directory` into a working file (in `folder` with
// VNLF_TEMPDIR, which may shorten the caller's folder buffer, else in the temporary folder). Results as
// VNL_DELETEITEM.
int delete_items(const std::string& name, const std::string& directory, const std::string& archive,
                 char* folder, int flags, DeleteMode mode);

// Copies every item of the archive open as `archive_fd` but those named `name` in `directory` to the end of
// `working_fd`, in their order. 0; VNL_TEMPFILE_FAILED on a read or write failure; VNL_HEADER_ERROR on a
// damaged item, after the items before it were copied.
int copy_other_items(int archive_fd, uint64_t archive_size, int working_fd, const std::string& name,
                     const std::string& directory);

} // namespace vnl::writer
