// Names, set fields, the piece copy and the disk prompt of a split set.
#include "volume_set.h"

#include "byte_order.h"
#include "item_header.h"
#include "library_ui.h"
#include "platform.h"
#include "whole_io.h"

#include <algorithm>
#include <cstdio>

namespace vnl {

// The name begins after any drive ("C:" or "\\host\share") and after the last separator of either
// kind, so "C:PKG.ADM" gives "C:PKG" and a dot inside the share name is not an extension.
std::string volume_base(std::string_view path) {
    size_t name_start = os::drive_length(path);
    for (size_t i = name_start; i < path.size(); ++i)
        if (os::is_separator(path[i])) name_start = i + 1;
    size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || dot < name_start) return std::string(path);
    return std::string(path.substr(0, dot));
}

std::string volume_name(std::string_view base, int number, bool last) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%s%02d", last ? "._" : ".-", number);
    return std::string(base) + suffix;
}

// "C:" and "." count as the current folder, while "\" and "\\" do not, since they begin with a
// separator.
bool stands_for_current_folder(std::string_view folder) {
    return folder.size() < 3 && (folder.empty() || !os::is_separator(folder[0]));
}

// Time, date and size go to offsets 28, 30 and 32 of the header; set_stamp and set_size read those
// same offsets back.
void mark_first_volume(uint8_t* header, DosDateTime stamp, uint32_t archive_size) {
    std::copy(kFirstVolumeSignature.begin(), kFirstVolumeSignature.end(), header);
    store_u16(header + 28, stamp.time);
    store_u16(header + 30, stamp.date);
    store_u32(header + 32, archive_size);
}

DosDateTime set_stamp(const uint8_t* header) { return {load_u16(header + 28), load_u16(header + 30)}; }

uint32_t set_size(const uint8_t* header) { return load_u32(header + 32); }

// Bytes 28 to 35 are exactly the eight set bytes that mark_first_volume wrote.
void unmark_first_volume(uint8_t* header) {
    std::copy(kItemSignature.begin(), kItemSignature.end(), header);
    std::fill(header + 28, header + 36, uint8_t{0});
}

// The count is raised before the test, so only the 64th, 128th, ... call runs progress_step; every
// other call returns false.
bool ChunkCount::count() {
    if (++chunks_ % kChunksPerStep != 0) return false;
    return progress_step();
}

// A short read is a failure, not an end: the range must be readable whole. With start 0 and end
// 2500 the pieces are 1024, 1024 and 452. The abort check comes after the write, so an aborted
// copy has already written its last piece.
CopyEnd copy_pieces(int from, uint64_t start, uint64_t end, int to, ChunkCount& pieces) {
    uint8_t buffer[kChunkSize];
    for (uint64_t position = start; position < end;) {
        size_t piece = static_cast<size_t>(std::min<uint64_t>(kChunkSize, end - position));
        size_t got = read_at(from, position, buffer, piece);
        if (got != piece || !write_all(to, buffer, got)) return CopyEnd::Failed;
        position += got;
        if (pieces.count()) return CopyEnd::Aborted;
    }
    return CopyEnd::Done;
}

// Any answer other than Cancel counts as a disk inserted.
bool disk_inserted(const std::string& prompt) {
    beep(VNL_MB_ICONERROR);
    return show_box(prompt, "Change Disk", VNL_MB_OKCANCEL | VNL_MB_ICONERROR | VNL_MB_TASKMODAL) !=
           VNL_IDCANCEL;
}

} // namespace vnl
