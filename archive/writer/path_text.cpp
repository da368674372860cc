// Text helpers for paths and names.
#include "path_text.h"

#include <algorithm>
#include <cstring>

namespace vnl::writer {

std::string_view trim_trailing_blanks(std::string_view text) {
    size_t end = text.find_last_not_of(' ');
    if (end == std::string_view::npos) return text; // empty, or only blanks: stays as it is
    return text.substr(0, end + 1);
}

void trim_buffer(char* text) {
    if (text == nullptr) return;
    text[trim_trailing_blanks(text).size()] = '\0';
}

std::string folder_part(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string name_part(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string archive_directory(std::string_view native_folder) {
    std::string directory(native_folder);
    std::replace(directory.begin(), directory.end(), '/', '\\');
    return directory;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace vnl::writer
