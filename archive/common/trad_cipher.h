// The traditional PKWARE stream cipher (three 32-bit keys driven by the plain bytes).
//
// This archive format encrypts the 12-byte encryption header and the item's data each from a fresh key
// state initialised with the password: the data's key stream does not continue from the header's. A
// caller therefore runs trad_cipher_init once for the header and once more for the data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vnl {

struct TradCipher {
    uint32_t keys[3];
};

// Sets the keys to their initial values and feeds them the password's bytes (no terminator).
void trad_cipher_init(TradCipher& cipher, const char* password, size_t password_length);

uint8_t trad_cipher_encrypt_byte(TradCipher& cipher, uint8_t plain);
uint8_t trad_cipher_decrypt_byte(TradCipher& cipher, uint8_t encrypted);

void trad_cipher_encrypt(TradCipher& cipher, uint8_t* data, size_t size);
void trad_cipher_decrypt(TradCipher& cipher, uint8_t* data, size_t size);

// The 12 plain bytes of an encryption header: 10 random bytes, then bytes 2 and 3 of the item's CRC.
void make_encryption_header(uint32_t crc, uint8_t* out12);

} // namespace vnl
