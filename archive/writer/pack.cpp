// VNL_PACK: adds one file to an archive as one item, creating the archive when it does not exist.
//
// Unless told to work in place, the new item goes into a working copy of the archive (made in the
// temporary folder, in the caller's folder with VNLF_TEMPDIR, or by the delete step when an item is
// replaced), and the copy replaces the archive only once it is complete, so a failure leaves the archive
// as it was. Working in place, or on an archive this call created, a failure cuts the file back to where
// the new item began (a new archive made without VNLF_INPLACE is deleted instead).
//
// In a pack session (pack_session.h) the working copy is the session's: the item goes into it in place, an
// item it replaces is taken out of it first, and the session puts it in the archive's place at its end.
//
// The item is written in one pass: header, name and directory with zero CRC and sizes, the data streamed
// through the deflater (or stored) and the cipher, then the header rewritten in place with the CRC and the
// sizes, and the encryption header, which needs the CRC, written last.
//
// A plain deflated item whose file has the bytes of one deflated a moment ago takes that item's kept
// stream instead of deflating (item_cache.h): the file is read and compared with what the stream inflates
// to, and only when every byte matches is the stream copied; otherwise the file is deflated from its start.
// Either way the item holds the same bytes, and the progress steps are those of one pass over the file.
#include "buffered_output.h"
#include "delete_item.h"
#include "file_handle.h"
#include "file_utilities.h"
#include "item_cache.h"
#include "item_walk.h"
#include "pack_session.h"
#include "path_text.h"
#include "platform.h"
#include "whole_io.h"
#include "writer_state.h"

#include "crc32.h"
#include "dos_time.h"
#include "item_header.h"
#include "library_ui.h"
#include "trad_cipher.h"
#include "vornel.h"

#include <cstring>
#include <memory>
#include <vector>
#include <zlib.h>

namespace vnl::writer {
namespace {

// The file is read in chunks of 64 KB, one progress unit each: a progress step follows every full chunk,
// which is where a reader of 1024- or 2048-byte pieces would take its step too.
constexpr size_t kInputChunk = 1 << 16;
constexpr size_t kDeflateOutput = 1 << 14;
constexpr size_t kArchiveOutput = 1 << 16;
constexpr uint64_t kLargestSize = 0xFFFFFFFFu; // sizes are 32-bit fields of the item header
constexpr char kPlaceholderEncryptionHeader[] = "000000000000";

int level_from_flags(int flags) {
    if (flags & VNLF_FAST) return 3;
    if (flags & VNLF_MAX) return 8;
    return 5;
}

// The deflater, the inflater that checks a kept stream and the buffers of the packs, kept from one pack to
// the next: the deflater is set up afresh for each item (deflateReset, which gives the same stream as a new
// deflater) and made anew only when the level changes, so packing many small files does not allocate and
// clear them again for every file.
class Workspace {
  public:
    Workspace()
        : input_(new uint8_t[kInputChunk]), expected_(new uint8_t[kInputChunk]),
          deflated_(new uint8_t[kDeflateOutput]), output_(new uint8_t[kArchiveOutput]) {}
    ~Workspace() {
        if (level_ != 0) deflateEnd(&stream_);
        if (inflating_) inflateEnd(&inflate_stream_);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // A deflater at the start of a raw stream at `level`; null when it cannot be had.
    z_stream* deflater(int level) {
        if (level_ == level) return deflateReset(&stream_) == Z_OK ? &stream_ : nullptr;
        if (level_ != 0) deflateEnd(&stream_);
        stream_ = z_stream{};
        level_ =
            deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK ? level : 0;
        return level_ != 0 ? &stream_ : nullptr;
    }
    // An inflater at the start of a raw stream; null when it cannot be had.
    z_stream* inflater() {
        if (inflating_) return inflateReset(&inflate_stream_) == Z_OK ? &inflate_stream_ : nullptr;
        inflate_stream_ = z_stream{};
        inflating_ = inflateInit2(&inflate_stream_, -MAX_WBITS) == Z_OK;
        return inflating_ ? &inflate_stream_ : nullptr;
    }
    uint8_t* input() { return input_.get(); }       // kInputChunk bytes
    uint8_t* expected() { return expected_.get(); } // kInputChunk bytes
    uint8_t* deflated() { return deflated_.get(); } // kDeflateOutput bytes
    uint8_t* output() { return output_.get(); }     // kArchiveOutput bytes

  private:
    z_stream stream_{};
    int level_ = 0; // the deflater's level, 0 when there is none
    z_stream inflate_stream_{};
    bool inflating_ = false; // the inflater is set up
    std::unique_ptr<uint8_t[]> input_, expected_, deflated_, output_;
};

Workspace& workspace() {
    static Workspace instance;
    return instance;
}

// How writing the item's data ended.
enum class DataEnd { Done, Aborted, ReadFailed, WriteFailed };

// How comparing the file with a kept stream ended.
enum class Check { Same, Differs, Aborted, ReadFailed };

// The item's data on its way to the working file: encrypted when asked, then buffered.
struct DataSink {
    BufferedOutput& out;
    bool encrypt;
    TradCipher cipher;
    uint64_t written = 0;

    void write(uint8_t* data, size_t size) {
        if (encrypt) trad_cipher_encrypt(cipher, data, size);
        out.write(data, size);
        written += size;
    }
    // Bytes that stay as they are: a kept stream (never encrypted).
    void copy(const uint8_t* data, size_t size) {
        out.write(data, size);
        written += size;
    }
};

// The state of one pack call, from its arguments to the replacement of the archive.
class Pack {
  public:
    // `archive` is null in a session, whose archive it is.
    Pack(char* file, char* archive, char* folder, int method, int flags, PackSession* session = nullptr)
        : file_arg_(file), archive_arg_(archive), folder_arg_(folder), method_(method), flags_(flags),
          session_(session) {}
    int run();

  private:
    void prepare_arguments();
    int open_files();
    int open_file_of_session();
    int decide_on_existing_item();
    int make_working_copy();
    int write_item();
    DataEnd write_deflated(int input, DataSink& sink, uint32_t& crc, uint64_t& bytes_read, uint64_t file_size,
                           bool reuse);
    Check check_kept_item(int input, const KeptItem& kept, size_t got, int& steps_taken);
    DataEnd write_stored(int input, DataSink& sink, uint32_t& crc, uint64_t& bytes_read);
    void discard_item();
    int clean_up(int result);
    bool working_is_archive() const { return session_ || archive_new_ || (in_place_ && !replacing_); }
    bool flag(int mask) const { return (flags_ & mask) != 0; }

    char* file_arg_;
    char* archive_arg_;
    char* folder_arg_;
    int method_;
    int flags_;
    PackSession* session_; // the session whose working copy receives the item, or null

    std::string file_;           // path of the file to pack, trimmed
    std::string archive_;        // path of the archive, trimmed and with its default extension
    std::string item_name_;      // file name part of the file's path
    std::string item_directory_; // "\", or the stored directory in archive form
    FileHandle input_;           // the file to pack
    FileHandle archive_stream_;  // the archive, read and write
    FileHandle working_;         // the file the item is written into
    bool archive_new_ = false;   // this call created the archive
    bool in_place_ = false;      // VNLF_INPLACE: no working copy unless an item is replaced
    bool replacing_ = false;     // the delete step made the working copy without the replaced item
    int64_t item_start_ = -1;    // where the new item begins in the working file, once known
};

void Pack::prepare_arguments() {
    trim_buffer(file_arg_);
    trim_buffer(folder_arg_);
    file_ = file_arg_;
    if (session_) {
        archive_ = session_->archive();
    } else {
        trim_buffer(archive_arg_);
        // An archive path without any "." gets the default extension, also in the caller's buffer.
        if (std::strchr(archive_arg_, '.') == nullptr) std::strcat(archive_arg_, ".vnl");
        archive_ = archive_arg_;
    }
    item_name_ = name_part(file_);
    const WriterState& state = writer_state();
    item_directory_ = archive_directory(state.relative_on ? state.relative_folder : folder_part(file_));
}

// Opens the file and the archive, creating the archive (and its folder) when missing. 0 to go on.
int Pack::open_files() {
    input_ = FileHandle(os::open_file(file_, os::Access::Read, os::Creation::Existing));
    os::FileInfo input_info;
    if (input_.is_open() && (!os::info_of(input_.get(), input_info) || input_info.is_folder))
        input_.close(); // folders are not packed

    std::string archive_folder = folder_part(archive_);
    if (create_path(archive_folder) != 0) return VNL_MKDIR_FAILED; // no clean-up: nothing else is open

    archive_stream_ = FileHandle(os::open_file(archive_, os::Access::ReadWrite, os::Creation::Existing));
    if (!archive_stream_.is_open()) {
        // Created only when missing: an archive that exists but cannot be opened is never truncated.
        archive_stream_ = FileHandle(os::open_file(archive_, os::Access::ReadWrite, os::Creation::New));
        archive_new_ = archive_stream_.is_open();
    }
    // The end message of the clean-up comes before these boxes, as the progress window expects.
    if (!input_.is_open()) {
        clean_up(VNL_OPEN_FILE_FAILED); // a new archive stays, as a valid empty archive
        error_box("Error opening file: ", file_);
        return VNL_OPEN_FILE_FAILED;
    }
    if (!archive_stream_.is_open()) {
        clean_up(VNL_OPEN_ARCHIVE_FAILED);
        error_box("Error opening archive: ", archive_);
        return VNL_OPEN_ARCHIVE_FAILED;
    }
    // The same file under another spelling: packing the archive into itself is refused like the same path.
    os::FileInfo archive_info;
    if (os::info_of(archive_stream_.get(), archive_info) && archive_info.id == input_info.id) {
        error_box("Nothing to do (same archive): ", archive_);
        input_.close();
        archive_stream_.close();
        return VNL_SAME_ARCHIVE;
    }
    return 0;
}

// In a session the archive and its working copy are open already: only the file is. 0 to go on.
int Pack::open_file_of_session() {
    input_ = FileHandle(os::open_file(file_, os::Access::Read, os::Creation::Existing));
    os::FileInfo input_info;
    if (input_.is_open() && (!os::info_of(input_.get(), input_info) || input_info.is_folder)) input_.close();
    if (!input_.is_open()) {
        clean_up(VNL_OPEN_FILE_FAILED);
        error_box("Error opening file: ", file_);
        return VNL_OPEN_FILE_FAILED;
    }
    if (session_->is_own_file(input_info.id)) {
        error_box("Nothing to do (same archive): ", archive_);
        input_.close();
        return VNL_SAME_ARCHIVE;
    }
    return 0;
}

// Looks for an item of the same name and directory and applies the flags' rule to it. 0 to go on.
int Pack::decide_on_existing_item() {
    bool look = !flag(VNLF_APPEND) || flag(VNLF_REPLACE | VNLF_ASKREPLACE | VNLF_SKIPEXISTING);
    if (archive_new_ || !look) return 0;
    FindResult found = session_ ? session_->find(item_name_, item_directory_)
                                : find_item(archive_stream_.get(), item_name_, item_directory_);
    switch (found) {
    case FindResult::NotFound: return 0;
    case FindResult::HeaderError:
    case FindResult::ReadError:
        error_box("Header error in archive: ", archive_);
        return clean_up(VNL_HEADER_ERROR);
    case FindResult::Found: break;
    }

    const std::string shown = item_directory_ + item_name_;
    if (flag(VNLF_SKIPEXISTING)) return clean_up(VNL_ITEM_EXISTS);
    if (!flag(VNLF_REPLACE | VNLF_ASKREPLACE)) {
        int answer = library_ui().quiet ? VNL_IDOK
                                        : show_box("File exists: " + shown, "WARNING",
                                                   VNL_MB_OKCANCEL | VNL_MB_ICONQUESTION | VNL_MB_TASKMODAL);
        return clean_up(answer == VNL_IDCANCEL ? VNL_CANCELLED : VNL_ITEM_EXISTS);
    }
    // Asking wins over replacing outright: with both flags the user still decides.
    if (flag(VNLF_ASKREPLACE)) {
        int answer = show_box("Overwrite: " + shown, "WARNING",
                              VNL_MB_YESNOCANCEL | VNL_MB_ICONQUESTION | VNL_MB_TASKMODAL);
        if (answer == VNL_IDCANCEL) return clean_up(VNL_CANCELLED);
        if (answer == VNL_IDNO) return clean_up(VNL_ANSWERED_NO);
    }
    archive_stream_.close();
    replacing_ = true;
    int deleted = session_ ? session_->remove(item_name_, item_directory_)
                           : delete_items(item_name_, item_directory_, archive_, folder_arg_, flags_,
                                          DeleteMode::CopyForReplace);
    return deleted == 0 ? 0 : clean_up(deleted);
}

// Copies the archive into a new working file, unless the item goes into the archive itself or the delete
// step has made the copy already. Opens the working file. 0 to go on.
int Pack::make_working_copy() {
    std::string& working_name = writer_state().working_name;
    if (session_) {
        working_name = session_->working_name();
        working_ = FileHandle(os::open_file(working_name, os::Access::ReadWrite, os::Creation::Existing));
        if (working_.is_open()) return 0;
        error_box("Error creating Temp-File: ", working_name);
        return clean_up(VNL_TEMPFILE_FAILED);
    }
    if (working_is_archive()) {
        working_name = archive_;
        working_ = std::move(archive_stream_);
        return 0;
    }
    if (!replacing_) {
        working_name = archive_;
        bool made;
        if (flag(VNLF_TEMPDIR)) {
            std::string folder = folder_arg_;
            if (!folder.empty() && !os::is_separator(folder.back())) folder += os::kSeparator;
            int created = create_path(folder);
            std::memcpy(folder_arg_, folder.c_str(), folder.size() + 1);
            made = created == 0 && make_hex_file(folder, working_name);
        } else {
            made = make_temp_file(system_temp_folder(), working_name);
        }
        if (!made) {
            error_box("Error creating Temp-File: ", working_name);
            return clean_up(VNL_TEMPFILE_FAILED);
        }
        if (file_copy(archive_.c_str(), working_name.c_str()) != 0) {
            error_box("Error creating Temp-File: ", working_name);
            os::remove_file(working_name);
            return clean_up(VNL_TEMPFILE_FAILED);
        }
    }
    archive_stream_.close();
    working_ = FileHandle(os::open_file(working_name, os::Access::ReadWrite, os::Creation::Existing));
    if (!working_.is_open()) {
        error_box("Error creating Temp-File: ", working_name);
        os::remove_file(working_name);
        return clean_up(VNL_TEMPFILE_FAILED);
    }
    return 0;
}

// Deflates the file into the sink. With `reuse`, a kept stream made from a file of this size whose first
// chunk has the same CRC is checked against the file first and copied when it matches; a stream made here
// is kept for the packs that follow.
DataEnd Pack::write_deflated(int input, DataSink& sink, uint32_t& crc, uint64_t& bytes_read,
                             uint64_t file_size, bool reuse) {
    const int level = level_from_flags(flags_);
    uint8_t* in = workspace().input();
    int64_t got = read_full(input, in, kInputChunk);
    if (got < 0) return DataEnd::ReadFailed;
    int steps_taken = 0; // progress steps taken while checking a kept stream
    // The CRC of the file's first chunk: what finds a kept stream, and what the file is remembered by.
    uint32_t head_crc = reuse ? crc32_update(0, in, static_cast<size_t>(got)) : 0;
    if (reuse) {
        if (const KeptItem* kept = item_cache().candidate(level, file_size, head_crc)) {
            switch (check_kept_item(input, *kept, static_cast<size_t>(got), steps_taken)) {
            case Check::Same:
                sink.copy(kept->stream.data(), kept->stream.size());
                crc = kept->crc;
                bytes_read = kept->size;
                return DataEnd::Done;
            case Check::Aborted: return DataEnd::Aborted;
            case Check::ReadFailed: return DataEnd::ReadFailed;
            case Check::Differs: break;
            }
            // Other bytes: deflate them from the start.
            if (os::seek(input, 0) != 0) return DataEnd::ReadFailed;
            got = read_full(input, in, kInputChunk);
            if (got < 0) return DataEnd::ReadFailed;
        }
    }

    z_stream* deflater = workspace().deflater(level);
    if (deflater == nullptr) return DataEnd::WriteFailed;
    z_stream& stream = *deflater;
    uint8_t* out = workspace().deflated();
    std::vector<uint8_t> made; // the stream as it comes, while it may still be kept
    // Kept from a file's second pack on (item_cache.h).
    bool keeping = reuse && item_cache().seen_before(level, file_size, head_crc);
    for (bool first = true;; first = false) {
        if (!first) got = read_full(input, in, kInputChunk);
        if (got < 0) return DataEnd::ReadFailed;
        crc = crc32_update(crc, in, static_cast<size_t>(got));
        if (first) head_crc = crc;
        bytes_read += static_cast<uint64_t>(got);
        bool last = static_cast<size_t>(got) < kInputChunk;
        stream.next_in = in;
        stream.avail_in = static_cast<uInt>(got);
        do {
            stream.next_out = out;
            stream.avail_out = static_cast<uInt>(kDeflateOutput);
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            size_t produced = kDeflateOutput - stream.avail_out;
            if (keeping && made.size() + produced > item_cache().bound()) {
                keeping = false; // too long to keep
                std::vector<uint8_t>().swap(made);
            }
            if (keeping) made.insert(made.end(), out, out + produced);
            sink.write(out, produced);
        } while (stream.avail_out == 0);
        if (last) break;
        // The chunks a check has read took their steps already.
        if (steps_taken > 0) --steps_taken;
        else if (progress_step()) return DataEnd::Aborted;
    }
    if (keeping) item_cache().keep({level, bytes_read, head_crc, crc, std::move(made)});
    return DataEnd::Done;
}

// Compares the file, from its first chunk (`got` bytes in the input buffer) to its end, with what the kept
// stream inflates to: Same only when every byte matches and the file and the stream end together. Takes the
// progress step of every full chunk, as deflating it would, and counts them in `steps_taken`.
Check Pack::check_kept_item(int input, const KeptItem& kept, size_t got, int& steps_taken) {
    z_stream* inflater = workspace().inflater();
    if (inflater == nullptr) return Check::Differs;
    z_stream& stream = *inflater;
    stream.next_in = const_cast<Bytef*>(kept.stream.data()); // zlib only reads it
    stream.avail_in = static_cast<uInt>(kept.stream.size()); // at most the cache's bound
    uint8_t* in = workspace().input();
    uint8_t* expected = workspace().expected();
    bool ended = false; // the stream's final block is behind
    for (;;) {
        if (got > 0) {
            // Every byte of the stream is there: inflate stops short of `got` bytes only at the stream's end.
            stream.next_out = expected;
            stream.avail_out = static_cast<uInt>(got);
            int result = inflate(&stream, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END) return Check::Differs;
            ended = result == Z_STREAM_END;
            if (stream.avail_out != 0 || std::memcmp(expected, in, got) != 0) return Check::Differs;
        }
        if (got < kInputChunk) { // the file's end: the stream must end here too
            if (!ended) {
                uint8_t more;
                stream.next_out = &more;
                stream.avail_out = 1;
                ended = inflate(&stream, Z_NO_FLUSH) == Z_STREAM_END && stream.avail_out == 1;
            }
            return ended && stream.avail_in == 0 ? Check::Same : Check::Differs;
        }
        if (progress_step()) return Check::Aborted;
        ++steps_taken;
        int64_t read = read_full(input, in, kInputChunk);
        if (read < 0) return Check::ReadFailed;
        got = static_cast<size_t>(read);
    }
}

DataEnd Pack::write_stored(int input, DataSink& sink, uint32_t& crc, uint64_t& bytes_read) {
    uint8_t* in = workspace().input();
    for (;;) {
        int64_t got = read_full(input, in, kInputChunk);
        if (got < 0) return DataEnd::ReadFailed;
        if (got == 0) return DataEnd::Done;
        crc = crc32_update(crc, in, static_cast<size_t>(got));
        bytes_read += static_cast<uint64_t>(got);
        sink.write(in, static_cast<size_t>(got));
        if (static_cast<size_t>(got) == kInputChunk && progress_step()) return DataEnd::Aborted;
    }
}

// Writes the item at the end of the working file. 0 when the item is complete; otherwise -2 (aborted),
// VNL_OPEN_FILE_FAILED (the file could not be read) or VNL_WRITE_FAILED, without a box: the caller shows
// it once the partial item is gone and the clean-up has run.
int Pack::write_item() {
    os::FileInfo info;
    if (!os::info_of(input_.get(), info)) return VNL_OPEN_FILE_FAILED;
    uint64_t file_size = info.size;
    bool encrypt = flag(VNLF_ENCRYPT);
    int level = level_from_flags(flags_);
    // Only a plain file's stream is reused: a FIFO or a device could not be read again from its start.
    bool reuse = !encrypt && info.is_regular && item_cache().bound() > 0;

    ItemHeader header;
    header.version = encrypt ? kVersionEncrypted : kVersionPlain;
    uint16_t attributes = 0;
    if (flag(VNLF_FILEATTR) && info.read_only) attributes |= kFlagReadOnly;
    if (flag(VNLF_READONLY)) attributes |= kFlagReadOnly;
    if (flag(VNLF_HIDDEN)) attributes |= kFlagHidden;
    if (flag(VNLF_SYSTEM)) attributes |= kFlagSystem;
    header.flags = attributes | (level == 3 ? kFlagFastLevel : 0) | (level == 8 ? kFlagMaxLevel : 0) |
                   (encrypt ? kFlagEncrypted : 0);
    header.method = static_cast<uint16_t>(method_);
    DosDateTime modified = to_dos_date_time(info.modified);
    header.dos_time = modified.time;
    header.dos_date = modified.date;
    header.uncompressed_size = static_cast<uint32_t>(file_size);
    header.name_length = static_cast<uint16_t>(item_name_.size());
    header.directory_length = static_cast<uint16_t>(item_directory_.size());

    if (flag(VNLF_PROGRESS)) progress_begin(true, file_size);

    item_start_ = os::seek(working_.get(), 0, true);
    if (item_start_ < 0) return VNL_WRITE_FAILED;
    BufferedOutput out(working_.get(), workspace().output(), kArchiveOutput);
    uint8_t encoded[kItemHeaderSize];
    encode_item_header(header, encoded);
    out.write(encoded, sizeof encoded);
    out.write(reinterpret_cast<const uint8_t*>(item_name_.data()), item_name_.size());
    out.write(reinterpret_cast<const uint8_t*>(item_directory_.data()), item_directory_.size());
    if (encrypt)
        out.write(reinterpret_cast<const uint8_t*>(kPlaceholderEncryptionHeader), kEncryptionHeaderSize);

    DataSink sink{out, encrypt, {}};
    const std::string& key = writer_state().key;
    if (encrypt) trad_cipher_init(sink.cipher, key.data(), key.size());
    uint32_t crc = 0;
    uint64_t bytes_read = 0;
    DataEnd end = file_size > kLargestSize ? DataEnd::WriteFailed
                  : method_ == VNL_METHOD_DEFLATE
                      ? write_deflated(input_.get(), sink, crc, bytes_read, file_size, reuse)
                      : write_stored(input_.get(), sink, crc, bytes_read);
    if (!out.flush()) end = DataEnd::WriteFailed;
    uint64_t compressed = sink.written + (encrypt ? kEncryptionHeaderSize : 0);
    if (end == DataEnd::Done && (bytes_read > kLargestSize || compressed > kLargestSize))
        end = DataEnd::WriteFailed;
    switch (end) {
    case DataEnd::Done: break;
    case DataEnd::Aborted: return VNL_ABORTED;
    case DataEnd::ReadFailed: return VNL_OPEN_FILE_FAILED;
    case DataEnd::WriteFailed: return VNL_WRITE_FAILED;
    }

    // The header again, now with the CRC and the sizes (the size read, should the file have changed).
    header.crc = crc;
    header.compressed_size = static_cast<uint32_t>(compressed);
    header.uncompressed_size = static_cast<uint32_t>(bytes_read);
    encode_item_header(header, encoded);
    uint64_t item_start = static_cast<uint64_t>(item_start_);
    bool written = pwrite_all(working_.get(), encoded + 4, kItemHeaderSize - 4, item_start + 4);
    if (written && encrypt) {
        uint8_t check[kEncryptionHeaderSize];
        make_encryption_header(crc, check);
        TradCipher cipher;
        trad_cipher_init(cipher, key.data(), key.size());
        trad_cipher_encrypt(cipher, check, sizeof check);
        written = pwrite_all(working_.get(), check, sizeof check,
                             item_start + kItemHeaderSize + header.name_length + header.directory_length);
    }
    return written ? 0 : VNL_WRITE_FAILED;
}

// Takes a partly written item away again: a working copy is deleted, so is an archive this call created
// (unless in place); an archive written in place is cut back to its length before the call.
void Pack::discard_item() {
    const std::string& working_name = writer_state().working_name;
    if (!working_is_archive() || (archive_new_ && !in_place_)) {
        working_.close();
        os::remove_file(working_name);
    } else if (item_start_ >= 0 && working_.is_open()) {
        if (!os::set_length(working_.get(), static_cast<uint64_t>(item_start_)))
            error_box("Output write failure: ", archive_);
    }
}

int Pack::clean_up(int result) {
    input_.close();
    archive_stream_.close();
    working_.close();
    progress_end();
    return result;
}

int Pack::run() {
    os::quiet_critical_errors();
    progress_begin(flag(VNLF_PROGRESS), 0);
    prepare_arguments();
    library_ui().quiet = flag(VNLF_QUIET);
    in_place_ = flag(VNLF_INPLACE);

    if (equal_ignoring_case(file_, archive_)) {
        error_box("Nothing to do (same archive): ", archive_);
        return VNL_SAME_ARCHIVE;
    }
    if (int opened = session_ ? open_file_of_session() : open_files(); opened != 0) return opened;
    if (method_ != VNL_METHOD_DEFLATE && method_ != VNL_METHOD_STORE) {
        error_box("Unknown compression method: ", file_);
        if (archive_new_) os::remove_file(archive_);
        return clean_up(VNL_BAD_METHOD);
    }
    if (!flag(VNLF_STOREPATH)) item_directory_.assign(1, '\\');
    if (item_name_.size() > kMaxNameLength || item_directory_.size() > kMaxNameLength) {
        // The header holds at most 255 bytes of each.
        error_box("Error opening file: ", file_);
        if (archive_new_) os::remove_file(archive_);
        return clean_up(VNL_OPEN_FILE_FAILED);
    }
    writer_state().working_name = archive_;
    if (int decided = decide_on_existing_item(); decided != 0) return decided;
    if (int made = make_working_copy(); made != 0) return made;

    if (int written = write_item(); written != 0) {
        discard_item();
        clean_up(written);
        if (written == VNL_OPEN_FILE_FAILED) error_box("Error opening file: ", file_);
        if (written == VNL_WRITE_FAILED) error_box("Output write failure: ", archive_);
        return written;
    }
    bool to_replace = !working_is_archive();
    bool durable = !to_replace || os::flush_to_disk(working_.get());
    bool closed = working_.close();
    clean_up(0);
    const std::string working_name = writer_state().working_name;
    if (!durable || !closed) {
        error_box("Output write failure: ", archive_);
        if (to_replace) os::remove_file(working_name);
        if (session_) { // the session's copy goes on without the item
            FileHandle copy(os::open_file(working_name, os::Access::ReadWrite, os::Creation::Existing));
            if (copy.is_open()) os::set_length(copy.get(), static_cast<uint64_t>(item_start_));
        }
        return VNL_WRITE_FAILED;
    }
    if (to_replace && !put_in_place(working_name, archive_)) {
        show_left_as(working_name);
        return VNL_REPLACE_FAILED;
    }
    if (session_) session_->added(item_name_, item_directory_);
    return 0;
}

} // namespace
} // namespace vnl::writer

extern "C" VNL_API int VNL_CALL VNL_PACK(char* file, char* archive, char* folder, int method, int flags) {
    if (file == nullptr || archive == nullptr) return VNL_OPEN_FILE_FAILED;
    char no_folder[2] = "";
    return vnl::writer::Pack(file, archive, folder != nullptr ? folder : no_folder, method, flags).run();
}

extern "C" VNL_API int VNL_CALL VNL_PACKADD(char* file, int method, int flags) {
    vnl::writer::PackSession& session = vnl::writer::pack_session();
    if (!session.active()) return VNL_OPEN_WORKCOPY_FAILED;
    if (file == nullptr) return VNL_OPEN_FILE_FAILED;
    char no_folder[2] = "";
    return vnl::writer::Pack(file, nullptr, no_folder, method, flags, &session).run();
}
