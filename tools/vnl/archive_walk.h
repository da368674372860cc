// Reading an archive through the reader library's exports: the items of an ordinary archive, the walk
// over every item of an archive or a split set, and the words for the libraries' result codes.
#pragma once

#include "vornel.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vnl_tool {

struct Item {
    std::string name;      // as stored
    std::string directory; // as stored: "\" for an item stored without a directory
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dos_time = 0;
    uint16_t dos_date = 0;
    uint32_t crc = 0;
    uint32_t packed_size = 0;
    uint32_t size = 0;

    bool encrypted() const { return (flags & 0x4000) != 0; }
    // The directory and the name as one path with "/" separators; no directory gives the bare name.
    std::string path() const;
    // The reader refuses to extract this item with its stored path: its name is empty, ".", ".." or holds
    // a separator, or its directory has a ".." component.
    bool unsafe_path() const;
};

Item item_from_record(const VNL_ITEM_RECORD& record);

// Reads every item of an ordinary archive into `items`. Returns 0, VNL_FIRST_VOLUME for the first volume
// of a split set (read it with walk_items), or the reader's error result.
int read_items(const std::string& archive, std::vector<Item>& items);

// Steps through every item with VNL_NEXTLOOP, across the volumes of a split set. `visit` gets the item and
// the name of the volume it begins in, which a VNL_UNPACK of the item must be given; an item whose data
// runs into the next volume must be unpacked (or tested) for the walk to reach that volume. `visit`
// returns false to end the walk. Returns 0 at the end of the archive (or when stopped), else the error
// result of VNL_NEXTLOOP.
int walk_items(const std::string& archive, const std::function<bool(const Item&, char* volume)>& visit);

// What a result code of the libraries means, in a few words.
std::string describe_result(int code);

// Shell wildcards (* ? [..]) matched against an item's name or its whole path, letter case ignored, "\"
// and "/" alike.
bool matches(const std::string& pattern, const Item& item);

} // namespace vnl_tool
