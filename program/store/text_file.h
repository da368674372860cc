// Files of lines: the fixed-width exchange texts are written field by field and read line by line, with the
// same error codes as the keyed tables (2 missing, 5 refused, 32 locked, 33 at the end, 37 not open).
#pragma once

#include "table.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace orvan::store {

class TextFile {
  public:
    // Lines longer than this are cut when read; the rest of the line is skipped.
    static constexpr std::size_t kMaxLine = 400;

    explicit TextFile(std::string path) : path_(std::move(path)) {}
    ~TextFile() { close(); }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    const std::string& name() const { return path_; }
    bool is_open() const { return file_ != nullptr; }

    // ReadWriteDenyWrite takes an exclusive lock on the file for as long as it is open (32 when another
    // holder has it); ReadOnly and ReadWriteShared take none.
    int open(AccessMode mode = AccessMode::ReadWriteDenyWrite);
    int create(); // an empty file (replacing one of that name); stays closed
    int close();  // 0, or the error of writing appends still buffered

    // From here to close() or flush(), appends gather in the stream's buffer and reach the file when it
    // fills: for a scratch file written line by line under ReadWriteDenyWrite (5 in another mode), where
    // nobody else writes and a reader needs the file only when it is whole. A failed write shows in the
    // append whose bytes filled the buffer, in flush() or in close().
    int begin_buffered();
    int flush();

    // Appends raw bytes at the end of the file.
    int append(std::string_view bytes);
    // The next line without its line end (CR LF or LF); 33 after the last line.
    int next_line(std::string& line);

    int error_code() const { return error_; }
    std::string error_text() const { return std::string(::orvan::store::error_text(error_)); }

  private:
    int fail(int code) { return error_ = code; }
    int fail_errno(int err);

    std::string path_;
    std::FILE* file_ = nullptr;
    AccessMode mode_ = AccessMode::ReadWriteDenyWrite;
    bool buffered_ = false; // begin_buffered()
    bool at_end_ = false;   // buffered appends have left the stream at the file's end
    int error_ = kOk;
};

// Appends one field of a fixed-width line. A numeric field keeps only the digits of the value, right-aligned
// with leading zeros in `width` positions (an empty value gives zeros; a value with more digits keeps its
// last `width` digits). A text field is left-aligned, padded with blanks and cut at `width`. A line ends
// with the two-character field "\r\n". Returns the file's error code.
int write_text_field(TextFile& file, std::string_view value, bool numeric, std::size_t width);

// The field text write_text_field writes.
std::string format_text_field(std::string_view value, bool numeric, std::size_t width);

// Reading fields of a line by 1-based position (columns past the end of the line are empty).
std::string_view line_field(std::string_view line, std::size_t position, std::size_t width);
// A numeric field: its digits as an integer, any other character passed over (an empty field is 0, a field
// with more digits than an int64_t holds gives its largest value).
int64_t line_number(std::string_view line, std::size_t position, std::size_t width);

} // namespace orvan::store
