// VNL_DELETEITEM: every item of one name and directory is removed by copying all the others, unchanged and
// in their order, into a working file that then takes the archive's place.
#include "delete_item.h"

#include "buffered_output.h"
#include "file_handle.h"
#include "file_utilities.h"
#include "item_walk.h"
#include "library_ui.h"
#include "platform.h"
#include "whole_io.h"
#include "writer_state.h"

#include "vornel.h"

#include <cstring>

namespace vnl::writer {
namespace {

constexpr size_t kCopyChunk = 1 << 16;

// Makes the empty working file; its name goes to the writer state. 0 or VNL_TEMPFILE_FAILED.
int make_working_file(char* folder, int flags) {
    std::string& working_name = writer_state().working_name;
    if (flags & VNLF_TEMPDIR) {
        std::string where = folder != nullptr ? folder : "";
        int created = create_path(where);
        if (folder != nullptr) std::memcpy(folder, where.c_str(), where.size() + 1);
        if (created != 0) return VNL_TEMPFILE_FAILED;
        working_name = where;
        if (make_hex_file(where, working_name)) return 0;
    } else {
        working_name = system_temp_folder();
        if (make_temp_file(working_name, working_name)) return 0;
    }
    error_box("Error creating Temp-File: ", working_name);
    return VNL_TEMPFILE_FAILED;
}

} // namespace

int copy_other_items(int archive_fd, uint64_t archive_size, int working_fd, const std::string& name,
                     const std::string& directory) {
    BufferedOutput out(working_fd);
    std::vector<uint8_t> chunk(kCopyChunk);
    ItemWalk walk(archive_fd, archive_size);
    WalkedItem item;
    for (;;) {
        WalkStep step = walk.next(item);
        if (step == WalkStep::End) break;
        if (step == WalkStep::ReadError) return VNL_TEMPFILE_FAILED;
        if (step == WalkStep::HeaderError) return out.flush() ? VNL_HEADER_ERROR : VNL_TEMPFILE_FAILED;
        if (is_same_item(item, name, directory)) continue;
        uint64_t left = item.header.item_size();
        uint64_t at = item.offset;
        while (left > 0) {
            size_t take = left < chunk.size() ? static_cast<size_t>(left) : chunk.size();
            if (pread_full(archive_fd, chunk.data(), take, at) != static_cast<int64_t>(take))
                return VNL_TEMPFILE_FAILED;
            out.write(chunk.data(), take);
            at += take;
            left -= take;
        }
    }
    return out.flush() ? 0 : VNL_TEMPFILE_FAILED;
}

int delete_items(const std::string& name, const std::string& directory, const std::string& archive,
                 char* folder, int flags, DeleteMode mode) {
    library_ui().quiet = (flags & VNLF_QUIET) != 0;
    // The pack's clean-up sends the end message when the delete works for it.
    auto finish = [mode](int result) {
        if (mode == DeleteMode::Standalone) progress_end();
        return result;
    };

    if (int made = make_working_file(folder, flags); made != 0) return finish(made);
    const std::string working_name = writer_state().working_name;
    auto fail = [&](int result) {
        os::remove_file(working_name);
        return finish(result);
    };

    FileHandle working(os::open_file(working_name, os::Access::ReadWrite, os::Creation::Existing));
    if (!working.is_open()) return fail(VNL_OPEN_WORKCOPY_FAILED);
    FileHandle source(os::open_file(archive, os::Access::Read, os::Creation::Existing));
    os::FileInfo info;
    if (!source.is_open() || !os::info_of(source.get(), info) || info.is_folder) {
        fail(VNL_OPEN_ARCHIVE_FAILED); // the end message comes before the box
        error_box("Error opening archive: ", archive);
        return VNL_OPEN_ARCHIVE_FAILED;
    }

    switch (find_item(source.get(), name, directory)) {
    case FindResult::Found: break;
    case FindResult::NotFound:
        if (!library_ui().quiet)
            show_box("File not found: " + directory + name, "WARNING",
                     VNL_MB_OK | VNL_MB_ICONERROR | VNL_MB_TASKMODAL);
        return fail(VNL_ITEM_NOT_FOUND);
    case FindResult::HeaderError:
    case FindResult::ReadError: error_box("Header error in: ", archive); return fail(VNL_HEADER_ERROR);
    }

    int copied = copy_other_items(source.get(), info.size, working.get(), name, directory);
    if (copied == VNL_HEADER_ERROR) {
        // The items before the damage are kept in the working file for the user; the archive is untouched.
        working.close();
        show_left_as(working_name);
        return finish(VNL_HEADER_ERROR);
    }
    if (copied != 0) return fail(copied);
    if (mode == DeleteMode::CopyForReplace) return working.close() ? 0 : fail(VNL_TEMPFILE_FAILED);

    bool durable = os::flush_to_disk(working.get());
    if (!working.close() || !durable) return fail(VNL_TEMPFILE_FAILED);
    source.close();
    progress_end();
    if (!put_in_place(working_name, archive)) {
        show_left_as(working_name);
        return VNL_REPLACE_FAILED;
    }
    return 0;
}

} // namespace vnl::writer

extern "C" VNL_API int VNL_CALL VNL_DELETEITEM(const char* name, const char* directory, const char* archive,
                                               const char* folder, int flags) {
    // The folder may lose a trailing "/" on its way through VNL_CREATEPATH: work on a copy of it.
    std::string folder_copy = folder != nullptr ? folder : "";
    return vnl::writer::delete_items(name != nullptr ? name : "", directory != nullptr ? directory : "",
                                     archive != nullptr ? archive : "", folder_copy.data(), flags,
                                     vnl::writer::DeleteMode::Standalone);
}
