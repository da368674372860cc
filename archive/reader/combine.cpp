// VNL_COMBINE: joins the volumes of a split set back into one archive.
//
// The volumes NAME.-01, NAME.-02, ... NAME._NN lie in the folder of the name the caller passes (any of the
// set's names, or the archive's own). They are copied in order into FOLDER/NAME.VNL, asking for a disk
// whenever the next volume is not there. The first volume starts with 'Z','R',3,5 and the set fields (time,
// date and size of the split archive) in its first item header; the join writes the ordinary item
// signature and zero set fields back over them and gives the output the split archive's date and time.
// A set that began with four zero bytes (an archive without items) was not marked and keeps its bytes.
//
// Only a set whose last volume ("._") was met is joined; a set that runs to volume 99 without it is
// incomplete and reported like a missing volume.
#include "vornel.h"

#include "byte_source.h"
#include "dos_time.h"
#include "file_handle.h"
#include "item_header.h"
#include "library_ui.h"
#include "platform.h"
#include "volume_set.h"
#include "whole_io.h"

#include <cstring>
#include <string>

namespace vnl::reader {
namespace {

constexpr size_t kNameCapacity = 256;   // the caller's archive buffer
constexpr size_t kFolderCapacity = 260; // the caller's folder buffer

// The join's own results, beside those it shares with the split (volume_set.h).
enum CombineResult {
    kAnsweredNo = VNL_ANSWERED_NO,
    kVolumeMissing = VNL_COMPONENT_MISSING,
};

} // namespace
} // namespace vnl::reader

extern "C" VNL_API int VNL_CALL VNL_COMBINE(char* archive, char* folder, int options) {
    using namespace vnl;
    using namespace vnl::reader;
    if (archive == nullptr || folder == nullptr) return kCreateFailed;
    // A folder that stands for the current one gets the current folder back in the caller's buffer.
    std::string dest = folder;
    if (stands_for_current_folder(dest)) {
        dest = os::current_folder();
        if (dest.empty() || dest.size() >= kFolderCapacity) return kCreateFailed;
        std::memcpy(folder, dest.c_str(), dest.size() + 1);
    }
    progress_begin((options & VNLF_PROGRESS) != 0, 0);

    std::string base = volume_base(archive);
    size_t name_start = os::drive_length(base);
    for (size_t i = name_start; i < base.size(); ++i)
        if (os::is_separator(base[i])) name_start = i + 1;
    std::string name = base.substr(name_start);
    if (!os::is_separator(dest.back())) dest += os::kSeparator;
    std::string output = dest + name + ".VNL";
    if (output.size() >= kNameCapacity) return kCreateFailed;
    std::memcpy(archive, output.c_str(), output.size() + 1);

    if (os::exists(output)) {
        int answer = show_box("Are you sure you wish to replace " + output + " ?", "WARNING",
                              VNL_MB_YESNO | VNL_MB_ICONQUESTION | VNL_MB_TASKMODAL);
        if (answer == VNL_IDNO) return kAnsweredNo;
        if (!os::remove_file(output)) return kCreateFailed;
    }
    FileHandle out(os::open_file(output, os::Access::ReadWrite, os::Creation::Truncate));
    if (!out.is_open()) return kCreateFailed;
    auto fail_and_remove = [&](int result) {
        out.close();
        os::remove_file(output);
        return result;
    };

    uint8_t first[kItemHeaderSize] = {}; // the first volume's first 40 bytes
    bool marked = true;                  // the set begins with 'Z','R',3,5
    bool last = false;
    ChunkCount pieces;
    for (int number = 1; number <= kMaxVolumes && !last; ++number) {
        int fd = -1;
        std::string opened;
        VolumeAsk asked = ask_for_volume(base, number, fd, opened);
        if (asked == VolumeAsk::Cancelled) return fail_and_remove(kCancelled);
        if (asked == VolumeAsk::Missing) {
            out.close();
            return kVolumeMissing; // the part joined so far stays for the caller to inspect
        }
        FileHandle volume(fd);
        last = opened == volume_name(base, number, true);

        if (number == 1) {
            // A first volume too short to hold a signature counts as marked.
            size_t got = read_at(volume.get(), 0, first, sizeof first);
            Signature signature = got < 4 ? Signature::FirstVolume : classify_signature(first);
            if (signature != Signature::FirstVolume && signature != Signature::End) {
                show_box(volume_name(base, number, last) + " is not a valid VNL component file.", "ERROR",
                         VNL_MB_OK | VNL_MB_ICONERROR | VNL_MB_TASKMODAL);
                return fail_and_remove(kNotArchive);
            }
            marked = signature == Signature::FirstVolume;
            progress_begin((options & VNLF_PROGRESS) != 0, set_size(first));
        }

        // A read that fails inside the volume ends the copy early; the join must not pass for whole.
        CopyEnd copied = copy_pieces(volume.get(), 0, file_length(volume.get()), out.get(), pieces);
        if (copied == CopyEnd::Failed) return fail_and_remove(kWriteFailed);
        if (copied == CopyEnd::Aborted) return fail_and_remove(kAborted);
    }
    if (!last) {
        report_missing_volume(volume_name(base, kMaxVolumes, true));
        out.close();
        return kVolumeMissing;
    }

    DosDateTime stamp = set_stamp(first);
    if (marked) {
        unmark_first_volume(first);
        if (!pwrite_all(out.get(), first, sizeof first, 0)) return fail_and_remove(kWriteFailed);
        os::set_modified(out.get(), from_dos_date_time(stamp));
    }
    if (!out.close()) {
        os::remove_file(output);
        return kWriteFailed;
    }
    return kDone;
}
