// Small text helpers of the core: checking, cutting and trimming UTF-8 texts.
#include "common/text.h"
#include "cp1252.h"

#include <cstdio>

namespace orvan {

size_t DecodeUtf8(std::string_view s, size_t i, char32_t& c) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4.
    // A continuation byte or 0xF8 to 0xFF gives 0. For example, 0xC3 >> 5 is 6, so the length is
    // 2.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // `i` must be below s.size(), since s[i] is read first. The length is checked against the end
    // before any continuation byte is read.
    if (len == 0 || i + len > s.size()) return 0;
    c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < len; ++k) {
        unsigned char cont = static_cast<unsigned char>(s[i + k]);
        if ((cont & 0xC0) != 0x80) return 0;
        c = (c << 6) | (cont & 0x3F);
    }
    // This is the smallest code point each length may encode. For example, C0 80 decodes to 0,
    // which is below kMin[2] = 0x80, so it is rejected as overlong.
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || c > 0x10FFFF) return 0;
    return len;
}

bool IsUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        char32_t c = 0;
        size_t len = DecodeUtf8(bytes, i, c);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string_view CutText(std::string_view utf8, size_t chars) {
    size_t i = 0;
    // Each pass takes one lead byte and then skips its continuation bytes. chars 0 gives an empty
    // view. For example, "ação" cut to 2 gives "aç", which is 3 bytes.
    for (size_t n = 0; i < utf8.size() && n < chars; ++n) {
        ++i;
        while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
    return utf8.substr(0, i);
}

size_t CharCount(std::string_view utf8) {
    size_t n = 0;
    // Every byte that is not a continuation byte counts as one character. Malformed input is
    // counted the same way, without being checked.
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string_view TrimRight(std::string_view text) {
    // Only the space character is trimmed. A text of blanks alone gives an empty view.
    size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string TwoDigits(int number) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", number);
    return buffer;
}

bool ParseCount(std::string_view text, int& value) {
    // Nine digits at most keep 999999999 below INT_MAX, so the sum below cannot overflow.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    int read = 0;
    for (char c : text) read = read * 10 + (c - '0');
    value = read;
    return true;
}

// True only when converting to Windows-1252 and back gives the same bytes.
bool FitsWindows1252(std::string_view utf8) { return cp1252_to_utf8(utf8_to_cp1252(utf8)) == utf8; }

std::string LiteralBoxText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        // U+00A6 is two bytes in UTF-8, so `shown` may grow past the reserved size.
        if (c == '|') shown += "\u00a6";
        else shown += c;
    }
    return shown;
}

} // namespace orvan
