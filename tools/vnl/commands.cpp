// The commands of vnl, each a short sequence of calls into the two libraries.
#include "commands.h"

#include "archive_walk.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>

namespace vnl_tool {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxText = 255;     // the libraries take strings of at most 255 characters
constexpr size_t kMaxKeyLength = 83; // and keys of at most 83

bool fits(const std::string& text, const char* what) {
    if (text.size() <= kMaxText) return true;
    std::fprintf(stderr, "vnl: %s is longer than %zu characters: %s\n", what, kMaxText, text.c_str());
    return false;
}

// The folder that receives a split's volumes or a joined archive, made when missing. The libraries would
// only report that a file could not be created.
bool ensure_folder(const std::string& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error)) return true;
    if (fs::exists(folder, error)) {
        std::fprintf(stderr, "vnl: %s is not a folder\n", folder.c_str());
        return false;
    }
    if (fs::create_directories(folder, error) || fs::is_directory(folder)) return true;
    std::fprintf(stderr, "vnl: cannot create the folder %s: %s\n", folder.c_str(), error.message().c_str());
    return false;
}

// A later volume of a split set (NAME.-NN or NAME._NN, NN above 01) begins inside an item, so it reads as
// no archive; the user is pointed to the set's first volume.
void hint_later_volume(const std::string& archive, int result) {
    if (result != VNL_NOT_ARCHIVE || archive.size() < 4) return;
    std::string_view tail = std::string_view(archive).substr(archive.size() - 4);
    bool volume_name = tail[0] == '.' && (tail[1] == '-' || tail[1] == '_') &&
                       std::isdigit(uint8_t(tail[2])) && std::isdigit(uint8_t(tail[3]));
    if (!volume_name || tail.substr(2) == "00" || tail.substr(2) == "01") return;
    std::fprintf(stderr, "vnl: %s is a later volume of a split set; give its first volume, %s.-01\n",
                 archive.c_str(), archive.substr(0, archive.size() - 4).c_str());
}

// An archive that could not be opened because it is no regular file (a FIFO, a device, a folder): said so.
void hint_not_a_file(const std::string& archive, int result) {
    std::error_code error;
    if (result == VNL_OPEN_ARCHIVE_FAILED && fs::exists(archive, error) &&
        !fs::is_regular_file(archive, error))
        std::fprintf(stderr, "vnl: %s is not a regular file\n", archive.c_str());
}

// A caller's buffer for a library that may write into it.
struct Buffer {
    char text[kMaxText + 8] = {};
    explicit Buffer(const std::string& s) { std::strncpy(text, s.c_str(), kMaxText); }
};

// Reports a failed call: the library's own box already told what failed, so the code's words follow only
// when it showed none.
void report_failure(Terminal& terminal, const std::string& subject, int result) {
    terminal.end_progress();
    if (terminal.take_box_count() == 0)
        std::fprintf(stderr, "vnl: %s: %s (result %d)\n", printable(subject).c_str(),
                     describe_result(result).c_str(), result);
}

// The key for encrypted items: from --key-file, or asked on the terminal when the first one is met.
class KeySource {
  public:
    KeySource(const Options& options, Terminal& terminal) : options_(options), terminal_(terminal) {}

    // Sets the reader's key; false (after a message) when none can be had.
    bool ensure_reader_key() {
        if (state_ == State::Unset) {
            std::optional<std::string> key = get(false);
            state_ = key ? State::Set : State::Failed;
            if (key) VNL_DECRYPTKEY(key->c_str());
        }
        return state_ == State::Set;
    }

    std::optional<std::string> get(bool twice) {
        std::optional<std::string> key =
            options_.key_file ? read_key_file(*options_.key_file) : terminal_.read_key_from_terminal(twice);
        if (key && key->size() > kMaxKeyLength) {
            std::fprintf(stderr, "vnl: a key holds at most %zu characters\n", kMaxKeyLength);
            key.reset();
        }
        return key;
    }

  private:
    enum class State { Unset, Set, Failed };
    const Options& options_;
    Terminal& terminal_;
    State state_ = State::Unset;
};

int unpack(const Item& item, char* volume, const std::string& destination, int options) {
    Buffer name(item.name);
    Buffer directory(item.directory);
    return VNL_UNPACK(name.text, directory.text, volume, destination.c_str(), options);
}

std::string dos_stamp(uint16_t date, uint16_t time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", (date >> 9) + 1980, (date >> 5) & 15,
                  date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
    return text;
}

std::string method_text(const Item& item) {
    if (item.method == VNL_METHOD_STORE) return "Stored";
    if (item.method != VNL_METHOD_DEFLATE) return "Unk:" + std::to_string(item.method);
    return (item.flags & 0x0100) ? "Defl:F" : (item.flags & 0x0200) ? "Defl:X" : "Defl:N";
}

// Space saved, in percent of the original size.
std::string ratio_text(uint64_t size, uint64_t packed) {
    if (size == 0) return "0%";
    long saved = static_cast<long>((static_cast<int64_t>(size) - static_cast<int64_t>(packed)) * 100 /
                                   static_cast<int64_t>(size));
    return std::to_string(saved) + "%";
}

void print_listing(const std::vector<Item>& items) {
    size_t dir_width = 9;
    for (const Item& item : items) dir_width = std::max(dir_width, printable(item.directory).size());
    std::printf("%10s  %-7s %10s  %5s  %-19s  %-8s  %s  %-*s  %s\n", "Length", "Method", "Size", "Ratio",
                "Date       Time", "CRC-32", "E", int(dir_width), "Directory", "Name");
    std::string rule_dir(dir_width, '-');
    std::printf("----------  ------- ----------  -----  -------------------  --------  -  %s  ----\n",
                rule_dir.c_str());
    uint64_t total = 0, packed = 0;
    for (const Item& item : items) {
        std::printf("%10u  %-7s %10u  %5s  %s  %08x  %s  %-*s  %s\n", item.size, method_text(item).c_str(),
                    item.packed_size, ratio_text(item.size, item.packed_size).c_str(),
                    dos_stamp(item.dos_date, item.dos_time).c_str(), item.crc, item.encrypted() ? "*" : " ",
                    int(dir_width), printable(item.directory).c_str(), printable(item.name).c_str());
        total += item.size;
        packed += item.packed_size;
    }
    std::printf("----------          ----------  -----                                   %s  ----\n",
                rule_dir.c_str());
    std::printf("%10llu          %10llu  %5s  %*s%zu item%s\n", static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(packed), ratio_text(total, packed).c_str(),
                int(dir_width + 35), "", items.size(), items.size() == 1 ? "" : "s");
}

// Whether the archive is the first volume of a split set (its first item is marked as such).
bool is_split_set(const std::string& archive) {
    std::vector<Item> ignored;
    return read_items(archive, ignored) == VNL_FIRST_VOLUME;
}

std::string absolute(const std::string& path) {
    std::error_code error;
    fs::path full = fs::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

// The files an operand of "add" stands for: the file itself, or with -r everything below a folder.
bool expand_operand(const std::string& operand, bool recurse, std::vector<std::string>& files) {
    std::error_code error;
    if (!fs::is_directory(operand, error)) {
        files.push_back(operand);
        return true;
    }
    if (!recurse) {
        std::fprintf(stderr, "vnl: %s is a folder (use -r to add what it holds)\n", operand.c_str());
        return false;
    }
    std::vector<std::string> found;
    for (fs::recursive_directory_iterator it(operand, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file()) found.push_back(it->path().string());
    if (error) {
        std::fprintf(stderr, "vnl: cannot read the folder %s\n", operand.c_str());
        return false;
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
    return true;
}

} // namespace

int add_files(const Options& options, Terminal& terminal) {
    Buffer archive(options.operands[0]);
    if (!fits(options.operands[0], "the archive name")) return 1;
    std::vector<std::string> files;
    bool ok = true;
    for (size_t i = 1; i < options.operands.size(); ++i)
        ok = expand_operand(options.operands[i], options.recurse, files) && ok;
    for (const std::string& file : files) ok = fits(file, "the file name") && ok;
    if (!ok) return 1; // the archive is not touched

    int flags = VNLF_PROGRESS | options.level | (options.keep_existing ? VNLF_SKIPEXISTING : VNLF_REPLACE);
    if (options.store_paths || options.recurse) flags |= VNLF_STOREPATH;
    if (options.encrypt) {
        KeySource keys(options, terminal);
        std::optional<std::string> key = keys.get(true);
        if (!key) return 1;
        VNL_CRYPTKEY(key->c_str());
        flags |= VNLF_ENCRYPT;
    }

    // The files go into one working copy of the archive, which takes the archive's place only when every
    // one of them was packed: the command adds all of them or none.
    Buffer folder("");
    terminal.take_box_count();
    if (int begun = VNL_PACKBEGIN(archive.text, folder.text, 0); begun != VNL_OK) {
        report_failure(terminal, archive.text, begun);
        return 1;
    }
    for (const std::string& file : files) {
        Buffer name(file);
        terminal.take_box_count();
        int result = VNL_PACKADD(name.text, options.method, flags);
        terminal.end_progress();
        if (result == VNL_OK) {
            std::printf("  adding: %s\n", file.c_str());
        } else if (result == VNL_ITEM_EXISTS) {
            std::printf("  kept: %s (already in the archive)\n", file.c_str());
        } else {
            report_failure(terminal, file, result);
            ok = false;
            break;
        }
    }
    if (!ok) {
        VNL_PACKEND(0);
        std::fprintf(stderr, "vnl: nothing was added; %s is as it was\n", archive.text);
        return 1;
    }
    terminal.take_box_count();
    if (int committed = VNL_PACKEND(1); committed != VNL_OK) {
        report_failure(terminal, archive.text, committed);
        return 1;
    }
    return 0;
}

int list_archive(const Options& options, Terminal& terminal) {
    const std::string& archive = options.operands[0];
    std::vector<Item> items;
    terminal.take_box_count();
    int result = read_items(archive, items);
    if (result == VNL_FIRST_VOLUME) {
        // The items of a split set are found by reading through them, volume after volume.
        items.clear();
        KeySource keys(options, terminal);
        bool read_through = true;
        result = walk_items(archive, [&](const Item& item, char* volume) {
            items.push_back(item);
            if (item.encrypted() && !keys.ensure_reader_key()) read_through = false;
            else if (unpack(item, volume, "", VNLF_TEST | VNLF_QUIET | VNLF_PROGRESS) != VNL_OK)
                read_through = false;
            return read_through;
        });
        terminal.end_progress();
        if (result == VNL_OK && !read_through) {
            print_listing(items);
            std::fprintf(stderr, "vnl: %s: the listing stops at an item that could not be read through\n",
                         archive.c_str());
            return 1;
        }
    }
    if (result != VNL_OK) {
        report_failure(terminal, archive, result);
        hint_later_volume(archive, result);
        hint_not_a_file(archive, result);
        return 1;
    }
    print_listing(items);
    return 0;
}

int test_archive(const Options& options, Terminal& terminal) {
    const std::string& archive = options.operands[0];
    // In a split set the walk reaches the next volume only through an item's data: it cannot go past an
    // item that was not read through.
    bool split_set = is_split_set(archive);
    KeySource keys(options, terminal);
    int tested = 0, failed = 0;
    bool stop = false;
    bool cut_short = false;
    int result = walk_items(archive, [&](const Item& item, char* volume) {
        ++tested;
        std::string shown = printable(item.path());
        if (item.encrypted() && !keys.ensure_reader_key()) {
            std::printf("    testing: %-40s no key\n", shown.c_str());
            ++failed;
            cut_short = split_set;
            return !cut_short;
        }
        int outcome = unpack(item, volume, "", VNLF_TEST | VNLF_QUIET | VNLF_PROGRESS);
        terminal.end_progress();
        if (outcome == VNL_OK && item.unsafe_path()) {
            // Sound data under a name that extraction refuses: the archive cannot be extracted as it is.
            std::printf("    testing: %-40s unsafe path (outside the destination)\n", shown.c_str());
            ++failed;
        } else if (outcome == VNL_OK) {
            std::printf("    testing: %-40s OK\n", shown.c_str());
        } else {
            // The key check covers one byte: one wrong key in 256 passes it and the item then decodes to
            // garbage, which reads as damaged data.
            bool maybe_key = item.encrypted() && outcome >= 31 && outcome <= 39;
            std::printf("    testing: %-40s %s (result %d)%s\n", shown.c_str(),
                        describe_result(outcome).c_str(), outcome, maybe_key ? ", or a wrong key" : "");
            ++failed;
            stop = outcome == VNL_ABORTED;
            cut_short = split_set && !stop;
        }
        return !stop && !cut_short;
    });
    terminal.take_box_count();
    if (result != VNL_OK) {
        std::fprintf(stderr, "vnl: %s: %s (result %d)\n", archive.c_str(), describe_result(result).c_str(),
                     result);
        hint_later_volume(archive, result);
        hint_not_a_file(archive, result);
        return 1;
    }
    if (cut_short)
        std::fprintf(stderr, "vnl: %s: the test stops at an item that could not be read through\n",
                     archive.c_str());
    if (failed > 0 || stop) {
        std::fprintf(stderr, "vnl: %d of %d items failed the test in %s\n", failed, tested, archive.c_str());
        return 1;
    }
    std::printf("No errors detected in %s (%d item%s).\n", archive.c_str(), tested, tested == 1 ? "" : "s");
    return 0;
}

int extract_items(const Options& options, Terminal& terminal) {
    const std::string& archive = options.operands[0];
    std::vector<std::string> patterns(options.operands.begin() + 1, options.operands.end());
    std::vector<bool> pattern_used(patterns.size(), false);
    std::string destination = absolute(options.folder.value_or("."));
    if (!fits(destination, "the destination")) return 1;

    int flags = VNLF_MAKEPATH | VNLF_PROGRESS;
    if (!options.junk_paths) flags |= VNLF_USEPATH;
    if (options.overwrite) flags |= VNLF_OVERWRITE;
    if (options.never_overwrite) flags |= VNLF_NOOVERWRITE;

    bool split_set = is_split_set(archive);
    KeySource keys(options, terminal);
    bool ok = true;
    bool cut_short = false; // a split set's walk cannot go past an item that was not read through
    int result = walk_items(archive, [&](const Item& item, char* volume) {
        bool wanted = patterns.empty();
        for (size_t i = 0; i < patterns.size(); ++i)
            if (matches(patterns[i], item)) wanted = pattern_used[i] = true;
        if (!wanted) {
            // In a split set the walk reaches the next volume only through the item's data.
            if (split_set && ((item.encrypted() && !keys.ensure_reader_key()) ||
                              unpack(item, volume, "", VNLF_TEST | VNLF_QUIET) != VNL_OK)) {
                ok = false;
                cut_short = true;
                return false;
            }
            return true;
        }
        if (item.encrypted() && !keys.ensure_reader_key()) {
            std::fprintf(stderr, "vnl: %s: encrypted, no key\n", printable(item.path()).c_str());
            ok = false;
            cut_short = split_set;
            return !cut_short;
        }
        terminal.take_box_count();
        int outcome = unpack(item, volume, destination, flags);
        terminal.end_progress();
        std::string shown = printable(options.junk_paths ? item.name : item.path());
        if (outcome == VNL_OK) {
            std::printf("  extracting: %s\n", shown.c_str());
        } else if (outcome == -1 || (outcome == VNL_ANSWERED_NO && terminal.interactive())) {
            std::printf("  kept: %s (exists)\n", shown.c_str());
        } else {
            report_failure(terminal, shown, outcome);
            ok = false;
            if (outcome == VNL_ABORTED || outcome == VNL_CANCELLED) return false;
            cut_short = split_set;
            return !cut_short;
        }
        return true;
    });
    terminal.take_box_count();
    if (cut_short) {
        std::fprintf(stderr, "vnl: %s: extraction stops at an item that could not be read through\n",
                     archive.c_str());
        return 1;
    }
    if (result != VNL_OK) {
        std::fprintf(stderr, "vnl: %s: %s (result %d)\n", archive.c_str(), describe_result(result).c_str(),
                     result);
        hint_later_volume(archive, result);
        hint_not_a_file(archive, result);
        return 1;
    }
    for (size_t i = 0; i < patterns.size(); ++i) {
        if (pattern_used[i]) continue;
        std::fprintf(stderr, "vnl: %s: no such item\n", patterns[i].c_str());
        ok = false;
    }
    return ok ? 0 : 1;
}

int delete_items(const Options& options, Terminal& terminal) {
    const std::string& archive = options.operands[0];
    std::vector<Item> items;
    terminal.take_box_count();
    int result = read_items(archive, items);
    if (result == VNL_FIRST_VOLUME) {
        std::fprintf(stderr, "vnl: %s is a volume of a split set; combine the set first\n", archive.c_str());
        return 1;
    }
    if (result != VNL_OK) {
        report_failure(terminal, archive, result);
        return 1;
    }
    bool ok = true;
    std::set<std::string> done; // an item name and directory removes every item that carries them
    for (size_t i = 1; i < options.operands.size(); ++i) {
        bool matched = false;
        for (const Item& item : items) {
            if (!matches(options.operands[i], item)) continue;
            matched = true;
            std::string key = item.directory + '\0' + item.name;
            std::transform(key.begin(), key.end(), key.begin(),
                           [](unsigned char c) { return std::toupper(c); });
            if (!done.insert(key).second) continue;
            terminal.take_box_count();
            int outcome = VNL_DELETEITEM(item.name.c_str(), item.directory.c_str(), archive.c_str(), "", 0);
            if (outcome == VNL_OK) {
                std::printf("  deleting: %s\n", item.path().c_str());
            } else {
                report_failure(terminal, item.path(), outcome);
                ok = false;
            }
        }
        if (!matched) {
            std::fprintf(stderr, "vnl: %s: no such item\n", options.operands[i].c_str());
            ok = false;
        }
    }
    return ok ? 0 : 1;
}

int split_archive(const Options& options, Terminal& terminal) {
    const std::string& archive = options.operands[0];
    std::string folder =
        absolute(options.folder.value_or(fs::path(absolute(archive)).parent_path().string()));
    if (!fits(archive, "the archive name") || !fits(folder, "the folder")) return 1;
    if (options.folder && !ensure_folder(folder)) return 1;
    terminal.take_box_count();
    int result = VNL_SPLIT(archive.c_str(), folder.c_str(), options.volume_kb,
                           VNLF_PROGRESS | (options.ask_disk ? VNLF_ASKDISK : 0));
    terminal.end_progress();
    if (result != VNL_OK) {
        report_failure(terminal, archive, result);
        return 1;
    }
    // The set just written: ".-NN" volumes up to the one "._NN" volume.
    fs::path stem = fs::path(folder) / fs::path(archive).stem();
    std::string extension = fs::path(archive).extension().string();
    bool self_extracting = extension.size() >= 4 &&
                           std::toupper(static_cast<unsigned char>(extension[1])) == 'E' &&
                           std::toupper(static_cast<unsigned char>(extension[2])) == 'X' &&
                           std::toupper(static_cast<unsigned char>(extension[3])) == 'E';
    for (int number = 1; number <= 99; ++number) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".-%02d", number);
        fs::path volume = stem.string() + suffix;
        if (number == 1 && self_extracting && !fs::exists(volume)) volume = stem.string() + ".EXE";
        bool last = !fs::exists(volume);
        if (last) {
            std::snprintf(suffix, sizeof suffix, "._%02d", number);
            volume = stem.string() + suffix;
        }
        std::error_code error;
        std::printf("  volume: %s (%llu bytes)\n", volume.string().c_str(),
                    static_cast<unsigned long long>(fs::file_size(volume, error)));
        if (last) break;
    }
    return 0;
}

int combine_volumes(const Options& options, Terminal& terminal) {
    std::string folder = options.folder ? absolute(*options.folder) : "";
    if (!fits(options.operands[0], "the volume name") || !fits(folder, "the folder")) return 1;
    if (options.folder && !ensure_folder(folder)) return 1;
    Buffer archive(options.operands[0]);
    char folder_buffer[260] = {};
    std::strncpy(folder_buffer, folder.c_str(), sizeof folder_buffer - 1);
    if (options.overwrite) terminal.replace_policy = Policy::Yes;
    if (options.never_overwrite) terminal.replace_policy = Policy::No;
    terminal.take_box_count();
    int result = VNL_COMBINE(archive.text, folder_buffer, VNLF_PROGRESS);
    terminal.end_progress();
    if (result != VNL_OK) {
        report_failure(terminal, options.operands[0], result);
        // A set with a volume missing leaves the part joined so far; it is no archive, so it goes.
        std::error_code error;
        if (result == VNL_COMPONENT_MISSING && fs::remove(archive.text, error))
            std::fprintf(stderr, "vnl: the incomplete %s was removed\n", archive.text);
        return 1;
    }
    std::printf("  joined: %s\n", archive.text);
    return 0;
}

} // namespace vnl_tool
