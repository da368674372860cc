// Conversion between Windows-1252, the code page of every stored text, and UTF-8.
//
// The conversion is lossless for every byte: the five bytes that Windows-1252 leaves unassigned (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 control characters of the same number, so any byte string survives the
// round trip cp1252 -> UTF-8 -> cp1252 unchanged. Characters that Windows-1252 cannot hold, and malformed
// UTF-8, become '?'.
#pragma once

#include <string>
#include <string_view>

namespace orvan {

// Appends the UTF-8 bytes of a code point (up to U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

// The Unicode code point of one Windows-1252 byte.
char32_t cp1252_code_point(unsigned char byte);

// Windows-1252 bytes to UTF-8.
std::string cp1252_to_utf8(std::string_view text);

// UTF-8 to Windows-1252 bytes.
std::string utf8_to_cp1252(std::string_view text);

} // namespace orvan
