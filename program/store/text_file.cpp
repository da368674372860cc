// Files of lines and the fixed-width fields written into them.
#include "text_file.h"
#include "file_lock.h"

#include <cerrno>
#include <filesystem>
#include <limits>

namespace orvan::store {

// Maps an errno value to the table error codes: a missing file gives kFileNotFound, the three
// permission errors give kAccessDenied, and anything else gives kDriverError. Like every method
// here, it leaves the code in error_code().
int TextFile::fail_errno(int err) {
    switch (err) {
    case ENOENT: return fail(kFileNotFound);
    case EACCES:
    case EPERM:
    case EROFS: return fail(kAccessDenied);
    default: return fail(kDriverError);
    }
}

int TextFile::open(AccessMode mode) {
    if (file_) return fail(kAlreadyOpen);
    std::error_code ec;
    // The existence check comes first, so a missing file reports kFileNotFound whatever errno
    // fopen would leave. Neither "rb" nor "r+b" creates a file.
    if (!std::filesystem::exists(path_, ec)) return fail(kFileNotFound);
    file_ = std::fopen(path_.c_str(), mode == AccessMode::ReadOnly ? "rb" : "r+b");
    if (!file_) return fail_errno(errno);
    // Only ReadWriteDenyWrite locks. On a failed lock the stream is closed again, so is_open()
    // stays false and a later open() can try again.
    if (mode == AccessMode::ReadWriteDenyWrite && !TryLockForWriting(file_)) {
        std::fclose(file_);
        file_ = nullptr;
        return fail(kFileLocked);
    }
    // mode_ changes only after a full success; append() and begin_buffered() test it.
    mode_ = mode;
    return fail(kOk);
}

int TextFile::create() {
    if (file_) return fail(kAlreadyOpen);
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) return fail_errno(errno);
    // create() never sets file_, so open() must follow before anything is written.
    return fail(std::fclose(f) == 0 ? kOk : kDriverError);
}

int TextFile::close() {
    // Closing a closed file succeeds, which lets the destructor call close() unconditionally.
    if (!file_) return fail(kOk);
    int rc = std::fclose(file_); // writes what is still buffered; also releases the lock
    file_ = nullptr;
    // Both flags are cleared, so a reopened file starts unbuffered and seeks before its first
    // append.
    buffered_ = at_end_ = false;
    return fail(rc == 0 ? kOk : kDriverError);
}

int TextFile::begin_buffered() {
    if (!file_) return fail(kFileNotOpen);
    if (mode_ != AccessMode::ReadWriteDenyWrite) return fail(kAccessDenied);
    buffered_ = true;
    return fail(kOk);
}

int TextFile::flush() {
    if (!file_) return fail(kFileNotOpen);
    if (std::fflush(file_) != 0) return fail_errno(errno);
    return fail(kOk);
}

int TextFile::append(std::string_view bytes) {
    if (!file_) return fail(kFileNotOpen);
    if (mode_ == AccessMode::ReadOnly) return fail(kAccessDenied);
    // Buffered, the file is this program's alone: once at its end, the stream stays there.
    if (!at_end_ && std::fseek(file_, 0, SEEK_END) != 0) return fail_errno(errno);
    at_end_ = buffered_;
    // Unbuffered, each append is flushed before it returns. Buffered, only a short fwrite reports
    // here.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        (!buffered_ && std::fflush(file_) != 0))
        return fail_errno(errno);
    return fail(kOk);
}

int TextFile::next_line(std::string& line) {
    if (!file_) return fail(kFileNotOpen);
    // On an update stream, C requires a flush or seek between writing and reading, so pending
    // appends are flushed before the first fgetc.
    if (at_end_) { // reading after buffered appends: they go out first
        at_end_ = false;
        if (std::fflush(file_) != 0) return fail_errno(errno);
    }
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(file_)) != EOF) {
        any = true;
        if (c == '\n') break;
        // Characters beyond kMaxLine + 1 are read and dropped, so the stream still ends past the
        // LF. A 400-character line ending CR LF keeps 401 characters, loses the CR, and stays at
        // 400.
        if (line.size() < kMaxLine + 1) line += static_cast<char>(c); // one more, for a CR before the LF
    }
    // Only a read that yields no character at all ends the file, so a last line without LF still
    // returns kOk.
    if (!any) return fail(std::ferror(file_) ? kDriverError : kRecordNotAvailable);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    return fail(kOk);
}

// Numeric "12-3" at width 5 gives "00123", and "1234567" at width 5 gives "34567". Text "AB" at
// width 4 gives "AB  ".
std::string format_text_field(std::string_view value, bool numeric, std::size_t width) {
    if (!numeric) {
        std::string out(value.substr(0, width));
        out.resize(width, ' ');
        return out;
    }
    std::string digits;
    for (char c : value)
        if (c >= '0' && c <= '9') digits += c;
    if (digits.size() > width) return digits.substr(digits.size() - width);
    return std::string(width - digits.size(), '0') + digits;
}

int write_text_field(TextFile& file, std::string_view value, bool numeric, std::size_t width) {
    return file.append(format_text_field(value, numeric, width));
}

std::string_view line_field(std::string_view line, std::size_t position, std::size_t width) {
    // On "ABCDEFG", position 3 with width 4 gives "CDEF". substr clips a width reaching past the
    // end, and position 0 gives an empty field.
    if (position == 0 || position > line.size()) return {};
    return line.substr(position - 1, width);
}

// A field " 12,5" yields 125, because the blank and the comma are skipped.
int64_t line_number(std::string_view line, std::size_t position, std::size_t width) {
    constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (char c : line_field(line, position, width)) {
        if (c < '0' || c > '9') continue;
        // A field read to the end of a long line may hold more digits than any number: it stops at the
        // largest one.
        if (value > (kLargest - (c - '0')) / 10) return kLargest;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace orvan::store
