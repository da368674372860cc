// VNL_SPLIT: cuts an archive into numbered volume files of a chosen size.
//
// A set is named after the archive's file name without its extension: NAME.-01, NAME.-02, ... for every
// volume but the last, NAME._NN for the last. The volumes are consecutive pieces of the archive; the first
// one starts with 'Z','R',3,5 and carries the set time, date and size in its first item header, so a
// reader knows where a set begins and a join can restore the archive's date. A self-extracting ".EXE"
// archive keeps its first bytes (its first volume must still run) and its first volume is named NAME.EXE.
//
// The header rule. A reader that walks a set reads an item header, its name, directory and encryption
// header from one volume and lets only the item's data run on into the next one. So in the last 1024
// bytes of a volume the split looks for the item signature nearest the volume end; when that header (40
// bytes, name, directory and 12 bytes for an encryption header) would not end inside the volume, the
// volume ends one byte before the signature. That byte, the last of the previous item, makes the previous
// item continue into the next volume, which is what moves a reader on to it. When the byte is itself part
// of an item header (an item without data), the cut moves back before that header too.
//
// The cuts are planned before anything is written: volumes cut short hold less than the volume size, so
// the set may need more volumes than size alone says; it always holds every byte of the archive, in at
// most 99 volumes, the last one named "._".
#include "vornel.h"

#include "dos_time.h"
#include "file_handle.h"
#include "item_header.h"
#include "library_ui.h"
#include "path_text.h"
#include "platform.h"
#include "volume_set.h"
#include "whole_io.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vnl::writer {
namespace {

constexpr int kHeaderReserve = 52;                  // 40 header bytes and 12 for an encryption header
constexpr size_t kWindowRead = kChunkSize + 4 + 36; // the last KB of a volume, a signature and its header

// The split's own results, beside those it shares with the join (volume_set.h).
enum SplitResult {
    kOpenFailed = VNL_OPEN_FILE_FAILED,
    kVolumeTooSmall = VNL_VOLUME_TOO_SMALL,
    kArchiveTooSmall = VNL_ARCHIVE_TOO_SMALL,
    kTooManyVolumes = VNL_TOO_MANY_VOLUMES,
};

// A self-extracting archive's extension begins with ".EXE" in any letter case.
bool is_self_extracting(const std::string& path) {
    std::string_view extension = std::string_view(path).substr(volume_base(path).size());
    return equal_ignoring_case(extension.substr(0, 4), ".EXE");
}

// The destination folder with a trailing separator; a folder that stands for the current one gives it.
std::string destination_prefix(const char* folder) {
    std::string dest = folder ? folder : "";
    if (stands_for_current_folder(dest)) {
        dest = os::current_folder();
        if (dest.empty()) dest = ".";
    }
    if (!os::is_separator(dest.back())) dest += os::kSeparator;
    return dest;
}

// Where the volume that holds the archive bytes from `start` ends. The window is the volume's last KB; the
// header rule may end the volume before an item header that would not fit in it.
uint64_t volume_end(int archive, uint64_t start, uint64_t volume_size, uint64_t archive_size) {
    uint64_t full_end = start + volume_size;
    uint64_t window_start = full_end - kChunkSize;
    if (window_start >= archive_size) return archive_size;

    std::array<uint8_t, kWindowRead> window{};
    size_t got = read_at(archive, window_start, window.data(), window.size());
    // Signatures are looked for where all four bytes were read, at window offsets 1 to 1024 (offset 0 is
    // the start of the window, which the previous piece of the volume already holds whole).
    size_t highest = got >= 4 ? std::min<size_t>(got - 4, kChunkSize) : 0;

    uint64_t limit = kChunkSize; // bytes of the window that stay in this volume
    bool first_hit = true;
    uint64_t first_cut = limit;
    for (size_t k = highest; k >= 1; --k) {
        if (classify_signature(&window[k]) != Signature::Item) continue;
        ItemHeader item = decode_item_header(&window[k]); // bytes past the end of the file read as 0
        uint64_t names = uint64_t{item.name_length} + item.directory_length;
        // The nearest signature is measured with room for an encryption header whether the item has
        // one or not; an earlier header in front of a cut is measured exactly.
        uint64_t header_end =
            k + names + (first_hit ? kHeaderReserve : kItemHeaderSize + (item.encrypted() ? 12 : 0));
        if (header_end <= limit) break; // this header fits, and so does everything before it
        limit = k - 1;
        if (first_hit) first_cut = limit;
        first_hit = false;
    }
    // A volume of exactly 1 KB could be cut down to nothing by a run of items without data; then only the
    // nearest signature decides (a real header needs at most 562 bytes, so that cut keeps at least 461),
    // and when even that cut leaves nothing, the lengths after the signature were not a header's.
    if (window_start + limit == start) limit = first_cut > 0 ? first_cut : kChunkSize;
    return std::min(window_start + limit, archive_size);
}

// The end offsets of every volume. Volumes hold the volume size until the archive runs out; a set whose
// archive fills its last volume exactly gets one more, empty, volume, so the "._" volume always ends it.
std::vector<uint64_t> plan_volumes(int archive, uint64_t volume_size, uint64_t archive_size) {
    std::vector<uint64_t> ends;
    uint64_t start = 0;
    while (ends.size() <= kMaxVolumes) {
        uint64_t end = volume_end(archive, start, volume_size, archive_size);
        ends.push_back(end);
        if (end == archive_size && end - start < volume_size) break;
        start = end;
    }
    return ends;
}

bool same_file(const os::FileInfo& a, const std::string& path) {
    os::FileInfo b;
    return os::info_of(path, b) && a.id == b.id;
}

// The stale volume of an earlier split under the other name of the same number would be opened first by a
// reader or a join ("._NN" is looked for after ".-NN"); it goes, so the new set reads back whole.
void remove_stale_twin(const os::FileInfo& archive, const std::string& base_path, int number, bool last) {
    std::string twin = volume_name(base_path, number, !last);
    if (!same_file(archive, twin)) os::remove_file(twin);
}

} // namespace
} // namespace vnl::writer

extern "C" VNL_API int VNL_CALL VNL_SPLIT(const char* archive_arg, const char* folder, int size, int flags) {
    using namespace vnl;
    using namespace vnl::writer;
    bool progress = (flags & VNLF_PROGRESS) != 0;
    progress_begin(progress, 0);

    std::string archive_path = archive_arg ? archive_arg : "";
    bool self_extracting = is_self_extracting(archive_path);

    if (size < 1) return kVolumeTooSmall;
    uint64_t volume_size = uint64_t(size) * 1024;

    FileHandle archive(os::open_file(archive_path, os::Access::ReadWrite, os::Creation::Existing));
    if (!archive.is_open()) return kOpenFailed;
    os::FileInfo archive_stat;
    if (!os::info_of(archive.get(), archive_stat) || !archive_stat.is_regular) return kOpenFailed;
    uint64_t archive_size = archive_stat.size;
    if (archive_size <= 1024) return kArchiveTooSmall;

    // The first volume of an ordinary archive is marked as the start of a set. An archive that begins with
    // four zero bytes holds no item to mark and keeps its bytes, so that a join gives it back unchanged.
    uint8_t set_header[kItemHeaderSize] = {};
    bool mark_first = false;
    if (!self_extracting) {
        read_at(archive.get(), 0, set_header, sizeof set_header);
        Signature signature = classify_signature(set_header);
        if (signature != Signature::Item && signature != Signature::End) {
            show_box(archive_path + " is not a valid VNL file.", "ERROR",
                     VNL_MB_OK | VNL_MB_ICONERROR | VNL_MB_TASKMODAL);
            return kNotArchive;
        }
        if (signature == Signature::Item) {
            mark_first = true;
            mark_first_volume(set_header, to_dos_date_time(archive_stat.modified),
                              static_cast<uint32_t>(archive_size));
        }
    }

    progress_begin(progress, archive_size);
    if (archive_size / volume_size + 1 > kMaxVolumes) return kTooManyVolumes;
    std::vector<uint64_t> ends = plan_volumes(archive.get(), volume_size, archive_size);
    if (ends.size() > kMaxVolumes) return kTooManyVolumes;

    std::string base_name = volume_base(archive_path);
    base_name = name_part(base_name);
    std::string base_path = destination_prefix(folder) + base_name;
    int count = static_cast<int>(ends.size());
    ChunkCount pieces;
    uint64_t position = 0;
    for (int number = 1; number <= count; ++number) {
        bool last = number == count;
        if (flags & VNLF_ASKDISK) {
            char prompt[80];
            std::snprintf(prompt, sizeof prompt, "Please insert disk # %02d and click OK to continue.",
                          number);
            if (!disk_inserted(prompt)) return kCancelled;
        }

        std::string volume_path = volume_name(base_path, number, last);
        // Creating a volume over the archive itself (an archive named like one of its volumes) would
        // destroy the archive being split.
        if (same_file(archive_stat, volume_path)) return kCreateFailed;
        remove_stale_twin(archive_stat, base_path, number, last);
        FileHandle volume(os::open_file(volume_path, os::Access::ReadWrite, os::Creation::Truncate));
        if (!volume.is_open()) return kCreateFailed;

        CopyEnd copied = copy_pieces(archive.get(), position, ends[number - 1], volume.get(), pieces);
        if (copied == CopyEnd::Failed) return kWriteFailed;
        if (copied == CopyEnd::Aborted) {
            volume.close();
            os::remove_file(volume_path);
            return kAborted;
        }
        position = ends[number - 1];
        if (number == 1 && mark_first && !pwrite_all(volume.get(), set_header, sizeof set_header, 0))
            return kWriteFailed;
        if (!volume.close()) return kWriteFailed;

        // The first volume of a self-extracting set is the runnable program again; an existing file of
        // that name (the archive itself, when split into its own folder) is never replaced.
        if (number == 1 && self_extracting) {
            std::string exe_path = base_path + ".EXE";
            os::rename_new(volume_path, exe_path);
        }
    }
    return kDone;
}
