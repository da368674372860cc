// A split set as the split and the join both see it: the volume file names, NAME.-01, NAME.-02, ... for
// every volume but the last, NAME._NN for the last, in one folder (NAME is the archive's file name without
// its extension); the set fields of the first volume's first item header; the copy of the bytes in 1 KB
// pieces with a progress step after every 64 of them; and the disk prompt.
#pragma once

#include "dos_time.h"
#include "vornel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vnl {

constexpr int kMaxVolumes = 99;     // a set has at most 99 volumes
constexpr size_t kChunkSize = 1024; // split and join move the bytes in pieces of this size
constexpr int kChunksPerStep = 64;  // a progress step after every 64 pieces (64 KB)

// The results split and join have in common.
enum VolumeSetResult {
    kDone = VNL_OK,
    kAborted = VNL_ABORTED,
    kCancelled = VNL_CANCELLED,
    kCreateFailed = VNL_VOLUME_CREATE_FAILED, // a volume (split) or the joined archive cannot be made
    kWriteFailed = VNL_REPLACE_FAILED,
    kNotArchive = VNL_NOT_VNL_FILE, // the archive (split) or the first volume (join) is not one
};

// The folder part of a native path (with its trailing separator) followed by the file name without its
// extension: "/a/PKG.ADM" gives "/a/PKG", "/a/PKG.-02" gives "/a/PKG", "PKG" gives "PKG" (on Windows
// "C:\a\PKG.ADM" gives "C:\a\PKG").
std::string volume_base(std::string_view path);

// Whether a destination folder given for a split or a join stands for the current folder: an empty one,
// or one shorter than three characters that does not begin at a root ("." or "a/", but not "/"; on Windows
// also "C:", the current folder of that drive).
bool stands_for_current_folder(std::string_view folder);

// base + ".-" + the number in two digits, or base + "._" + the number for the last volume.
std::string volume_name(std::string_view base, int number, bool last);

// Turns the first item header of an archive (40 bytes) into that of a set's first volume: signature
// 'Z','R',3,5 and the set time, date and size.
void mark_first_volume(uint8_t* header, DosDateTime stamp, uint32_t archive_size);
// The set time and date, and the size, that a first volume's header carries.
DosDateTime set_stamp(const uint8_t* header);
uint32_t set_size(const uint8_t* header);
// Gives a first volume's header back its ordinary signature and zero set fields.
void unmark_first_volume(uint8_t* header);

// Counts the pieces one split or join has copied.
class ChunkCount {
  public:
    // One more piece; after every 64th a progress step. True when the user confirmed an abort there.
    bool count();

  private:
    int chunks_ = 0;
};

enum class CopyEnd { Done, Failed, Aborted };

// Copies the bytes [start, end) of `from` to the current position of `to` in pieces of 1 KB, each piece
// counted. Failed when a piece cannot be read whole or written; Aborted after the count's abort.
CopyEnd copy_pieces(int from, uint64_t start, uint64_t end, int to, ChunkCount& pieces);

// Beeps and asks for a disk with `prompt` (OK and Cancel, caption "Change Disk"); false when cancelled.
bool disk_inserted(const std::string& prompt);

} // namespace vnl
