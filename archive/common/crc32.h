// CRC-32 of item data (reflected polynomial 0xEDB88320, initial value all ones, final complement), from
// zlib. The running value passed between calls is the finished CRC of the bytes so far (0 for none).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vnl {

uint32_t crc32_update(uint32_t crc, const void* data, size_t size);

// One step of the raw CRC register (no pre- or post-conditioning), as the cipher uses it.
uint32_t crc32_register_step(uint32_t reg, uint8_t byte);

} // namespace vnl
