// VNL_UNPACK: extracts one item of an archive into a folder, restoring its modification time and
// attributes, or with VNLF_TEST decodes it and checks its CRC-32 without writing anything.
//
// The call is a class of steps, run in the order Unpack::run lists them: take the options, settle the
// destination (with its short forms), open the archive, locate the item (the walk's current item in loop
// mode, else a search by name), read its header, check the key of an encrypted item and the method,
// prepare the output (folder and name, the folder opened or made after asking unless told not to, an
// existing output file settled after asking whether to replace it), decode, and finish (check the CRC and
// restore time and attributes). A step returns 0 to go on or the result to stop with; every way out goes
// through stop(), which closes what is open and resets the per-call fields of the reader state.
//
// Names inside an archive use the backslash as separator; on this side of the file system they are
// converted to the platform's separator. An item is never written outside the destination folder: a stored
// name that holds a separator or is "." or "..", or a stored directory with a ".." component, is refused
// before anything is created, and so is a stored directory that would lead through a symbolic link below the
// destination (output_folder.h). An item that replaces an existing file is decoded into a working file beside
// it and renamed over the file only when its size and CRC-32 are right, so a failed item never costs the file
// it would have replaced.
#include "byte_source.h"
#include "decode.h"
#include "dos_time.h"
#include "item_reader.h"
#include "library_ui.h"
#include "output_folder.h"
#include "platform.h"
#include "reader_state.h"
#include "short_names.h"
#include "vornel.h"
#include "whole_io.h"

#include <cstring>
#include <string>
#include <vector>

namespace vnl::reader {
namespace {

// Both separators count in the names an archive stores, whatever the platform.
bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string current_folder() {
    std::string folder = os::current_folder();
    return folder.empty() ? std::string(".") : folder;
}

// The root of the drive an absolute path lies on ("/" on Linux, "C:\" on Windows).
std::string root_of(const std::string& folder) {
    return folder.substr(0, os::drive_length(folder)) + os::kSeparator;
}

// The folder that holds `folder` (an absolute path); the root stays the root.
std::string parent_folder(std::string folder) {
    size_t drive = os::drive_length(folder);
    while (folder.size() > drive + 1 && os::is_separator(folder.back())) folder.pop_back();
    size_t slash = std::string::npos;
    for (size_t i = drive; i < folder.size(); ++i)
        if (os::is_separator(folder[i])) slash = i;
    if (slash == std::string::npos) return ".";
    return slash == drive ? root_of(folder) : folder.substr(0, slash);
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
        folder = root_of(current_folder());
    } else {
        folder = form;
        return false;
    }
    return true;
}

std::string to_native(std::string path) {
    for (char& c : path)
        if (is_separator(c)) c = os::kSeparator;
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
        if (!destination.empty() && !directory.empty() && directory[0] != os::kSeparator)
            folder += os::kSeparator;
        folder += directory;
    }
    if (folder.empty() || folder.back() != os::kSeparator) folder += os::kSeparator;
    return folder;
}

bool climbs_out(const std::string& directory) {
    size_t pos = 0;
    while (pos <= directory.size()) {
        size_t end = pos;
        while (end < directory.size() && !is_separator(directory[end])) ++end;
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

// The folders of a stored directory, in order, without empty components: "\APP\TMP\" gives APP and TMP.
std::vector<std::string> directory_parts(const std::string& stored_directory) {
    std::vector<std::string> parts;
    std::string native = to_native(stored_directory);
    size_t pos = 0;
    while (pos < native.size()) {
        size_t end = native.find(os::kSeparator, pos);
        if (end == std::string::npos) end = native.size();
        if (end > pos) parts.push_back(native.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

// The state of one unpack call, from its arguments to the restored output. What the walk and the decoders
// share with it lives in the reader state; what only this call needs is here.
class Unpack {
  public:
    Unpack(char* name, char* directory, const char* archive, const char* destination, int options)
        : name_(name), directory_(directory), archive_(archive), destination_(destination),
          options_(options) {}
    int run();

  private:
    void take_options();
    int settle_destination();
    int open_archive();
    int locate_item();
    int read_item();
    int check_key();
    int check_method();
    int prepare_output();
    int open_folder(const std::string& base, const std::vector<std::string>& parts);
    int create_output();
    int decode();
    void remove_partial_output();
    int finish();
    int stop(int result);
    bool option(int mask) const { return (options_ & mask) != 0; }
    const char* shown_name() const { return name_ != nullptr ? name_ : ""; }

    char* name_;
    char* directory_;
    const char* archive_;
    const char* destination_;
    int options_;
    char no_name_[1] = "";
    char no_directory_[2] = "\\";

    bool long_names_ = true;         // the destination's file system holds names of 255 characters
    bool use_path_ = false;          // VNLF_USEPATH: the stored directory goes below the destination
    std::string destination_folder_; // the destination, its short forms resolved (empty in test mode)
    ItemAt item_;                    // the item's header, name and directory
    uint64_t data_offset_ = 0;       // where the item's data begins, after an encryption header
    std::string folder_;             // the output folder's path, with its trailing separator
};

int Unpack::stop(int result) {
    end_call();
    return result;
}

int Unpack::run() {
    take_options();
    if (int settled = settle_destination(); settled != 0) return stop(settled);
    if (int opened = open_archive(); opened != 0) return stop(opened);
    if (int located = locate_item(); located != 0) return stop(located);
    if (int got = read_item(); got != 0) return stop(got);
    if (int checked = check_key(); checked != 0) return stop(checked);
    if (int known = check_method(); known != 0) return stop(known);
    if (int prepared = prepare_output(); prepared != 0) return stop(prepared);
    if (int decoded = decode(); decoded != 0) return stop(decoded);
    return stop(finish());
}

void Unpack::take_options() {
    ReaderState& s = state();
    long_names_ = os::long_names_in_current_folder();
    s.current_archive = archive_ != nullptr ? archive_ : "";
    library_ui().quiet = option(VNLF_QUIET);
    s.test_mode = option(VNLF_TEST);
    use_path_ = option(VNLF_USEPATH);
    progress_begin(option(VNLF_PROGRESS), 0);
    s.requested_name = shown_name();
    s.output_path.clear();
}

// The destination folder (not in test mode), and the stored directory's default "\", also in the caller's
// buffer when it is empty.
int Unpack::settle_destination() {
    if (!state().test_mode && !resolve_destination(destination_, destination_folder_)) {
        error_box("Bad command structure: ", destination_folder_);
        return VNL_BAD_DESTINATION;
    }
    if (directory_ == nullptr) directory_ = no_directory_;
    if (*directory_ == '\0') std::strcpy(directory_, "\\");
    return 0;
}

int Unpack::open_archive() {
    ReaderState& s = state();
    s.archive_file.close();
    s.archive_file = FileHandle(open_for_reading(s.current_archive));
    if (s.archive_file.is_open()) return 0;
    error_box("Error opening archive: ", s.current_archive);
    return VNL_OPEN_ARCHIVE_FAILED;
}

// In loop mode the item is the one the walk reached; else the search by name finds it.
int Unpack::locate_item() {
    ReaderState& s = state();
    if (s.loop_mode) {
        s.item_position = s.current_item_offset;
        s.found = true;
    } else {
        char* name = name_ != nullptr ? name_ : no_name_;
        SearchResult search = search_item(s.archive_file.get(), name, directory_);
        s.found = search.found;
        s.header_error = search.header_error;
        s.item_position = search.position;
    }
    if (s.header_error) {
        error_box("Header error in archive: ", s.current_archive);
        return VNL_HEADER_ERROR;
    }
    if (!s.found) {
        error_box("File not found: ", shown_name());
        return VNL_ITEM_NOT_FOUND;
    }
    return 0;
}

// The item's header, name and directory, and the sizes and progress units taken from them.
int Unpack::read_item() {
    ReaderState& s = state();
    item_ = read_item_at(s.archive_file.get(), s.item_position);
    if (!item_.is_item() || item_.oversized) {
        error_box("Header error in archive: ", s.current_archive);
        return VNL_HEADER_ERROR;
    }
    const ItemHeader& header = item_.header;
    s.encrypted = header.encrypted();
    s.uncompressed_size = header.uncompressed_size;
    s.data_size = s.encrypted ? (header.compressed_size >= kEncryptionHeaderSize
                                     ? header.compressed_size - kEncryptionHeaderSize
                                     : 0)
                              : header.compressed_size;
    uint32_t units = header.uncompressed_size >> 16;
    library_ui().total_units = units == 0 ? 1 : static_cast<int>(units);
    if (header.version >= kVersionTooRecent) {
        error_box("More recent VNL version required to unpack: ", shown_name());
        return VNL_VERSION_TOO_RECENT;
    }
    s.stored_name = item_.name;
    return 0;
}

// The key of an encrypted item: the check byte is the CRC's top byte; the data then decrypts from a
// freshly initialised key state.
int Unpack::check_key() {
    ReaderState& s = state();
    const ItemHeader& header = item_.header;
    data_offset_ = item_.data_offset;
    if (s.encrypted) {
        uint8_t check[kEncryptionHeaderSize];
        read_at(s.archive_file.get(), data_offset_, check, sizeof check);
        trad_cipher_init(s.cipher, s.key, std::strlen(s.key));
        trad_cipher_decrypt(s.cipher, check, sizeof check);
        if (check[kEncryptionHeaderSize - 1] != static_cast<uint8_t>(header.crc >> 24)) return VNL_WRONG_KEY;
        trad_cipher_init(s.cipher, s.key, std::strlen(s.key));
        data_offset_ += kEncryptionHeaderSize;
    }
    return 0;
}

int Unpack::check_method() {
    uint16_t method = item_.header.method;
    return method == VNL_METHOD_DEFLATE || method == VNL_METHOD_STORE ? 0 : VNL_BAD_METHOD;
}

// The output folder and file (not in test mode). The stored directory goes below the destination with
// VNLF_USEPATH; without long names folder and file take their short forms. An unsafe name is refused
// before anything is created.
int Unpack::prepare_output() {
    ReaderState& s = state();
    folder_ = output_folder(destination_folder_, use_path_, item_.directory);
    if (s.test_mode) return 0;
    std::string base = destination_folder_;
    if (base.size() > 1 && is_separator(base.back())) base.pop_back();
    std::vector<std::string> parts =
        use_path_ ? directory_parts(item_.directory) : std::vector<std::string>{};
    if (!long_names_) {
        folder_ = short_folder_path(folder_);
        base = short_folder_path(base + os::kSeparator);
        if (base.size() > 1) base.pop_back();
        for (std::string& part : parts) {
            std::string converted = short_folder_path(os::kSeparator + part + os::kSeparator);
            part = converted.substr(1, converted.size() - 2);
        }
    }
    std::string file_name =
        long_names_ ? s.stored_name : short_file_name(s.requested_name, [&](const std::string& candidate) {
            return path_exists(folder_ + candidate);
        });
    if ((use_path_ && climbs_out(item_.directory)) || !is_plain_file_name(file_name)) {
        error_box("Unsafe path in archive: ", item_.directory + item_.name);
        return VNL_UNSAFE_PATH;
    }
    if (int opened = open_folder(base, parts); opened != 0) return opened;
    s.output_name = file_name;
    s.output_path = folder_ + file_name;
    return create_output();
}

// Opens the output folder below `base`, asking before missing folders are made (unless quiet or
// VNLF_MAKEPATH). 0 with the folder open in the reader state.
int Unpack::open_folder(const std::string& base, const std::vector<std::string>& parts) {
    ReaderState& s = state();
    std::string bare = folder_.size() > 1 ? folder_.substr(0, folder_.size() - 1) : folder_;
    OutputFolder opened = open_output_folder(base, parts, false);
    if (opened.state == FolderState::Missing) {
        if (!library_ui().quiet && !option(VNLF_MAKEPATH)) {
            int answer = show_box("Create Path: " + bare, "",
                                  VNL_MB_YESNOCANCEL | VNL_MB_ICONQUESTION | VNL_MB_TASKMODAL);
            if (answer == VNL_IDCANCEL) return VNL_CANCELLED;
            if (answer == VNL_IDNO) return VNL_ANSWERED_NO;
        }
        opened = open_output_folder(base, parts, true);
    }
    switch (opened.state) {
    case FolderState::Open: s.output_dir = std::move(opened.folder); return 0;
    case FolderState::Link: error_box("Symbolic link in output path: ", opened.at); return VNL_UNSAFE_PATH;
    case FolderState::NotFolder: return VNL_VOLUME_CREATE_FAILED; // the output file cannot be made there
    default: error_box("Error creating directory: ", bare); return VNL_MKDIR_FAILED;
    }
}

// Settles an existing output file (asking whether to replace it unless the options decide) and creates
// the file the item is decoded into: the output itself when it is new, else a working file beside it.
// 0 with the file open in the reader state.
int Unpack::create_output() {
    ReaderState& s = state();
    os::FileInfo existing;
    bool exists = s.output_dir.child_info(s.output_name, existing);
    if (exists) {
        if (!option(VNLF_OVERWRITE)) {
            if (option(VNLF_NOOVERWRITE)) return VNL_EXISTS_NOT_REPLACED;
            // Asked even when the caller wants quiet: replacing a file is the user's decision.
            int answer = show_box("Are you sure you wish to replace " + s.output_path + " ?", "WARNING",
                                  VNL_MB_YESNOCANCEL | VNL_MB_ICONQUESTION | VNL_MB_TASKMODAL);
            if (answer == VNL_IDCANCEL) return VNL_CANCELLED;
            if (answer == VNL_IDNO) return VNL_ANSWERED_NO;
        }
        if (existing.is_folder) return VNL_VOLUME_CREATE_FAILED; // a folder is never replaced
        s.output_file = FileHandle(create_work_file(s.output_dir, s.work_name));
    } else {
        s.output_file = FileHandle(s.output_dir.create_child(s.output_name));
    }
    return s.output_file.is_open() ? 0 : VNL_VOLUME_CREATE_FAILED;
}

// Decodes the item's data into the output (or only into the CRC register in test mode).
int Unpack::decode() {
    ReaderState& s = state();
    s.crc_register = kCrcStart;
    s.consumed_total = 0;
    s.consumed_before = 0;
    s.continuation_failed = false;
    s.copy_result = 0;
    source_begin(data_offset_, s.data_size);
    int decoded = item_.header.method == VNL_METHOD_STORE ? copy_stored_item() : inflate_item();
    if (decoded == VNL_ABORTED) remove_partial_output();
    if (decoded == VNL_WRITE_FAILED) error_box("Output write failure: ", s.output_path);
    return decoded;
}

// After a cancel confirmed at a progress step: a partial new output goes; a working file goes with the
// end of the call, and the file it was to replace stays as it was.
void Unpack::remove_partial_output() {
    ReaderState& s = state();
    if (!s.test_mode && s.output_file.is_open() && s.work_name.empty()) {
        s.output_file.close();
        s.output_dir.remove_child(s.output_name);
    }
}

// The CRC decides; a stored copy that failed reports its own result. A complete item takes the place of
// the file it replaces only now.
int Unpack::finish() {
    ReaderState& s = state();
    const ItemHeader& header = item_.header;
    bool stored = header.method == VNL_METHOD_STORE;
    uint32_t crc = ~s.crc_register;
    bool complete = crc == header.crc && s.copy_result == 0;
    if (complete && s.decoded_total != s.uncompressed_size) return VNL_INFLATE_SIZE_MISMATCH;
    if (crc != header.crc && !(stored && s.copy_result != 0)) {
        error_box("CRC-failure: ", s.test_mode ? folder_ : s.output_path);
        return VNL_CRC_FAILURE;
    }
    if (!s.test_mode && s.output_file.is_open()) {
        os::set_modified(s.output_file.get(), from_dos_date_time({header.dos_time, header.dos_date}));
        if ((header.flags & kFlagReadOnly) != 0) os::set_read_only(s.output_file.get());
    }
    if (complete && !s.work_name.empty()) {
        if (!s.output_dir.replace_child(s.work_name, s.output_name)) return VNL_VOLUME_CREATE_FAILED;
        s.work_name.clear();
    }
    return s.copy_result;
}

} // namespace
} // namespace vnl::reader

extern "C" VNL_API int VNL_CALL VNL_UNPACK(char* name, char* directory, const char* archive,
                                           const char* destination, int options) {
    return vnl::reader::Unpack(name, directory, archive, destination, options).run();
}
