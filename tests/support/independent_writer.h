// An independent archive writer for the reader's tests and benchmarks: its own item header layout and its own
// traditional cipher, over zlib's raw deflate. It can also write what a sound writer never would (wrong
// CRCs, foreign signatures, unsafe names, damaged data), so the tests can show how the reader meets them.
#pragma once

#include "independent_decoder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvan::testing {

inline uint32_t crc32_of(const std::string& data) {
    return crc_of(std::vector<uint8_t>(data.begin(), data.end()));
}

// Raw deflate (no zlib or gzip wrapper) at the given level.
inline std::string raw_deflate(const std::string& data, int level) {
    std::vector<uint8_t> out = raw_deflate(std::vector<uint8_t>(data.begin(), data.end()), level);
    return std::string(out.begin(), out.end());
}

// The traditional PKWARE cipher, written out from the published description.
struct Cipher {
    uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;

    static uint32_t crc_step(uint32_t reg, uint8_t byte) {
        reg ^= byte;
        for (int i = 0; i < 8; ++i) reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1)));
        return reg;
    }
    void update(uint8_t plain) {
        k0 = crc_step(k0, plain);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = crc_step(k2, static_cast<uint8_t>(k1 >> 24));
    }
    explicit Cipher(const std::string& key) {
        for (unsigned char c : key) update(c);
    }
    uint8_t encrypt(uint8_t plain) {
        uint32_t t = (k2 | 2) & 0xFFFF;
        uint8_t stream = static_cast<uint8_t>((t * (t ^ 1)) >> 8);
        update(plain);
        return plain ^ stream;
    }
    void encrypt(std::string& bytes) {
        for (char& c : bytes) c = static_cast<char>(encrypt(static_cast<uint8_t>(c)));
    }
};

struct Item {
    std::string name = "A.TXT";
    std::string directory = "\\";
    std::string data;
    int method = 2; // 2 deflate, 9 stored, anything else written as given
    int level = 5;  // deflate level
    bool encrypt = false;
    std::string key;
    bool continued_key_stream = false; // encrypt the data the ZIP way, continuing the header's key state
    uint16_t attributes = 0;           // low byte of the flags
    uint16_t dos_time = 0x528F;        // 10:20:30
    uint16_t dos_date = 0x386F;        // 15 March 2008
    std::string signature = std::string("ZR\x03\x04", 4);
    std::optional<uint16_t> version;
    std::optional<uint32_t> crc;
    std::optional<uint32_t> uncompressed_size;
    std::optional<std::string> payload; // replaces the (compressed) data bytes before encryption
    std::optional<uint16_t> name_length;
};

inline void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
inline void put32(std::string& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}

inline std::string encode(const Item& item) {
    uint32_t crc = item.crc.value_or(crc32_of(item.data));
    std::string body =
        item.payload ? *item.payload : (item.method == 2 ? raw_deflate(item.data, item.level) : item.data);
    if (item.encrypt) {
        std::string header;
        for (int i = 0; i < 10; ++i) header += static_cast<char>(0x40 + i * 7);
        header += static_cast<char>(crc >> 16);
        header += static_cast<char>(crc >> 24);
        Cipher cipher(item.key);
        cipher.encrypt(header);
        if (!item.continued_key_stream) cipher = Cipher(item.key);
        cipher.encrypt(body);
        body = header + body;
    }
    uint16_t flags = item.attributes;
    if (item.encrypt) flags |= 0x4000;
    if (item.level <= 3) flags |= 0x0100;
    if (item.level >= 8) flags |= 0x0200;
    std::string out = item.signature;
    put16(out, item.version.value_or(item.encrypt ? 16 : 10));
    put16(out, flags);
    put16(out, static_cast<uint16_t>(item.method));
    put16(out, item.dos_time);
    put16(out, item.dos_date);
    put32(out, crc);
    put32(out, static_cast<uint32_t>(body.size()));
    put32(out, item.uncompressed_size.value_or(static_cast<uint32_t>(item.data.size())));
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put16(out, item.name_length.value_or(static_cast<uint16_t>(item.name.size())));
    put16(out, static_cast<uint16_t>(item.directory.size()));
    return out + item.name + item.directory + body;
}

inline std::string archive(const std::vector<Item>& items) {
    std::string out;
    for (const Item& item : items) out += encode(item);
    return out;
}

} // namespace orvan::testing
