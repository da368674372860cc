// The pack session: its working copy, the names a walk of the copy meets, and the commit; and its exports
// VNL_PACKBEGIN and VNL_PACKEND (VNL_PACKADD is the pack itself, in pack.cpp).
#include "pack_session.h"

#include "delete_item.h"
#include "file_handle.h"
#include "file_utilities.h"
#include "path_text.h"

#include "library_ui.h"
#include "vornel.h"

#include <cstdio>
#include <cstring>

namespace vnl::writer {
namespace {

// The key of an item's name and directory: ASCII letters folded, so that names equal under the walk's
// comparison meet.
std::string item_key(const std::string& name, const std::string& directory) {
    std::string key = std::to_string(directory.size()) + ':' + directory + name;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

} // namespace

PackSession& pack_session() {
    static PackSession session;
    return session;
}

int PackSession::begin(char* archive, char* folder, int flags) {
    discard();
    library_ui().quiet = (flags & VNLF_QUIET) != 0;
    trim_buffer(archive);
    trim_buffer(folder);
    if (std::strchr(archive, '.') == nullptr) std::strcat(archive, ".vnl");
    archive_ = archive;

    std::string archive_folder = folder_part(archive_);
    if (create_path(archive_folder) != 0) return VNL_MKDIR_FAILED;
    // The archive must open for reading and writing, as for VNL_PACK; a missing one is made at the commit.
    FileHandle existing(os::open_file(archive_, os::Access::ReadWrite, os::Creation::Existing));
    os::FileInfo info;
    archive_existed_ = existing.is_open() && os::info_of(existing.get(), info);
    if (!archive_existed_ && (existing.is_open() || os::exists(archive_))) {
        error_box("Error opening archive: ", archive_);
        return VNL_OPEN_ARCHIVE_FAILED;
    }
    existing.close();
    archive_id_ = info.id;

    // Beside the archive the copy takes its place by a rename; in the caller's folder it may be copied.
    std::string working_folder = folder_part(archive_);
    if (flags & VNLF_TEMPDIR) {
        working_folder = folder;
        if (create_path(working_folder) != 0) return VNL_TEMPFILE_FAILED;
    }
    working_name_ = archive_;
    if (!make_vnl_file(working_folder, working_name_)) {
        error_box("Error creating Temp-File: ", working_name_);
        return VNL_TEMPFILE_FAILED;
    }
    if (archive_existed_ && file_copy(archive_.c_str(), working_name_.c_str()) != 0) {
        error_box("Error creating Temp-File: ", working_name_);
        os::remove_file(working_name_);
        return VNL_TEMPFILE_FAILED;
    }
    index_working_copy();
    active_ = true;
    return 0;
}

bool PackSession::is_own_file(const os::FileId& file) const {
    if (archive_existed_ && file == archive_id_) return true;
    os::FileInfo info;
    return os::info_of(working_name_, info) && info.id == file;
}

void PackSession::index_working_copy() {
    items_.clear();
    walk_reaches_end_ = true;
    damaged_ = false;
    FileHandle copy(os::open_file(working_name_, os::Access::Read, os::Creation::Existing));
    os::FileInfo info;
    if (!copy.is_open() || !os::info_of(copy.get(), info)) {
        damaged_ = true; // unreadable: every search reports it, as a walk would
        return;
    }
    const uint64_t size = info.size;
    ItemWalk walk(copy.get(), size);
    WalkedItem item;
    uint64_t walked_to = 0; // where the walk stands after the items met
    for (;;) {
        switch (walk.next(item)) {
        case WalkStep::Item:
            ++items_[item_key(item.name, item.directory)];
            walked_to = item.offset + item.header.item_size();
            continue;
        case WalkStep::End:
            // Four zero bytes before the end stop every later walk there: nothing appended is met.
            walk_reaches_end_ = walked_to == size;
            return;
        case WalkStep::HeaderError:
        case WalkStep::ReadError: damaged_ = true; return;
        }
    }
}

FindResult PackSession::find(const std::string& name, const std::string& directory) const {
    if (items_.count(item_key(name, directory)) != 0) return FindResult::Found;
    return damaged_ ? FindResult::HeaderError : FindResult::NotFound;
}

void PackSession::added(const std::string& name, const std::string& directory) {
    if (!damaged_ && walk_reaches_end_) ++items_[item_key(name, directory)];
}

int PackSession::remove(const std::string& name, const std::string& directory) {
    std::string rewritten;
    if (!make_vnl_file(folder_part(working_name_), rewritten)) {
        error_box("Error creating Temp-File: ", working_name_);
        return VNL_TEMPFILE_FAILED;
    }
    int copied = VNL_TEMPFILE_FAILED;
    {
        FileHandle source(os::open_file(working_name_, os::Access::Read, os::Creation::Existing));
        FileHandle target(os::open_file(rewritten, os::Access::ReadWrite, os::Creation::Existing));
        os::FileInfo info;
        if (source.is_open() && target.is_open() && os::info_of(source.get(), info))
            copied = copy_other_items(source.get(), info.size, target.get(), name, directory);
        if (!target.close() && copied == 0) copied = VNL_TEMPFILE_FAILED;
    }
    if (copied == 0 && !os::replace_file(rewritten, working_name_)) copied = VNL_TEMPFILE_FAILED;
    if (copied != 0) {
        os::remove_file(rewritten);
        if (copied == VNL_HEADER_ERROR) error_box("Header error in archive: ", archive_);
        else error_box("Error creating Temp-File: ", rewritten);
        return copied;
    }
    // The copy holds only whole items now (nothing after four zero bytes): walk it afresh.
    index_working_copy();
    return 0;
}

int PackSession::commit() {
    active_ = false;
    FileHandle copy(os::open_file(working_name_, os::Access::ReadWrite, os::Creation::Existing));
    bool durable = copy.is_open() && os::flush_to_disk(copy.get());
    if (!copy.close() || !durable) {
        error_box("Output write failure: ", archive_);
        os::remove_file(working_name_);
        return VNL_WRITE_FAILED;
    }
    if (!put_in_place(working_name_, archive_)) {
        show_left_as(working_name_);
        return VNL_REPLACE_FAILED;
    }
    return 0;
}

void PackSession::discard() {
    if (!active_) return;
    active_ = false;
    os::remove_file(working_name_);
}

} // namespace vnl::writer

extern "C" {

VNL_API int VNL_CALL VNL_PACKBEGIN(char* archive, char* folder, int flags) {
    if (archive == nullptr) return VNL_OPEN_ARCHIVE_FAILED;
    char no_folder[2] = "";
    return vnl::writer::pack_session().begin(archive, folder != nullptr ? folder : no_folder, flags);
}

VNL_API int VNL_CALL VNL_PACKEND(int commit) {
    vnl::writer::PackSession& session = vnl::writer::pack_session();
    if (!session.active()) return VNL_OPEN_WORKCOPY_FAILED;
    if (commit) return session.commit();
    session.discard();
    return 0;
}

} // extern "C"
