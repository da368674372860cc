// Text helpers for paths and names.
#include "path_text.h"

#include "platform.h"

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

namespace {

// Where the file name of a native path begins: after the last separator, or after the drive.
size_t name_start(std::string_view path) {
    size_t start = os::drive_length(path);
    for (size_t i = start; i < path.size(); ++i)
        if (os::is_separator(path[i])) start = i + 1;
    return start;
}

} // namespace

std::string folder_part(std::string_view path) { return std::string(path.substr(0, name_start(path))); }

std::string name_part(std::string_view path) { return std::string(path.substr(name_start(path))); }

std::string archive_directory(std::string_view native_folder) {
    std::string directory(native_folder.substr(os::drive_length(native_folder)));
    for (char& c : directory)
        if (os::is_separator(c)) c = '\\';
    return directory;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace vnl::writer
