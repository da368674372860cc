// Reading item headers from an open archive: one item at an offset, and the search by name and directory
// that the unpack and the item walk share.
#pragma once

#include "item_header.h"

#include <cstdint>
#include <string>

namespace vnl::reader {

// What lies at an offset of an archive. The name, directory and header are read only for the two item
// signatures ('Z','R',3,4 and 'Z','R',3,5); bytes past the end of the file read as zeros.
struct ItemAt {
    Signature signature = Signature::End;
    uint8_t header_bytes[36] = {}; // the header after the signature, as stored
    ItemHeader header;
    std::string name;         // up to the first zero byte, like the zero-terminated buffers it is read into
    std::string directory;    // likewise
    bool oversized = false;   // a name or directory length above 255: no sound item has one
    uint64_t data_offset = 0; // first byte after the directory (the encryption header, or the data)
    uint64_t next_offset = 0; // first byte after the item: where the next item begins

    bool is_item() const { return signature == Signature::Item || signature == Signature::FirstVolume; }
};

// Reads what lies at `offset` of the open file.
ItemAt read_item_at(int fd, uint64_t offset);

// Opens a regular file for reading; -1 when it cannot be opened or is anything else (a folder, a FIFO, a
// device).
int open_for_reading(const std::string& path);

// ASCII upper case, in place and as a copy.
void upper_case_in_place(char* text);
std::string upper_case(std::string text);

struct SearchResult {
    bool found = false;
    bool header_error = false; // a signature that is not an item, or an impossible item, was met
    uint64_t position = 0;     // offset of the item found
};

// Walks the items from offset 0 and looks for the one whose name and directory equal the caller's `name`
// and `directory`, compared in upper case. The search converts both buffers to upper case in place when
// it makes its first comparison, so a file that does not begin with an item leaves them as they were.
// The walk ends at four zero bytes (or the end of the file) without a match.
SearchResult search_item(int fd, char* name, char* directory);

} // namespace vnl::reader
