// The 40-byte item header that opens every archive item, and the signatures a reader meets.
//
//   0 signature 'Z','R',3,4 (3,5 in the first item of a split set)   22 uncompressed size (4)
//   4 version: 10 plain, 16 encrypted                                  26 reserved (2)
//   6 flags: attribute byte | 0x0100 fast | 0x0200 max | 0x4000 enc    28 set time (2)  \ first item of a
//   8 method: 2 deflate, 9 stored                                      30 set date (2)   | split set only,
//  10 DOS time, 12 DOS date                                            32 set size (4)  / else 0
//  14 CRC-32 of the plain data                                         36 name length (2)
//  18 compressed size: encryption header + data (4)                    38 directory length (2)
//
// The name and the directory follow the header without terminators; the next item begins
// 40 + name length + directory length + compressed size bytes after this one.
#pragma once

#include <array>
#include <cstdint>

namespace vnl {

constexpr int kItemHeaderSize = 40;
constexpr int kEncryptionHeaderSize = 12;
constexpr int kMaxNameLength = 255;

constexpr uint16_t kVersionPlain = 10;
constexpr uint16_t kVersionEncrypted = 16;
constexpr uint16_t kVersionTooRecent = 17; // a reader refuses this version and above

constexpr uint16_t kFlagReadOnly = 0x0001;
constexpr uint16_t kFlagHidden = 0x0002;
constexpr uint16_t kFlagSystem = 0x0004;
constexpr uint16_t kFlagAttributeMask = 0x00FF;
constexpr uint16_t kFlagFastLevel = 0x0100;
constexpr uint16_t kFlagMaxLevel = 0x0200;
constexpr uint16_t kFlagEncrypted = 0x4000;

// What the first four bytes at an item position say.
enum class Signature {
    Item,        // 'Z','R',3,4: an ordinary item header
    FirstVolume, // 'Z','R',3,5: first item of the first volume of a split set
    Zr36,        // 'Z','R',3,6: never written; reported with a code of its own
    Zip,         // 'P','K',3,4: a ZIP local header
    End,         // four zero bytes (also what the end of the file reads as)
    Unknown,     // anything else: not an archive, or a damaged one
};

using SignatureBytes = std::array<uint8_t, 4>;
constexpr SignatureBytes kItemSignature = {'Z', 'R', 3, 4};
constexpr SignatureBytes kFirstVolumeSignature = {'Z', 'R', 3, 5};

Signature classify_signature(const uint8_t* bytes);

struct ItemHeader {
    SignatureBytes signature = kItemSignature;
    uint16_t version = kVersionPlain;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dos_time = 0;
    uint16_t dos_date = 0;
    uint32_t crc = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint16_t reserved = 0;
    uint16_t set_time = 0;
    uint16_t set_date = 0;
    uint32_t set_size = 0;
    uint16_t name_length = 0;
    uint16_t directory_length = 0;

    bool encrypted() const { return (flags & kFlagEncrypted) != 0; }
    // Bytes from the signature to the end of the item.
    uint64_t item_size() const {
        return uint64_t{kItemHeaderSize} + name_length + directory_length + compressed_size;
    }
    // Bytes of stored or deflated data, without the encryption header.
    uint32_t data_size() const {
        return encrypted() && compressed_size >= kEncryptionHeaderSize
                   ? compressed_size - kEncryptionHeaderSize
                   : compressed_size;
    }
};

void encode_item_header(const ItemHeader& header, uint8_t* out);
ItemHeader decode_item_header(const uint8_t* in);

} // namespace vnl
