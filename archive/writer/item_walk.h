// Walking the items of an archive file from its start, as the pack and the delete do: each item is
// checked to lie wholly inside the file before it is handed out.
#pragma once

#include "item_header.h"

#include <cstdint>
#include <string>

namespace vnl::writer {

struct WalkedItem {
    uint64_t offset = 0; // position of the item's signature
    ItemHeader header;
    std::string name;
    std::string directory;
};

enum class WalkStep {
    Item,        // `item` holds the next item
    End,         // four zero bytes, or the end of the file, where a signature would stand
    HeaderError, // a signature other than 'Z','R',3,4, or an item that runs past the end of the file
    ReadError,   // the file could not be read
};

// Reads one item after another through positioned reads; the file position is not used.
class ItemWalk {
  public:
    ItemWalk(int fd, uint64_t file_size) : fd_(fd), file_size_(file_size) {}
    WalkStep next(WalkedItem& item);

  private:
    int fd_;
    uint64_t file_size_;
    uint64_t position_ = 0; // where the next signature stands
};

enum class FindResult { Found, NotFound, HeaderError, ReadError };

// Looks for the first item whose name and directory equal the given ones, ASCII case ignored.
FindResult find_item(int fd, const std::string& name, const std::string& directory);

// Whether an item has this name and directory, ASCII case ignored.
bool is_same_item(const WalkedItem& item, const std::string& name, const std::string& directory);

} // namespace vnl::writer
