// INI-style settings files: sections in square brackets, then "key=value" lines.
#include "settings/settings_files.h"
#include "common/text.h"
#include "cp1252.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace orvan {

namespace {

std::string_view Trim(std::string_view s) {
    // Carriage returns are trimmed along with blanks because lines are split on "\n" alone, so
    // CRLF files leave "\r" at each end.
    size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    size_t end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

// Case-insensitive comparison of two UTF-8 names: ASCII letters fold, and the accented Latin-1 letters
// (two-byte UTF-8 beginning with C3) fold between their upper-case and lower-case forms.
bool SameName(std::string_view a, std::string_view b) {
    // Equal length is required, then byte by byte. A byte after C3 in 80..BF folds by bit 0x20:
    // "É" (C3 89) and "é" (C3 A9) give 0x89|0x20 = 0xA9 on both sides. Other bytes fold with
    // tolower.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (i > 0 && static_cast<unsigned char>(a[i - 1]) == 0xC3 && x >= 0x80 && x <= 0xBF) {
            if ((x | 0x20) != (y | 0x20)) return false;
        } else if (std::tolower(x) != std::tolower(y)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string ReadSetting(const std::string& file, std::string_view section, std::string_view key,
                        std::string_view fallback) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::string(fallback);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A UTF-8 byte order mark is dropped before the encoding test.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    // The encoding is judged for the whole file: one invalid UTF-8 sequence makes all of it read
    // as Windows-1252.
    std::string text = IsUtf8(bytes) ? bytes : cp1252_to_utf8(bytes);

    bool in_section = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = Trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Blank lines and lines beginning with ";" are skipped.
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            // A header without "]" matches no section, so its keys are ignored until the next
            // header.
            in_section =
                close != std::string_view::npos && SameName(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        size_t equals = line.find('=');
        // The first matching key in any matching section wins; a section repeated later is still
        // searched.
        if (in_section && equals != std::string_view::npos && SameName(Trim(line.substr(0, equals)), key))
            return std::string(Trim(line.substr(equals + 1)));
    }
    return std::string(fallback);
}

int ReadCompanyNumber() {
    std::string value = ReadSetting(kOrvanCfg, "Orvan", "Empresa", "1");
    // atoi takes the leading digits: "12x" gives 12, "x" gives 0, and a missing key gives the "1"
    // fallback, so 1.
    return std::atoi(value.c_str());
}

} // namespace orvan
