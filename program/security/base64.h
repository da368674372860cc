// The base64 text of keys and verifiers: the URL-safe alphabet without padding, so a key is one word a
// person can select and paste whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvan {

std::string Base64(const uint8_t* bytes, std::size_t size);

// Exactly `size` bytes from the whole text, or false (other characters, too short, too long).
bool FromBase64(std::string_view text, uint8_t* bytes, std::size_t size);

} // namespace orvan
