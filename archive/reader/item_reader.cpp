// Reading item headers and searching an archive by name.
#include "item_reader.h"

#include "platform.h"
#include "whole_io.h"

#include <cctype>
#include <cstring>

namespace vnl::reader {

// Returns whatever the platform call returns, so a folder, FIFO or device yields -1 just like a
// missing file.
int open_for_reading(const std::string& path) { return os::open_regular_for_reading(path); }

void upper_case_in_place(char* text) {
    for (; *text != '\0'; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

std::string upper_case(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

namespace {

// Reads a name or directory field into a string that ends at its first zero byte.
std::string read_text(int fd, uint64_t offset, size_t length) {
    uint8_t buffer[256];
    // read_item_at calls this only after checking that `length` is at most kMaxNameLength, which
    // is what keeps the read inside the 256-byte buffer.
    read_at(fd, offset, buffer, length);
    // The string stops at the first zero byte or at `length`, whichever comes first, so an
    // unterminated field still gives at most `length` characters.
    return std::string(reinterpret_cast<const char*>(buffer),
                       strnlen(reinterpret_cast<const char*>(buffer), length));
}

} // namespace

ItemAt read_item_at(int fd, uint64_t offset) {
    ItemAt item;
    uint8_t bytes[kItemHeaderSize];
    // Only the signature is read first, so an end marker or foreign signature costs four bytes and
    // leaves every other field at its default.
    read_at(fd, offset, bytes, 4);
    item.signature = classify_signature(bytes);
    if (!item.is_item()) return item;
    read_at(fd, offset + 4, bytes + 4, kItemHeaderSize - 4);
    std::memcpy(item.header_bytes, bytes + 4, sizeof item.header_bytes);
    item.header = decode_item_header(bytes);
    const ItemHeader& h = item.header;
    // Both offsets are set before the length check, so an oversized item still reports where its
    // data and the next item would begin.
    item.data_offset = offset + kItemHeaderSize + h.name_length + h.directory_length;
    item.next_offset = item.data_offset + h.compressed_size;
    if (h.name_length > kMaxNameLength || h.directory_length > kMaxNameLength) {
        item.oversized = true;
        return item;
    }
    item.name = read_text(fd, offset + kItemHeaderSize, h.name_length);
    item.directory = read_text(fd, offset + kItemHeaderSize + h.name_length, h.directory_length);
    return item;
}

SearchResult search_item(int fd, char* name, char* directory) {
    SearchResult result;
    uint64_t position = 0;
    bool converted = false;
    for (;;) {
        ItemAt item = read_item_at(fd, position);
        if (!item.is_item() && item.signature != Signature::End) {
            result.header_error = true;
            return result;
        }
        // The caller's buffers are converted once, on the first signature that is an item or the
        // end, and later comparisons reuse them.
        if (!converted) {
            upper_case_in_place(name);
            upper_case_in_place(directory);
            converted = true;
        }
        if (item.signature == Signature::End) return result;
        if (item.oversized) {
            result.header_error = true;
            return result;
        }
        // Only the item's copies are upper-cased here; the caller's buffers were already
        // converted.
        if (upper_case(item.name) == name && upper_case(item.directory) == directory) {
            result.found = true;
            result.position = position;
            return result;
        }
        position = item.next_offset;
    }
}

} // namespace vnl::reader
