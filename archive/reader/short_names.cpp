// Short (8.3) forms of file names and folder paths.
#include "short_names.h"

#include <cctype>

namespace vnl::reader {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_replaced(char c) {
    return c == '+' || c == ',' || c == '.' || c == ';' || c == '=' || c == '[' || c == ']';
}

// Drops spaces and replaces the characters a short name cannot hold; `changed` is set when one was
// replaced.
std::string convert_base(const std::string& base, bool& changed) {
    std::string out;
    for (char c : base) {
        // Spaces are dropped without setting `changed`, so "Long name" converts to "Longname" and
        // needs no numbering.
        if (c == ' ') continue;
        if (is_replaced(c)) {
            out += '_';
            changed = true;
        } else {
            out += c;
        }
    }
    return out;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One folder component: base cut to 8, an extension after the last '.' kept when something follows it.
std::string short_component(const std::string& component) {
    std::string base = component;
    std::string extension;
    size_t dot = component.rfind('.');
    // A name beginning with '.', or a dot with nothing after it, counts as base only; there its
    // '.' becomes '_'. For example, "archive.tar.gz" splits into "archive.tar" and ".gz".
    if (!component.empty() && component[0] != '.' && dot != std::string::npos && dot + 1 < component.size()) {
        base = component.substr(0, dot);
        extension = component.substr(dot);
    }
    bool changed = false;
    std::string converted = convert_base(base, changed);
    // This is a plain cut with no numbering, so "archive_tar" becomes "archive_".
    if (converted.size() > 8) converted.resize(8);
    return converted + extension;
}

} // namespace

std::string short_file_name(const std::string& name, const std::function<bool(const std::string&)>& exists) {
    std::string base = name;
    // A name with no extension keeps this "." as its ending: "README" gives "README.".
    std::string extension = ".";
    size_t dot = name.rfind('.');
    if (!name.empty() && name[0] != '.' && dot != std::string::npos) {
        base = name.substr(0, dot);
        extension = name.substr(dot);
    }
    bool changed = false;
    std::string kept = convert_base(base, changed);
    if (kept.size() > 8) {
        changed = true;
        // Six characters leave room for "~N": "Annual Report.doc" gives "Annual", and then
        // "annual~1.doc".
        kept.resize(6);
    }
    if (!changed) return kept + extension;

    auto candidate = [&](int number) {
        if (number < 10) return kept + "~" + std::to_string(number) + extension;
        // From 10 on, the base loses one more character: "annua~10.doc".
        std::string shorter = kept.empty() ? kept : kept.substr(0, kept.size() - 1);
        return shorter + "~" + std::to_string(number) + extension;
    };
    int number = 1;
    while (number < 99 && exists(candidate(number))) ++number;
    return lower(candidate(number));
}

std::string short_folder_path(const std::string& path) {
    size_t start;
    if (!path.empty() && is_separator(path[0])) {
        start = 1;
    } else if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
               is_separator(path[2])) {
        start = 3;
    } else {
        return path;
    }
    std::string out = path.substr(0, start);
    size_t pos = start;
    while (pos < path.size()) {
        size_t end = pos;
        while (end < path.size() && !is_separator(path[end])) ++end;
        out += short_component(path.substr(pos, end - pos));
        // The separator is copied as it stands, so "C:\Program Files\" gives "C:\ProgramF\",
        // keeping its trailing separator.
        if (end < path.size()) out += path[end];
        pos = end + 1;
    }
    return out;
}

} // namespace vnl::reader
