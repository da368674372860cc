// Encoding and decoding of the 40-byte item header.
#include "item_header.h"

#include "byte_order.h"

#include <algorithm>

namespace vnl {

// Reads exactly four bytes at b, which the caller must supply. 'Z','R',3 followed by anything
// other than 4, 5 or 6 falls through the later tests to Unknown.
Signature classify_signature(const uint8_t* b) {
    if (b[0] == 'Z' && b[1] == 'R' && b[2] == 3) {
        if (b[3] == 4) return Signature::Item;
        if (b[3] == 5) return Signature::FirstVolume;
        if (b[3] == 6) return Signature::Zr36;
    }
    if (b[0] == 'P' && b[1] == 'K' && b[2] == 3 && b[3] == 4) return Signature::Zip;
    if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) return Signature::End;
    return Signature::Unknown;
}

// Writes all 40 bytes little-endian at the fixed offsets of the layout; out must hold
// kItemHeaderSize bytes. The signature is copied as it is, so the first-volume form survives a
// round trip.
void encode_item_header(const ItemHeader& h, uint8_t* out) {
    std::copy(h.signature.begin(), h.signature.end(), out);
    store_u16(out + 4, h.version);
    store_u16(out + 6, h.flags);
    store_u16(out + 8, h.method);
    store_u16(out + 10, h.dos_time);
    store_u16(out + 12, h.dos_date);
    store_u32(out + 14, h.crc);
    store_u32(out + 18, h.compressed_size);
    store_u32(out + 22, h.uncompressed_size);
    store_u16(out + 26, h.reserved);
    store_u16(out + 28, h.set_time);
    store_u16(out + 30, h.set_date);
    store_u32(out + 32, h.set_size);
    store_u16(out + 36, h.name_length);
    store_u16(out + 38, h.directory_length);
}

// The inverse of encode_item_header. No field is checked here, so the caller must validate the
// signature, version and sizes, for example with classify_signature.
ItemHeader decode_item_header(const uint8_t* in) {
    ItemHeader h;
    std::copy(in, in + 4, h.signature.begin());
    h.version = load_u16(in + 4);
    h.flags = load_u16(in + 6);
    h.method = load_u16(in + 8);
    h.dos_time = load_u16(in + 10);
    h.dos_date = load_u16(in + 12);
    h.crc = load_u32(in + 14);
    h.compressed_size = load_u32(in + 18);
    h.uncompressed_size = load_u32(in + 22);
    h.reserved = load_u16(in + 26);
    h.set_time = load_u16(in + 28);
    h.set_date = load_u16(in + 30);
    h.set_size = load_u32(in + 32);
    h.name_length = load_u16(in + 36);
    h.directory_length = load_u16(in + 38);
    return h;
}

} // namespace vnl
