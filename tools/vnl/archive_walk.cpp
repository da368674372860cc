// Item listing and walking over the reader's exports.
#include "archive_walk.h"

#include <cstring>

namespace vnl_tool {
namespace {

// Only ASCII A to Z are folded. Other bytes, such as accented Windows-1252 letters, must match
// exactly.
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where the bracket expression that opens at `p` ends (the index of its "]"), or npos when it is not
// closed, and whether `c` is one of its characters ("!" or "^" first: one of the others).
size_t bracket_end(const std::string& pattern, size_t p) {
    // For "[!]a]" the scan skips "!", takes the "]" at index 2 as a member, and stops at index 4.
    size_t q = p + 1;
    if (q < pattern.size() && (pattern[q] == '!' || pattern[q] == '^')) ++q;
    if (q < pattern.size() && pattern[q] == ']') ++q; // a "]" right at the start is a member
    while (q < pattern.size() && pattern[q] != ']') ++q;
    // When there is no closing "]", as in "[abc", wildcard_match compares the "[" as an ordinary
    // character.
    return q < pattern.size() ? q : std::string::npos;
}

// `end` must come from bracket_end for the same `p`, so pattern[p + 1] exists and the scan stays
// inside the brackets.
bool in_bracket(const std::string& pattern, size_t p, size_t end, char c) {
    size_t q = p + 1;
    bool negated = pattern[q] == '!' || pattern[q] == '^';
    if (negated) ++q;
    bool found = false;
    // `first` lets only a leading "]" count as a plain member. It is never the low end of a range.
    for (bool first = true; q < end; ++q, first = false) {
        char low = folded(pattern[q]);
        if (!first || pattern[q] != ']') {
            // A range needs both ends before `end`. So in "[a-]" the "-" is a member, and "[A-z]"
            // covers "a" to "z" once folded.
            if (q + 2 < end && pattern[q + 1] == '-') {
                char high = folded(pattern[q + 2]);
                found = found || (folded(c) >= low && folded(c) <= high);
                q += 2;
                continue;
            }
        }
        found = found || folded(c) == low;
    }
    // A negated set matches exactly the characters its members do not.
    return found != negated;
}

// Whether `text` matches a wildcard pattern: "*" any run of characters ("/" too), "?" one character,
// "[...]" one of a set or range; letters compare without case.
bool wildcard_match(const std::string& pattern, const std::string& text) {
    // Single-star backtracking: on a mismatch, only the last "*" met is widened. Each new "*"
    // replaces the one before it.
    size_t p = 0, t = 0;
    size_t star = std::string::npos, star_text = 0; // the last "*" met, and where its run ends now
    while (t < text.size()) {
        // The star first takes no characters at all.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
            continue;
        }
        if (p < pattern.size()) {
            // Only a closed bracket is a set. Otherwise "[" matches itself.
            size_t end = pattern[p] == '[' ? bracket_end(pattern, p) : std::string::npos;
            bool one =
                pattern[p] == '?' || (end != std::string::npos ? in_bracket(pattern, p, end, text[t])
                                                               : folded(pattern[p]) == folded(text[t]));
            if (one) {
                p = end != std::string::npos ? end + 1 : p + 1;
                ++t;
                continue;
            }
        }
        if (star == std::string::npos) return false;
        // For "*.tps" against "a.b.tps": the "." tries the text at 0, then at 1. At 1 the "t"
        // fails on "b", so the star widens until ".tps" lines up at 3, and the match succeeds.
        p = star + 1; // let the last "*" take one more character
        t = ++star_text;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

} // namespace

std::string Item::path() const {
    // No separator is inserted. So "docs\" with "a.txt" gives "docs/a.txt", while a directory
    // without a trailing separator runs straight into the name.
    std::string dir = directory == "\\" ? "" : directory;
    std::string joined = dir + name;
    for (char& c : joined)
        if (c == '\\') c = '/';
    return joined;
}

bool Item::unsafe_path() const {
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
        return true;
    // Wrapping the directory in "/" lets a ".." at the start, at the end or standing alone still
    // show as "/../". For example, "..\x" becomes "/../x/".
    std::string components = "/" + directory + "/";
    for (char& c : components)
        if (c == '\\') c = '/';
    return components.find("/../") != std::string::npos;
}

Item item_from_record(const VNL_ITEM_RECORD& r) {
    Item item;
    // strnlen bounds each text by its field's width, so a name that fills the field without a
    // terminator is still taken whole.
    item.name.assign(r.ITEM_FILE_NAME, strnlen(r.ITEM_FILE_NAME, sizeof r.ITEM_FILE_NAME));
    item.directory.assign(r.ITEM_PATH_NAME, strnlen(r.ITEM_PATH_NAME, sizeof r.ITEM_PATH_NAME));
    item.flags = r.GENERAL_PURPOSE_BIT_FLAG;
    item.method = r.COMPRESSION_METHOD;
    item.dos_time = r.LAST_MOD_FILE_TIME;
    item.dos_date = r.LAST_MOD_FILE_DATE;
    item.crc = r.CRC32;
    item.packed_size = r.COMPRESSED_SIZE;
    item.size = r.UNCOMPRESSED_SIZE;
    return item;
}

int read_items(const std::string& archive, std::vector<Item>& items) {
    // Each read or walk starts with VNL_RESETDLL and resets again when it ends on an error.
    // walk_items also resets when visit stops it. Reaching the end of the archive returns without
    // a reset.
    VNL_RESETDLL();
    for (;;) {
        VNL_ITEM_RECORD record{};
        char name[256] = {};
        char directory[256] = {};
        int result = VNL_GETNEXTITEM(name, directory, archive.c_str(), &record);
        // On an error, including VNL_FIRST_VOLUME, the items read so far stay in `items`.
        // list_archive clears them before walking.
        if (result == VNL_END_OF_ARCHIVE) return VNL_OK;
        if (result != VNL_OK) {
            VNL_RESETDLL();
            return result;
        }
        items.push_back(item_from_record(record));
    }
}

int walk_items(const std::string& archive, const std::function<bool(const Item&, char* volume)>& visit) {
    VNL_RESETDLL();
    char volume[256] = {};
    // Names of 256 characters or more are cut to 255, and the zeroed buffer keeps the terminator.
    // The same buffer goes to VNL_NEXTLOOP on every step and to visit.
    std::strncpy(volume, archive.c_str(), sizeof volume - 1);
    for (;;) {
        VNL_ITEM_RECORD record{};
        int result = VNL_NEXTLOOP(volume, 0, &record);
        if (result == VNL_END_OF_ARCHIVE) return VNL_OK;
        if (result != VNL_OK) {
            VNL_RESETDLL();
            return result;
        }
        // A stop by visit also returns VNL_OK. Callers tell a stop from the end of the archive
        // through their own flags, such as cut_short.
        if (!visit(item_from_record(record), volume)) {
            VNL_RESETDLL();
            return VNL_OK;
        }
    }
}

// Codes without a name are matched by number. test_archive reads 31 to 39 on an encrypted item as
// possibly a wrong key, and extract_items reads -1 as a file that was kept. Any other code gives
// "error".
std::string describe_result(int code) {
    switch (code) {
    case VNL_OK: return "done";
    case -1: return "the file exists and was kept";
    case VNL_ABORTED: return "aborted";
    case VNL_ITEM_EXISTS: return "already in the archive";
    case VNL_ANSWERED_NO: return "not replaced";
    case VNL_SAME_ARCHIVE: return "that is the archive itself";
    case VNL_CANCELLED: return "cancelled";
    case VNL_END_OF_ARCHIVE: return "no further item";
    case VNL_NOT_ARCHIVE: return "not an archive";
    case VNL_ITEM_NOT_FOUND: return "not in the archive";
    case VNL_MKDIR_FAILED: return "a folder could not be created";
    case VNL_HEADER_ERROR: return "damaged archive (header error)";
    case VNL_BAD_METHOD: return "unknown compression method";
    case 10: return "write error";
    case VNL_TEMPFILE_FAILED: return "the working copy could not be made";
    case VNL_VOLUME_CREATE_FAILED: return "a file could not be created";
    case VNL_REPLACE_FAILED: return "a file could not be written or replaced";
    case 20: return "write error";
    case VNL_OPEN_ARCHIVE_FAILED: return "the archive could not be opened";
    case VNL_FIRST_VOLUME: return "first volume of a split set";
    case VNL_SIGNATURE_ZR36: return "unsupported archive signature";
    case VNL_ZIP_FILE: return "a ZIP file, not an archive of this format";
    case VNL_OPEN_FILE_FAILED: return "the file could not be opened";
    case VNL_OPEN_WORKCOPY_FAILED: return "the working copy could not be opened";
    case VNL_WRITE_FAILED: return "write error";
    case 31: return "CRC error";
    case 32: return "made by a newer version";
    case 34: return "out of memory";
    case 36: return "invalid compressed data";
    case 37: return "compressed data cut short";
    case 38: return "wrong size";
    case 39: return "decoder error";
    case 40: return "unusable destination";
    case VNL_UNSAFE_PATH: return "would be written outside the destination";
    case 50: return "wrong key";
    case VNL_NOT_VNL_FILE: return "not an archive, or not the first volume of a set";
    case VNL_COMPONENT_MISSING: return "a volume is missing";
    case VNL_VOLUME_TOO_SMALL: return "the volume size is below 1 KB";
    case VNL_ARCHIVE_TOO_SMALL: return "the archive is too small to split (1 KB or less)";
    case VNL_TOO_MANY_VOLUMES: return "more than 99 volumes would be needed";
    default: return "error";
    }
}

bool matches(const std::string& pattern, const Item& item) {
    // Backslashes become "/" so that a pattern written either way compares with path(). Trying the
    // bare name first lets "*.TXT" match "docs/a.txt" through its name.
    std::string wanted = pattern;
    for (char& c : wanted)
        if (c == '\\') c = '/';
    return wildcard_match(wanted, item.name) || wildcard_match(wanted, item.path());
}

} // namespace vnl_tool
