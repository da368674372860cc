// An archive decoder for tests, written from the format description alone and sharing no code with the
// libraries: its own header parsing, its own cipher, and zlib's raw inflate.
//
// Item layout: "ZR\3\4", version, flags, method, DOS time, DOS date, CRC, compressed size, uncompressed
// size, reserved, set time, set date, set size, name length, directory length (all little-endian), then
// the name, the directory, the 12-byte encryption header when flags bit 14 is set, and the data. The
// header and the data are each encrypted from a fresh key state made from the password.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvan::testing {

struct DecodedItem {
    uint64_t offset = 0;
    uint8_t signature[4] = {};
    uint16_t version = 0, flags = 0, method = 0, dos_time = 0, dos_date = 0;
    uint32_t crc = 0, compressed_size = 0, uncompressed_size = 0;
    uint16_t reserved = 0, set_time = 0, set_date = 0;
    uint32_t set_size = 0;
    std::string name, directory;
    std::vector<uint8_t> encryption_header; // decrypted, when the item is encrypted
    std::vector<uint8_t> payload;           // the data as deflated or stored, decrypted
    std::vector<uint8_t> content;           // the file's bytes
    bool check_byte_ok = false;             // the encryption header ends with the CRC's high byte
    std::string error;                      // why the content could not be had; empty when it could

    bool encrypted() const { return (flags & 0x4000) != 0; }
};

struct DecodedArchive {
    std::vector<DecodedItem> items;
    std::string error; // a damaged item sequence; empty when it ended cleanly
};

DecodedArchive decode_archive(const std::vector<uint8_t>& bytes, const std::string& key = "");

// Raw deflate of the bytes with zlib at the level (32 KB window, default memory level and strategy).
std::vector<uint8_t> raw_deflate(const std::vector<uint8_t>& bytes, int level);

// Raw deflate of the bytes that stops on a byte boundary without a final block (zlib's Z_SYNC_FLUSH), so
// whatever is appended is read as the next block header.
std::vector<uint8_t> raw_deflate_unfinished(const std::vector<uint8_t>& bytes, int level);

// CRC-32 of the bytes (zlib).
uint32_t crc_of(const std::vector<uint8_t>& bytes);

} // namespace orvan::testing
