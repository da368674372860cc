// VNL_UNPACK: extracts one item of an archive into a folder, restoring its modification time and
// attributes, or with VNLF_TEST decodes it and checks its CRC-32 without writing anything.
//
// The call runs in steps: entry (switches from the options), destination (with its short forms), open the
// archive, locate the item (the walk's current item in loop mode, else a search by name), read its header,
// check the key of an encrypted item, build the output folder and name, create the folder (asking unless
// told not to), settle an existing output file (asking whether to replace it), decode, check the CRC and
// restore time and attributes. Every way out goes through stop(), which closes what is open and resets the
// per-call fields of the reader state.
//
// Names inside an archive use the backslash as separator; on this side of the file system they are
// converted to '/'. An item is never written outside the destination folder: a stored name that holds a
// separator or is "." or "..", or a stored directory with a ".." component, is refused before anything
// is created.
#include "byte_source.h"
#include "crc32.h"
#include "dos_time.h"
#include "item_reader.h"
#include "library_ui.h"
#include "reader_state.h"
#include "short_names.h"
#include "vornel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace vnl::reader {
namespace {

constexpr size_t kInflateChunk = 1024; // deflated output is produced and written in 1024-byte chunks
constexpr int kChunksPerStep = 64;     // a progress step every 64 chunks (64 KB of output)
constexpr int kStoredBytesPerStep = 65536;

int stop(int result) {
    end_call();
    return result;
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

std::string current_folder() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string(".");
}

// The folder that holds `folder` (an absolute path); the root stays the root.
std::string parent_folder(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : folder.substr(0, slash);
}

// The destination folder of an extraction. A destination shorter than 3 characters is a short form:
// ".." the parent of the current folder, any other form with '.' the current folder, a form with a
// separator the root. Returns false for any other short form.
bool resolve_destination(const char* destination, std::string& folder) {
    folder = destination != nullptr && *destination != '\0' ? std::string(destination) : current_folder();
    if (folder.size() >= 3) return true;
    std::string form = folder.substr(0, 2);
    if (form == "..") {
        folder = parent_folder(current_folder());
    } else if (form.find('.') != std::string::npos) {
        folder = current_folder();
    } else if (form.find('/') != std::string::npos || form.find('\\') != std::string::npos) {
        folder = "/";
    } else {
        folder = form;
        return false;
    }
    return true;
}

std::string to_native(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// The folder part of the output path: the destination without one trailing separator, the stored
// directory with VNLF_USEPATH, and a trailing separator. In test mode the destination is empty.
std::string output_folder(const std::string& destination, bool use_path,
                          const std::string& stored_directory) {
    std::string folder = destination;
    if (!folder.empty() && is_separator(folder.back())) folder.pop_back();
    if (use_path) {
        std::string directory = to_native(stored_directory);
        // A directory stored relative to a base ("dados\") still goes below the destination.
        if (!destination.empty() && !directory.empty() && directory[0] != '/') folder += '/';
        folder += directory;
    }
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

bool climbs_out(const std::string& directory) {
    size_t pos = 0;
    while (pos <= directory.size()) {
        size_t end = pos;
        while (end < directory.size() && !is_separator(directory[end]))
            ++end;
        if (directory.compare(pos, end - pos, "..") == 0 && end - pos == 2) return true;
        pos = end + 1;
    }
    return false;
}

bool is_plain_file_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (is_separator(c)) return false;
    return true;
}

// Creates every missing folder along `folder`, parents first.
bool create_folders(const std::string& folder) {
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos < folder.size() && folder[pos] != '/') continue;
        std::string prefix = folder.substr(0, pos);
        struct stat info;
        if (stat(prefix.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return false;
            continue;
        }
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return true;
}

void add_to_crc(const uint8_t* data, size_t size) {
    ReaderState& s = state();
    s.crc_register = ~crc32_update(~s.crc_register, data, size);
}

bool write_output(const uint8_t* data, size_t size) {
    ReaderState& s = state();
    while (size > 0) {
        ssize_t n = write(s.output_fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        s.written += static_cast<uint32_t>(n);
    }
    return true;
}

// After a cancel confirmed at a progress step: the partial output goes.
int stop_aborted() {
    ReaderState& s = state();
    if (!s.test_mode && s.output_fd >= 0) {
        close(s.output_fd);
        s.output_fd = -1;
        unlink(s.output_path.c_str());
    }
    return stop(VNL_ABORTED);
}

bool source_failed() {
    SourceEnd end = source_end();
    return end == SourceEnd::VolumeMissing || end == SourceEnd::Cancelled || end == SourceEnd::VolumeEmpty;
}

int decoder_result(int zlib_code) {
    switch (zlib_code) {
    case Z_MEM_ERROR:
        return VNL_INFLATE_NO_MEMORY;
    case Z_DATA_ERROR:
        return VNL_INFLATE_BAD_DATA;
    default:
        return VNL_INFLATE_INTERNAL;
    }
}

// Decodes a deflated item through the byte source. Returns 0 when the data was decoded whole (the CRC is
// checked by the caller), else the result to stop with (a positive code, or 1 for "stop with the
// continuation failure").
int inflate_item() {
    ReaderState& s = state();
    s.written = 0;
    s.output_fill = 0;
    z_stream z{};
    int init = inflateInit2(&z, -MAX_WBITS);
    if (init != Z_OK) return decoder_result(init);

    uint8_t in[kBufferSize];
    uint8_t out[kInflateChunk];
    bool ended = false;
    bool input_done = false;
    int chunks = 0;
    for (;;) {
        z.next_out = out;
        z.avail_out = kInflateChunk;
        while (z.avail_out > 0 && !ended) {
            if (z.avail_in == 0 && !input_done) {
                size_t n = source_take(in, sizeof in);
                if (n == 0) {
                    input_done = true;
                    if (source_failed()) s.continuation_failed = true;
                }
                z.next_in = in;
                z.avail_in = static_cast<uInt>(n);
            }
            int r = inflate(&z, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                ended = true;
            } else if (r == Z_BUF_ERROR) {
                if (input_done) break;
            } else if (r != Z_OK) {
                inflateEnd(&z);
                return decoder_result(r);
            }
        }
        size_t produced = kInflateChunk - z.avail_out;
        add_to_crc(out, produced);
        if (!s.test_mode && produced > 0 && s.output_fd >= 0 && !write_output(out, produced)) {
            inflateEnd(&z);
            return VNL_INFLATE_WRITE_FAILED;
        }
        if (library_ui().progress_on && ++chunks % kChunksPerStep == 0 && progress_step()) {
            inflateEnd(&z);
            return VNL_ABORTED;
        }
        if (produced < kInflateChunk || s.continuation_failed) break;
    }
    uLong total = z.total_out;
    inflateEnd(&z);
    if (s.continuation_failed) return s.test_mode ? VNL_INFLATE_INCOMPLETE : VNL_WRITE_FAILED;
    if (!ended) return VNL_INFLATE_INCOMPLETE;
    if (total != s.uncompressed_size) return VNL_INFLATE_SIZE_MISMATCH;
    return 0;
}

// Copies a stored item through the 512-byte output buffer; sets the copy result (10 write failed, 71 the
// next volume could not be had). Returns -2 after a confirmed cancel, else 0.
int copy_stored_item() {
    ReaderState& s = state();
    s.written = 0;
    s.output_fill = 0;
    s.stored_step_count = 0;
    s.copy_result = 0;
    for (;;) {
        size_t want = kBufferSize - s.output_fill;
        size_t n = source_take(s.output + s.output_fill, want);
        s.output_fill += n;
        s.stored_step_count += static_cast<int>(n);
        if (s.output_fill == kBufferSize || n < want) {
            add_to_crc(s.output, s.output_fill);
            if (!s.test_mode && s.output_fill > 0 && s.output_fd >= 0 &&
                !write_output(s.output, s.output_fill)) {
                s.copy_result = VNL_STORED_WRITE_FAILED;
                return 0;
            }
            s.output_fill = 0;
        }
        while (library_ui().progress_on && s.stored_step_count >= kStoredBytesPerStep) {
            s.stored_step_count -= kStoredBytesPerStep;
            if (progress_step()) return VNL_ABORTED;
        }
        if (n < want) break;
    }
    if (source_failed()) s.copy_result = VNL_COMPONENT_MISSING;
    return 0;
}

} // namespace
} // namespace vnl::reader

extern "C" VNL_API int VNL_CALL VNL_UNPACK(char* name, char* directory, const char* archive,
                                           const char* destination, int options) {
    using namespace vnl;
    using namespace vnl::reader;
    ReaderState& s = state();
    LibraryUi& ui = library_ui();

    // Entry.
    long name_max = pathconf(".", _PC_NAME_MAX);
    bool long_names = name_max <= 0 || name_max >= 255;
    s.current_archive = archive != nullptr ? archive : "";
    ui.quiet = (options & VNLF_QUIET) != 0;
    s.test_mode = (options & VNLF_TEST) != 0;
    bool use_path = (options & VNLF_USEPATH) != 0;
    progress_begin((options & VNLF_PROGRESS) != 0, 0);
    s.requested_name = name != nullptr ? name : "";
    s.output_path.clear();

    // Destination.
    std::string destination_folder;
    if (!s.test_mode && !resolve_destination(destination, destination_folder)) {
        error_box("Bad command structure: ", destination_folder);
        return stop(VNL_BAD_DESTINATION);
    }

    char no_directory[2] = "\\";
    if (directory == nullptr) directory = no_directory;
    if (*directory == '\0') std::strcpy(directory, "\\");

    close_archive();
    s.archive_fd = open_for_reading(s.current_archive);
    if (s.archive_fd < 0) {
        error_box("Error opening archive: ", s.current_archive);
        return stop(VNL_OPEN_ARCHIVE_FAILED);
    }

    // Locate the item.
    if (s.loop_mode) {
        s.item_position = s.current_item_offset;
        s.found = true;
    } else {
        char no_name[1] = "";
        SearchResult search = search_item(s.archive_fd, name != nullptr ? name : no_name, directory);
        s.found = search.found;
        s.header_error = search.header_error;
        s.item_position = search.position;
    }
    if (s.header_error) {
        error_box("Header error in archive: ", s.current_archive);
        return stop(VNL_HEADER_ERROR);
    }
    if (!s.found) {
        error_box("File not found: ", name != nullptr ? name : "");
        return stop(VNL_ITEM_NOT_FOUND);
    }

    // The item's header, name and directory.
    ItemAt item = read_item_at(s.archive_fd, s.item_position);
    if (!item.is_item() || item.oversized) {
        error_box("Header error in archive: ", s.current_archive);
        return stop(VNL_HEADER_ERROR);
    }
    const ItemHeader& header = item.header;
    s.encrypted = header.encrypted();
    s.uncompressed_size = header.uncompressed_size;
    s.data_size = s.encrypted ? (header.compressed_size >= kEncryptionHeaderSize
                                     ? header.compressed_size - kEncryptionHeaderSize
                                     : 0)
                              : header.compressed_size;
    uint32_t units = header.uncompressed_size >> 16;
    ui.total_units = units == 0 ? 1 : static_cast<int>(units);
    if (header.version >= kVersionTooRecent) {
        error_box("More recent VNL version required to unpack: ", name != nullptr ? name : "");
        return stop(VNL_VERSION_TOO_RECENT);
    }
    s.stored_name = item.name;

    // The key of an encrypted item: the check byte is the CRC's top byte; the data then decrypts from a
    // freshly initialised key state.
    uint64_t data_offset = item.data_offset;
    if (s.encrypted) {
        uint8_t check[kEncryptionHeaderSize];
        read_at(s.archive_fd, data_offset, check, sizeof check);
        trad_cipher_init(s.cipher, s.key, std::strlen(s.key));
        trad_cipher_decrypt(s.cipher, check, sizeof check);
        if (check[kEncryptionHeaderSize - 1] != static_cast<uint8_t>(header.crc >> 24))
            return stop(VNL_WRONG_KEY);
        trad_cipher_init(s.cipher, s.key, std::strlen(s.key));
        data_offset += kEncryptionHeaderSize;
    }
    if (header.method != VNL_METHOD_DEFLATE && header.method != VNL_METHOD_STORE) return stop(VNL_BAD_METHOD);

    // The output folder and file.
    std::string folder = output_folder(destination_folder, use_path, item.directory);
    if (!s.test_mode) {
        if (!long_names) folder = short_folder_path(folder);
        std::string file_name =
            long_names ? s.stored_name : short_file_name(s.requested_name, [&](const std::string& candidate) {
                return path_exists(folder + candidate);
            });
        if ((use_path && climbs_out(item.directory)) || !is_plain_file_name(file_name)) {
            error_box("Unsafe path in archive: ", item.directory + item.name);
            return stop(VNL_UNSAFE_PATH);
        }

        if (folder.size() > 1) {
            std::string bare = folder.substr(0, folder.size() - 1);
            if (!path_exists(bare)) {
                if (!ui.quiet && (options & VNLF_MAKEPATH) == 0) {
                    int answer = show_box("Create Path: " + bare, "",
                                          VNL_MB_YESNOCANCEL | VNL_MB_ICONQUESTION | VNL_MB_TASKMODAL);
                    if (answer == VNL_IDCANCEL) return stop(VNL_CANCELLED);
                    if (answer == VNL_IDNO) return stop(VNL_ANSWERED_NO);
                }
                if (!create_folders(bare)) {
                    error_box("Error creating directory: ", bare);
                    return stop(VNL_MKDIR_FAILED);
                }
            }
        }

        s.output_path = folder + file_name;
        if (path_exists(s.output_path)) {
            if ((options & VNLF_OVERWRITE) == 0) {
                if ((options & VNLF_NOOVERWRITE) != 0) return stop(VNL_EXISTS_NOT_REPLACED);
                // Asked even when the caller wants quiet: replacing a file is the user's decision.
                int answer = show_box("Are you sure you wish to replace " + s.output_path + " ?", "WARNING",
                                      VNL_MB_YESNOCANCEL | VNL_MB_ICONQUESTION | VNL_MB_TASKMODAL);
                if (answer == VNL_IDCANCEL) return stop(VNL_CANCELLED);
                if (answer == VNL_IDNO) return stop(VNL_ANSWERED_NO);
            }
            if (unlink(s.output_path.c_str()) != 0) return stop(VNL_VOLUME_CREATE_FAILED);
        }
        s.output_fd = open(s.output_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (s.output_fd < 0) return stop(VNL_VOLUME_CREATE_FAILED);
    }

    // Decode.
    s.crc_register = kCrcStart;
    s.consumed_total = 0;
    s.consumed_before = 0;
    s.continuation_failed = false;
    s.copy_result = 0;
    source_begin(data_offset, s.data_size);
    bool stored = header.method == VNL_METHOD_STORE;
    int decoded = stored ? copy_stored_item() : inflate_item();
    if (decoded == VNL_ABORTED) return stop_aborted();
    if (decoded == VNL_WRITE_FAILED) {
        error_box("Output write failure: ", s.output_path);
        return stop(VNL_WRITE_FAILED);
    }
    if (decoded != 0) return stop(decoded);

    // Finish: the CRC decides; a stored copy that failed reports its own result.
    uint32_t crc = ~s.crc_register;
    if (crc == header.crc || (stored && s.copy_result != 0)) {
        if (!s.test_mode && s.output_fd >= 0) {
            struct timespec times[2];
            times[0].tv_sec = 0;
            times[0].tv_nsec = UTIME_OMIT;
            times[1].tv_sec = from_dos_date_time({header.dos_time, header.dos_date});
            times[1].tv_nsec = 0;
            futimens(s.output_fd, times);
            struct stat info;
            if ((header.flags & kFlagReadOnly) != 0 && fstat(s.output_fd, &info) == 0)
                fchmod(s.output_fd, info.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) & 07777);
        }
        int result = s.copy_result;
        end_call();
        return result;
    }
    error_box("CRC-failure: ", s.test_mode ? folder : s.output_path);
    return stop(VNL_CRC_FAILURE);
}
