// The commands of vnl. Each returns the program's exit status: 0 when everything asked was done, 1 when
// something failed or was aborted.
#pragma once

#include "terminal.h"

#include <optional>
#include <string>
#include <vector>

namespace vnl_tool {

struct Options {
    std::vector<std::string> operands;   // the archive, then files, names or patterns
    int method = VNL_METHOD_DEFLATE;     // add: -0 stores
    int level = 0;                       // add: VNLF_FAST (-1), VNLF_MAX (-9) or 0 (normal)
    bool store_paths = false;            // add: -p
    bool recurse = false;                // add: -r
    bool encrypt = false;                // add: -e
    bool keep_existing = false;          // add: -k
    std::optional<std::string> key_file; // add, test, extract, list: --key-file
    std::optional<std::string> folder;   // extract, split, combine: -d
    bool overwrite = false;              // extract, combine: -o
    bool never_overwrite = false;        // extract, combine: -n
    bool junk_paths = false;             // extract: -j
    int volume_kb = 0;                   // split: -s
    bool ask_disk = false;               // split: --ask-disk
};

int add_files(const Options& options, Terminal& terminal);
int list_archive(const Options& options, Terminal& terminal);
int test_archive(const Options& options, Terminal& terminal);
int extract_items(const Options& options, Terminal& terminal);
int delete_items(const Options& options, Terminal& terminal);
int split_archive(const Options& options, Terminal& terminal);
int combine_volumes(const Options& options, Terminal& terminal);

} // namespace vnl_tool
