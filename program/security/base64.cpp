// Base64 over libsodium's codec.
#include "security/base64.h"

#include <sodium.h>

#include <cstring>

namespace orvan {

std::string Base64(const uint8_t* bytes, std::size_t size) {
    // ENCODED_LEN counts the terminating NUL: 32 bytes give 43 characters in a 44-byte buffer, and
    // the resize drops the NUL.
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    text.resize(std::strlen(text.c_str()));
    return text;
}

bool FromBase64(std::string_view text, uint8_t* bytes, std::size_t size) {
    std::size_t written = 0;
    const char* end = nullptr;
    // True only when decoding succeeds, fills exactly `size` bytes and stops at the text's end, so
    // trailing characters or a short text fail.
    return sodium_base642bin(bytes, size, text.data(), text.size(), nullptr, &written, &end,
                             sodium_base64_VARIANT_URLSAFE_NO_PADDING) == 0 &&
           written == size && end == text.data() + text.size();
}

} // namespace orvan
