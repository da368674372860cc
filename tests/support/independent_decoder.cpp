// The tests' own archive decoder.
#include "independent_decoder.h"

#include <zlib.h>

namespace orvan::testing {
namespace {

// Little-endian reads: u16 puts the first byte low, and u32 joins two such halves with the lower
// one first. Bytes 01 02 03 04 give 0x04030201.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return u16(p) | static_cast<uint32_t>(u16(p + 2)) << 16; }

// The traditional PKWARE cipher, from the ZIP application note.
class Cipher {
  public:
    explicit Cipher(const std::string& password) {
        for (char c : password) update(static_cast<uint8_t>(c));
    }
    // Each byte is XORed with a keystream byte derived from keys_[2], and then the keys advance
    // with the plain byte, so every output depends on all bytes decrypted before it on this
    // object.
    uint8_t decrypt(uint8_t byte) {
        uint32_t temp = (keys_[2] | 2) & 0xFFFF;
        uint8_t plain = byte ^ static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
        update(plain);
        return plain;
    }

  private:
    // A bitwise CRC update of one byte. 0u - (crc & 1) is either all ones or zero, so the
    // polynomial is folded in only when the low bit was set, without a branch.
    static uint32_t crc_step(uint32_t crc, uint8_t byte) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        return crc;
    }
    void update(uint8_t plain) {
        keys_[0] = crc_step(keys_[0], plain);
        // keys_[1] mixes in the low byte of keys_[0], and keys_[2] takes the top byte of keys_[1].
        // All arithmetic wraps modulo 2^32.
        keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
        keys_[2] = crc_step(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
    }
    uint32_t keys_[3] = {305419896u, 591751049u, 878082192u};
};

// Inflates a raw deflate stream (window bits -15, so no zlib header) in 16 KiB steps, appending
// each step's output to out. It returns an empty string on success, or else text naming the
// failure.
std::string inflate_raw(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK) return "inflateInit2 failed";
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    uint8_t buffer[16384];
    int rc;
    do {
        s.next_out = buffer;
        s.avail_out = sizeof buffer;
        rc = inflate(&s, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - s.avail_out));
    } while (rc == Z_OK);
    std::string error;
    if (rc != Z_STREAM_END) error = "deflate stream broken (" + std::to_string(rc) + ")";
    else if (s.avail_in != 0) error = "bytes after the end of the deflate stream";
    inflateEnd(&s);
    return error;
}

} // namespace

// Reads items back to back from offset 0, each a 40-byte fixed header followed by name, directory
// and compressed_size bytes of data. It stops at the end of the bytes, at a zero signature word,
// or at the first framing error, which goes into archive.error. Items read before that point stay
// in items, and a problem inside one item goes only into that item's error.
DecodedArchive decode_archive(const std::vector<uint8_t>& bytes, const std::string& key) {
    DecodedArchive archive;
    size_t at = 0;
    while (at < bytes.size()) {
        // Fewer than four remaining bytes can hold neither a signature nor the zero word that ends
        // the list.
        if (bytes.size() - at < 4) {
            archive.error = "stray bytes at " + std::to_string(at);
            break;
        }
        const uint8_t* p = bytes.data() + at;
        if (u32(p) == 0) break;
        if (!(p[0] == 'Z' && p[1] == 'R' && p[2] == 3 && p[3] == 4)) {
            archive.error = "bad signature at " + std::to_string(at);
            break;
        }
        if (bytes.size() - at < 40) {
            archive.error = "cut header at " + std::to_string(at);
            break;
        }
        DecodedItem item;
        item.offset = at;
        std::copy(p, p + 4, item.signature);
        item.version = u16(p + 4);
        item.flags = u16(p + 6);
        item.method = u16(p + 8);
        item.dos_time = u16(p + 10);
        item.dos_date = u16(p + 12);
        item.crc = u32(p + 14);
        item.compressed_size = u32(p + 18);
        item.uncompressed_size = u32(p + 22);
        item.reserved = u16(p + 26);
        item.set_time = u16(p + 28);
        item.set_date = u16(p + 30);
        item.set_size = u32(p + 32);
        uint16_t name_length = u16(p + 36), directory_length = u16(p + 38);
        // Summed in 64 bits so that a huge compressed_size plus the lengths cannot wrap before
        // being compared with the buffer size.
        uint64_t end = at + 40ull + name_length + directory_length + item.compressed_size;
        if (end > bytes.size()) {
            archive.error = "item at " + std::to_string(at) + " runs past the end";
            break;
        }
        item.name.assign(reinterpret_cast<const char*>(p + 40), name_length);
        item.directory.assign(reinterpret_cast<const char*>(p + 40 + name_length), directory_length);
        const uint8_t* data = p + 40 + name_length + directory_length;
        size_t data_size = item.compressed_size;
        // Encrypted data starts with a 12-byte header. Its last decrypted byte is compared with
        // the top byte of crc to set check_byte_ok, and the bytes after the header become the
        // payload.
        if (item.encrypted()) {
            if (data_size < 12) {
                item.error = "no room for the encryption header";
            } else {
                Cipher header_cipher(key);
                for (int i = 0; i < 12; ++i) item.encryption_header.push_back(header_cipher.decrypt(data[i]));
                item.check_byte_ok = item.encryption_header[11] == static_cast<uint8_t>(item.crc >> 24);
                Cipher data_cipher(key);
                for (size_t i = 12; i < data_size; ++i) item.payload.push_back(data_cipher.decrypt(data[i]));
            }
        } else {
            item.payload.assign(data, data + data_size);
        }
        // Content is decoded only for an item without an error so far, so an item whose data is
        // too short for the encryption header keeps no content.
        if (item.error.empty()) {
            if (item.method == 9) item.content = item.payload;
            else if (item.method == 2) item.error = inflate_raw(item.payload, item.content);
            else item.error = "method " + std::to_string(item.method);
        }
        archive.items.push_back(std::move(item));
        // end fits in size_t here because it was already checked against bytes.size().
        at = static_cast<size_t>(end);
    }
    return archive;
}

namespace {

// Deflates all input in a single call into a buffer sized by deflateBound plus 16 bytes, then
// trims the buffer to what was written.
std::vector<uint8_t> deflate_with(const std::vector<uint8_t>& bytes, int level, int flush) {
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&s, bytes.size()) + 16);
    s.next_in = const_cast<Bytef*>(bytes.data());
    s.avail_in = static_cast<uInt>(bytes.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, flush);
    out.resize(out.size() - s.avail_out);
    deflateEnd(&s);
    return out;
}

} // namespace

std::vector<uint8_t> raw_deflate(const std::vector<uint8_t>& bytes, int level) {
    return deflate_with(bytes, level, Z_FINISH);
}

std::vector<uint8_t> raw_deflate_unfinished(const std::vector<uint8_t>& bytes, int level) {
    // Z_SYNC_FLUSH leaves the stream without a final block, so tests get a deflate stream that has
    // not finished.
    return deflate_with(bytes, level, Z_SYNC_FLUSH);
}

uint32_t crc_of(const std::vector<uint8_t>& bytes) {
    // crc32 seeded with 0 gives the standard CRC-32 of the bytes, and 0 for an empty vector.
    return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

} // namespace orvan::testing
