// vnl: a command-line archiver for the archives of vornelc32 and vornelx32.
//
//   vnl add ARCHIVE FILE...      vnl list ARCHIVE       vnl test ARCHIVE
//   vnl extract ARCHIVE [NAME]   vnl delete ARCHIVE NAME...
//   vnl split -s SIZE ARCHIVE    vnl combine VOLUME
//
// It reaches archives only through the libraries' exports; the libraries' boxes and questions come to the
// terminal through the user-interface hooks (terminal.h).
#include "commands.h"
#include "orvancom_version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace vnl_tool;

// The one option loop in main accepts every option listed here with every command, except -s,
// which only split accepts.
const char kUsage[] = R"(Usage: vnl COMMAND [OPTIONS] ARCHIVE [FILES or NAMES]

Commands:
  add, a ARCHIVE FILE...       add files (an existing item of the same name and directory is replaced);
                               an archive name without a "." gets ".vnl"
      -0, --store              store without compression
      -1, --fast               fast compression
      -9, --max                maximum compression (default: normal)
      -p, --paths              store each file's directory as given
      -r, --recurse            add folders with everything below them (stores paths)
      -k, --keep               keep items already in the archive instead of replacing them
      -e, --encrypt            encrypt; the key is asked on the terminal, or read with --key-file
  list, l ARCHIVE              list the items: sizes, method (Stored, Defl:F/N/X for fast, normal,
                               maximum), ratio (space saved), date and time, CRC-32, E (* encrypted),
                               stored directory ("\" for none) and name
  test, t ARCHIVE              decode every item and check its CRC-32
  extract, x ARCHIVE [NAME...] extract every item, or those matching the NAMEs
      -d, --dir FOLDER         extract into FOLDER (created when missing; default: current folder)
      -o, --overwrite          replace existing files without asking
      -n, --never-overwrite    never replace existing files
      -j, --junk-paths         ignore the stored directories
  delete, d ARCHIVE NAME...    remove the items matching the NAMEs
  split ARCHIVE                cut an archive into volumes NAME.-01, NAME.-02, ... NAME._NN
      -s, --size SIZE          volume size in KB, or with a suffix k or m (100k, 2m); at least 1k
      -d, --dir FOLDER         write the volumes into FOLDER (created when missing; default: the
                               archive's folder)
      --ask-disk               ask for a disk before each volume
  combine VOLUME               join a split set into FOLDER/NAME.VNL; VOLUME is any name of the set
      -d, --dir FOLDER         where the joined archive goes (created when missing; default: current
                               folder)
      -o, --overwrite          replace an existing joined archive without asking
      -n, --never-overwrite    never replace it

Options of every command:
  --key-file FILE              the key for encrypting or decrypting, on the first line of FILE
                               ("-" reads standard input); without it the key is asked on the terminal
  -y, --yes                    answer Yes to every question (replace, insert disk)
  -h, --help                   show this text
      --version                show the version of the package and of the libraries

NAMEs are an item's name or its stored path (directory and name, "/" or "\"), with the wildcards * ? [..],
letter case ignored. A volume of a split set (its first, NAME.-01) can be listed, tested and extracted.
Ctrl-C asks to abort at the next progress step. Questions are asked on the terminal; without a terminal
they are answered by -o, -n and -y, or else No.

Exit status: 0 when everything asked was done, 1 when anything failed or was aborted, 2 for a usage
error.
)";

// Usage errors go to standard error and return 2, apart from the 0 and 1 the commands return.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "vnl: %s\nTry 'vnl --help'.\n", message.c_str());
    return 2;
}

// Volume size: a number of KB, or with a suffix k (KB) or m (MB).
bool parse_size(const std::string& text, int& kb) {
    char* end = nullptr;
    // strtoll skips leading spaces and takes a sign; no digits leave end at the start and fail,
    // negatives fail next. Example: "2m" gives 2 with suffix "m", so 2048 KB; "100k" and "100"
    // both give 100.
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || value < 0) return false;
    std::string suffix = end;
    if (suffix == "m" || suffix == "M") value *= 1024;
    else if (!suffix.empty() && suffix != "k" && suffix != "K") return false;
    // Checked after the megabyte multiply so the result fits an int; e.g. "2097152m" becomes
    // 2147483648, one past 0x7FFFFFFF, and is refused.
    if (value > 0x7FFFFFFF) return false;
    kb = static_cast<int>(value);
    return true;
}

// One row of the command table: the name, a one-letter alias or null, the function to run, and the
// fewest operands it needs with the usage text shown when fewer are given.
struct Command {
    const char* name;
    const char* alias;
    int (*run)(const Options&, Terminal&);
    size_t min_operands;
    const char* operands;
};

// add and delete need the archive and at least one more operand; the rest need only the archive.
const Command kCommands[] = {
    {"add", "a", add_files, 2, "ARCHIVE FILE..."},
    {"list", "l", list_archive, 1, "ARCHIVE"},
    {"test", "t", test_archive, 1, "ARCHIVE"},
    {"extract", "x", extract_items, 1, "ARCHIVE [NAME...]"},
    {"delete", "d", delete_items, 2, "ARCHIVE NAME..."},
    {"split", nullptr, split_archive, 1, "-s SIZE ARCHIVE"},
    {"combine", nullptr, combine_volumes, 1, "VOLUME"},
};

} // namespace

int main(int argc, char** argv) {
    // The command must be the first argument; only help and version are also accepted there.
    if (argc < 2) return usage_error("no command given");
    std::string first = argv[1];
    if (first == "-h" || first == "--help" || first == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (first == "--version") {
        std::printf("%s\n", OrvancomVersionLine("vnl").c_str());
        return 0;
    }
    const Command* command = nullptr;
    // The loop does not stop at a match, but all names and aliases in the table differ, so at most
    // one row matches.
    for (const Command& c : kCommands)
        if (first == c.name || (c.alias && first == c.alias)) command = &c;
    if (command == nullptr) return usage_error("unknown command '" + first + "'");

    Options options;
    bool yes_to_all = false;
    // Only split accepts -s, and split must get it.
    bool split_command = std::strcmp(command->name, "split") == 0;
    bool size_given = false;
    bool options_end = false;
    // Options and operands may be mixed in any order after the command; after "--" every argument
    // is an operand.
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" is too short to be an option and is kept as an operand, like anything not
        // starting with '-'.
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            options.operands.push_back(arg);
            continue;
        }
        std::string value;
        size_t equals = arg.find('=');
        // Only long options take "--name=value"; the name is cut at '=' before matching. Short
        // options take their value from the next argument, except -s, which also allows it
        // attached.
        bool inline_value = arg.compare(0, 2, "--") == 0 && equals != std::string::npos;
        if (inline_value) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
        }
        // Consumes the next argument by advancing i, so the loop does not see it again; fails only
        // when no argument follows.
        auto take_value = [&](std::string& out) {
            if (inline_value) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--") options_end = true;
        else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "-0" || arg == "--store") options.method = VNL_METHOD_STORE;
        else if (arg == "-1" || arg == "--fast") options.level = VNLF_FAST;
        else if (arg == "-9" || arg == "--max") options.level = VNLF_MAX;
        else if (arg == "-p" || arg == "--paths") options.store_paths = true;
        else if (arg == "-r" || arg == "--recurse") options.recurse = true;
        else if (arg == "-k" || arg == "--keep") options.keep_existing = true;
        else if (arg == "-e" || arg == "--encrypt") options.encrypt = true;
        else if (arg == "-o" || arg == "--overwrite") options.overwrite = true;
        else if (arg == "-n" || arg == "--never-overwrite") options.never_overwrite = true;
        else if (arg == "-j" || arg == "--junk-paths") options.junk_paths = true;
        else if (arg == "-y" || arg == "--yes") yes_to_all = true;
        else if (arg == "--ask-disk") options.ask_disk = true;
        else if (arg == "--key-file") {
            if (!take_value(text)) return usage_error("--key-file needs a file");
            options.key_file = text;
        } else if (arg == "-d" || arg == "--dir") {
            if (!take_value(text)) return usage_error(arg + " needs a folder");
            options.folder = text;
        } else if (split_command && (arg == "-s" || arg == "--size")) {
            if (!take_value(text) || !parse_size(text, options.volume_kb))
                return usage_error("the volume size is a number of KB, or with k or m (100k, 2m)");
            size_given = true;
        } else if (split_command && arg.compare(0, 2, "-s") == 0) {
            if (!parse_size(arg.substr(2), options.volume_kb))
                return usage_error("the volume size is a number of KB, or with k or m (100k, 2m)");
            size_given = true;
        } else {
            return usage_error("unknown option '" + arg + "'");
        }
    }
    // Counted after all options are read, since operands may come after them; e.g. "vnl add a.vnl"
    // has one operand and gets add's usage line.
    if (options.operands.size() < command->min_operands)
        return usage_error(std::string("usage: vnl ") + command->name + " " + command->operands);
    if (split_command && !size_given) return usage_error("split needs a volume size (-s SIZE)");
    // The two flags give opposite answers to the same replace question.
    if (options.overwrite && options.never_overwrite) return usage_error("-o and -n exclude each other");
    // "--key-file=" passes take_value with an empty value, so the empty name is refused here.
    if (options.key_file && options.key_file->empty()) return usage_error("--key-file needs a file");

    // Constructing the Terminal installs the library hooks and the Ctrl-C handler, and its
    // destructor at the end of main removes them, so both are active only while the command runs.
    Terminal terminal;
    terminal.yes_to_all = yes_to_all;
    int status = command->run(options, terminal);
    std::fflush(stdout);
    return status;
}
