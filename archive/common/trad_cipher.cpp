// The traditional PKWARE stream cipher.
#include "trad_cipher.h"

#include "crc32.h"

#include <ctime>
#include <random>

namespace vnl {
namespace {

// Each plain byte reaches all three keys in a fixed order: keys[0] takes one CRC-32 register step,
// keys[1] mixes in the new keys[0]'s low byte, and keys[2] steps on the new keys[1]'s top byte.
void update_keys(TradCipher& c, uint8_t plain) {
    c.keys[0] = crc32_register_step(c.keys[0], plain);
    c.keys[1] = (c.keys[1] + (c.keys[0] & 0xFF)) * 0x08088405u + 1;
    c.keys[2] = crc32_register_step(c.keys[2], static_cast<uint8_t>(c.keys[1] >> 24));
}

// Only the low 16 bits of keys[2] count, with bit 1 forced on; bits 8 to 15 of k * (k ^ 1) give
// the byte, so keys[2] = 0 gives k = 2 and 2 * 3 = 6, byte 0.
uint8_t key_stream_byte(const TradCipher& c) {
    uint32_t k = (c.keys[2] | 2) & 0xFFFF;
    return static_cast<uint8_t>((k * (k ^ 1)) >> 8);
}

} // namespace

void trad_cipher_init(TradCipher& c, const char* password, size_t password_length) {
    c.keys[0] = 0x12345678u;
    c.keys[1] = 0x23456789u;
    c.keys[2] = 0x34567890u;
    for (size_t i = 0; i < password_length; ++i) update_keys(c, static_cast<uint8_t>(password[i]));
}

// The stream byte is taken before the keys move, and the keys always advance with the plain byte,
// which decryption also recovers first, so both directions stay in step.
uint8_t trad_cipher_encrypt_byte(TradCipher& c, uint8_t plain) {
    uint8_t stream = key_stream_byte(c);
    update_keys(c, plain);
    return plain ^ stream;
}

uint8_t trad_cipher_decrypt_byte(TradCipher& c, uint8_t encrypted) {
    uint8_t plain = encrypted ^ key_stream_byte(c);
    update_keys(c, plain);
    return plain;
}

void trad_cipher_encrypt(TradCipher& c, uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) data[i] = trad_cipher_encrypt_byte(c, data[i]);
}

void trad_cipher_decrypt(TradCipher& c, uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) data[i] = trad_cipher_decrypt_byte(c, data[i]);
}

// out needs 12 bytes; the static generator is seeded once per process and shared by every call,
// and out[10], out[11] take the CRC's third and fourth bytes, so CRC 0xAABBCCDD gives 0xBB, 0xAA.
void make_encryption_header(uint32_t crc, uint8_t* out) {
    // No reader looks at the ten random bytes; they only keep equal files from encrypting alike.
    static std::minstd_rand generator(static_cast<uint32_t>(std::time(nullptr)) ^ 0xBB40E64Eu);
    for (int i = 0; i < 10; ++i) out[i] = static_cast<uint8_t>(generator() >> 7);
    out[10] = static_cast<uint8_t>(crc >> 16);
    out[11] = static_cast<uint8_t>(crc >> 24);
}

} // namespace vnl
