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

#include "byte_order.h"
#include "byte_source.h"
#include "dos_time.h"
#include "item_header.h"
#include "item_reader.h"
#include "library_ui.h"
#include "volume_names.h"
#include "whole_io.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace vnl {
namespace {

constexpr int kChunkSize = 1024;   // the copy moves the volumes in pieces of this size
constexpr int kChunksPerStep = 64; // a progress step after every 64 pieces (64 KB)
constexpr int kMaxVolumes = 99;
constexpr size_t kNameCapacity = 256;   // the caller's archive buffer
constexpr size_t kFolderCapacity = 260; // the caller's folder buffer

enum CombineResult {
    kDone = VNL_OK,
    kAborted = VNL_ABORTED,
    kAnsweredNo = VNL_ANSWERED_NO,
    kCancelled = VNL_CANCELLED,
    kOutputFailed = VNL_VOLUME_CREATE_FAILED,
    kWriteFailed = VNL_REPLACE_FAILED,
    kNotFirstVolume = VNL_NOT_VNL_FILE,
    kVolumeMissing = VNL_COMPONENT_MISSING,
};

// An open volume, closed when the loop moves on.
struct OpenVolume {
    int fd = -1;
    ~OpenVolume() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace
} // namespace vnl

extern "C" VNL_API int VNL_CALL VNL_COMBINE(char* archive, char* folder, int options) {
    using namespace vnl;
    if (archive == nullptr || folder == nullptr) return kOutputFailed;
    // A folder that stands for the current one gets the current folder back in the caller's buffer.
    std::string dest = folder;
    if (stands_for_current_folder(dest)) {
        char cwd[kFolderCapacity];
        if (::getcwd(cwd, sizeof cwd) == nullptr) return kOutputFailed;
        dest = cwd;
        std::memcpy(folder, dest.c_str(), dest.size() + 1);
    }
    progress_begin((options & VNLF_PROGRESS) != 0, 0);

    std::string base = volume_base(archive);
    std::string name = base.substr(base.find_last_of('/') + 1);
    std::string output = dest + (dest.back() == '/' ? "" : "/") + name + ".VNL";
    if (output.size() >= kNameCapacity) return kOutputFailed;
    std::memcpy(archive, output.c_str(), output.size() + 1);

    if (::access(output.c_str(), F_OK) == 0) {
        int answer = show_box("Are you sure you wish to replace " + output + " ?", "WARNING",
                              VNL_MB_YESNO | VNL_MB_ICONQUESTION | VNL_MB_TASKMODAL);
        if (answer == VNL_IDNO) return kAnsweredNo;
        if (::unlink(output.c_str()) != 0) return kOutputFailed;
    }
    int out = ::open(output.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (out < 0) return kOutputFailed;
    auto fail_and_remove = [&](int result) {
        ::close(out);
        ::unlink(output.c_str());
        return result;
    };

    uint8_t first[kItemHeaderSize] = {}; // the first volume's first 40 bytes
    bool marked = true;                   // the set begins with 'Z','R',3,5
    bool last = false;
    int chunks = 0;
    for (int number = 1; number <= kMaxVolumes && !last; ++number) {
        int fd = -1;
        std::string opened;
        reader::VolumeAsk asked = reader::ask_for_volume(base, number, fd, opened);
        if (asked == reader::VolumeAsk::Cancelled) return fail_and_remove(kCancelled);
        if (asked == reader::VolumeAsk::Missing) {
            ::close(out);
            return kVolumeMissing; // the part joined so far stays for the caller to inspect
        }
        OpenVolume volume{fd};
        last = opened == volume_name(base, number, true);

        if (number == 1) {
            // A first volume too short to hold a signature counts as marked.
            size_t got = reader::read_at(volume.fd, 0, first, sizeof first);
            Signature signature = got < 4 ? Signature::FirstVolume : classify_signature(first);
            if (signature != Signature::FirstVolume && signature != Signature::End) {
                show_box(volume_name(base, number, last) + " is not a valid VNL component file.", "ERROR",
                         VNL_MB_OK | VNL_MB_ICONERROR | VNL_MB_TASKMODAL);
                return fail_and_remove(kNotFirstVolume);
            }
            marked = signature == Signature::FirstVolume;
            progress_begin((options & VNLF_PROGRESS) != 0, load_u32(first + 32));
        }

        uint8_t buffer[kChunkSize];
        uint64_t copied = 0;
        for (;;) {
            size_t got = reader::read_at(volume.fd, copied, buffer, sizeof buffer);
            if (got == 0) break;
            if (!write_all(out, buffer, got)) return fail_and_remove(kWriteFailed);
            copied += got;
            if (++chunks % kChunksPerStep == 0 && progress_step()) return fail_and_remove(kAborted);
            if (got < sizeof buffer) break;
        }
        // A read that failed inside the volume ends the copy early; the join must not pass for whole.
        if (reader::file_length(volume.fd) != copied) return fail_and_remove(kWriteFailed);
    }
    if (!last) {
        reader::report_missing_volume(volume_name(base, kMaxVolumes, true));
        ::close(out);
        return kVolumeMissing;
    }

    DosDateTime stamp{load_u16(first + 28), load_u16(first + 30)};
    if (marked) {
        std::copy(kItemSignature.begin(), kItemSignature.end(), first);
        std::fill(first + 28, first + 36, uint8_t{0});
        if (::pwrite(out, first, sizeof first, 0) != static_cast<ssize_t>(sizeof first))
            return fail_and_remove(kWriteFailed);
    }
    int closed = ::close(out);
    out = -1;
    if (closed != 0) {
        ::unlink(output.c_str());
        return kWriteFailed;
    }
    if (marked) {
        struct timeval times[2] = {};
        times[0].tv_sec = times[1].tv_sec = from_dos_date_time(stamp);
        ::utimes(output.c_str(), times);
    }
    return kDone;
}
