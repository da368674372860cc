// CRC-32 over zlib.
#include "crc32.h"

#include <zlib.h>

namespace vnl {

uint32_t crc32_update(uint32_t crc, const void* data, size_t size) {
    const auto* bytes = static_cast<const Bytef*>(data);
    // zlib takes lengths as uInt: feed very large buffers in pieces.
    while (size > 0) {
        uInt piece = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        crc = static_cast<uint32_t>(::crc32(crc, bytes, piece));
        bytes += piece;
        size -= piece;
    }
    return crc;
}

uint32_t crc32_register_step(uint32_t reg, uint8_t byte) {
    static const z_crc_t* table = get_crc_table();
    return table[(reg ^ byte) & 0xFF] ^ (reg >> 8);
}

} // namespace vnl
