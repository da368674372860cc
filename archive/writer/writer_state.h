// The writer library's module-level state. One instance lives from load to unload; every export runs on
// the caller's thread, one at a time, so nothing here is locked.
#pragma once

#include <string>

namespace vnl {

struct WriterState {
    // Key used by packs given VNLF_ENCRYPT: at most 83 characters, empty at load.
    std::string key;
    // Directory recorded by VNL_RELATIVEPATH (on): stored in place of the file's own directory by packs
    // given VNLF_STOREPATH. Empty when none is recorded.
    std::string relative_path;
};

// The library's one instance.
WriterState& writer_state();

} // namespace vnl
