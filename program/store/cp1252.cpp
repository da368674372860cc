// Windows-1252 <-> UTF-8.
#include "cp1252.h"

#include <array>
#include <cstdint>

namespace orvan {
namespace {

// Code points of the bytes 0x80 to 0x9F; the unassigned ones keep their own number.
constexpr std::array<char16_t, 32> kHighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The Windows-1252 byte of a code point, or '?' when the code page has none.
char byte_of(char32_t cp) {
    // Code points below 0x80 and from 0xA0 to 0xFF are the same number as their byte. Any other
    // code point is looked for in the table, and its index plus 0x80 is the byte. The bytes the
    // table maps to their own number therefore survive a round trip.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (std::size_t i = 0; i < kHighTable.size(); ++i)
        if (kHighTable[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

} // namespace

// Writes one to four bytes, chosen by range: U+00E9 is below 0x800, so it becomes 0xC3 0xA9. No
// check is made here for surrogates or for values above 0x10FFFF.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t cp1252_code_point(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return kHighTable[byte - 0x80];
    return byte;
}

std::string cp1252_to_utf8(std::string_view text) {
    std::string out;
    // Reserves an eighth more than the input for bytes that grow into multibyte sequences. This is
    // only a size hint.
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) append_utf8(out, cp1252_code_point(static_cast<unsigned char>(c)));
    return out;
}

std::string utf8_to_cp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        unsigned char lead = *p;
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++p;
            continue;
        }
        // Counts the continuation bytes from the lead byte. Bare continuation bytes (0x80 to
        // 0xBF), 0xC0, 0xC1 and 0xF8 upward get -1. The length test also catches a sequence cut
        // off at the end of the text.
        int extra = lead >= 0xF8 ? -1 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
        if (extra < 0 || end - p <= extra) {
            out += '?';
            ++p;
            continue;
        }
        // Keeps the lead byte's payload bits: 0x1F for one extra byte, 0x0F for two, 0x07 for
        // three.
        char32_t cp = lead & (0x3F >> extra);
        bool ok = true;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Only the lead byte is used up. The following byte is looked at again as a possible
        // start, so each bad lead gives one '?'.
        if (!ok) {
            out += '?';
            ++p;
            continue;
        }
        // Overlong forms and surrogates are malformed.
        bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
        bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
        // A well-formed code point that the code page lacks also becomes '?', through byte_of.
        out += overlong || surrogate || cp > 0x10FFFF ? '?' : byte_of(cp);
        p += extra + 1;
    }
    return out;
}

} // namespace orvan
