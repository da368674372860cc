// The item walks: VNL_GETNEXTITEM (one item at a time, or one item by name, from an archive kept open
// between calls), VNL_NEXTLOOP (every item, across the volumes of a split archive, preparing VNL_UNPACK
// for the item it returned) and VNL_RESETDLL, which ends either walk.
//
// Every result but 0 and 21 ends the walk: the state is reset as VNL_RESETDLL does, so the next call
// starts again at the first item.
#include "item_reader.h"
#include "library_ui.h"
#include "reader_state.h"
#include "vornel.h"
#include "whole_io.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vnl::reader {
namespace {

// Copies the 36 header bytes after the signature and the two zero-terminated strings into the caller's
// record; the bytes after each terminator stay as they were.
void fill_record(const ItemAt& item, VNL_ITEM_RECORD* record) {
    if (record == nullptr) return;
    std::memcpy(record, item.header_bytes, sizeof item.header_bytes);
    std::memcpy(record->ITEM_FILE_NAME, item.name.c_str(), item.name.size() + 1);
    std::memcpy(record->ITEM_PATH_NAME, item.directory.c_str(), item.directory.size() + 1);
}

int end_walk(int result) {
    reset_walk();
    return result;
}

int header_error(const std::string& archive) {
    error_box("Header error in archive: ", archive);
    return end_walk(VNL_HEADER_ERROR);
}

// The result for a signature that is not an item: the end, a foreign format, or a damaged archive.
int result_for_signature(Signature signature, bool at_start, const std::string& archive) {
    switch (signature) {
    case Signature::End: return end_walk(VNL_END_OF_ARCHIVE);
    case Signature::FirstVolume: return end_walk(VNL_FIRST_VOLUME);
    case Signature::Zr36: return end_walk(VNL_SIGNATURE_ZR36);
    case Signature::Zip: return end_walk(VNL_ZIP_FILE);
    default: return at_start ? end_walk(VNL_NOT_ARCHIVE) : header_error(archive);
    }
}

} // namespace
} // namespace vnl::reader

extern "C" {

VNL_API int VNL_CALL VNL_GETNEXTITEM(char* name, char* directory, const char* archive,
                                     VNL_ITEM_RECORD* record) {
    using namespace vnl;
    using namespace vnl::reader;
    ReaderState& s = state();
    std::string archive_name = archive != nullptr ? archive : "";

    if (!s.archive_file.is_open()) {
        s.archive_file = FileHandle(open_for_reading(archive_name));
        if (!s.archive_file.is_open()) return VNL_OPEN_ARCHIVE_FAILED;
        s.item_position = 0;
        s.archive_length = file_length(s.archive_file.get());
    }

    if (name != nullptr && *name != '\0') {
        char no_directory[1] = "";
        SearchResult search =
            search_item(s.archive_file.get(), name, directory != nullptr ? directory : no_directory);
        if (search.header_error) return header_error(archive_name);
        if (!search.found) {
            error_box("File not found: ", name);
            return end_walk(VNL_ITEM_NOT_FOUND);
        }
        s.item_position = search.position;
    }

    ItemAt item = read_item_at(s.archive_file.get(), s.item_position);
    if (item.signature != Signature::Item)
        return result_for_signature(item.signature, s.item_position == 0, archive_name);
    if (item.oversized) return header_error(archive_name);
    // An item whose data would run past the end of the file still reaches the record, so the caller sees
    // which item is damaged.
    fill_record(item, record);
    if (item.next_offset > s.archive_length) return header_error(archive_name);
    s.item_position = item.next_offset;
    return VNL_OK;
}

VNL_API int VNL_CALL VNL_NEXTLOOP(char* archive, int multi, VNL_ITEM_RECORD* record) {
    using namespace vnl;
    using namespace vnl::reader;
    ReaderState& s = state();
    s.loop_mode = true;
    s.item_position = 0;

    if (!s.archive_file.is_open()) {
        if (s.multi_volume) {
            if (archive != nullptr) {
                size_t length = std::min<size_t>(s.current_archive.size(), 255);
                std::memcpy(archive, s.current_archive.data(), length);
                archive[length] = '\0';
            }
        } else {
            s.current_archive = archive != nullptr ? archive : "";
        }
        s.archive_file = FileHandle(open_for_reading(s.current_archive));
        if (!s.archive_file.is_open()) return VNL_OPEN_ARCHIVE_FAILED;
        s.archive_length = file_length(s.archive_file.get());
    }

    s.item_position = s.next_item_offset;
    s.current_item_offset = s.item_position;
    ItemAt item = read_item_at(s.archive_file.get(), s.item_position);
    if (!item.is_item()) return result_for_signature(item.signature, s.item_position == 0, s.current_archive);
    if (item.oversized || item.next_offset > UINT32_MAX) return header_error(s.current_archive);
    fill_record(item, record);
    s.next_item_offset = item.next_offset;
    s.archive_file.close();
    if (item.signature == Signature::FirstVolume || multi == 1) s.multi_volume = true;
    if (s.next_item_offset > s.archive_length && !s.multi_volume) return header_error(s.current_archive);
    return VNL_OK;
}

VNL_API void VNL_CALL VNL_RESETDLL(void) { vnl::reader::reset_walk(); }

} // extern "C"
