// The writer library's module-level state. One instance lives from load to unload; every export runs on
// the caller's thread, one at a time, so nothing here is locked. The user-interface side of the state
// (hooks, progress window and message owner, registered messages, quiet and progress switches, progress
// units) is the shared LibraryUi of archive/common.
#pragma once

#include <string>

namespace vnl::writer {

struct WriterState {
    std::string key;             // key of packs given VNLF_ENCRYPT: at most 83 bytes, empty at load
    bool relative_on = false;    // VNL_RELATIVEPATH switched the recorded directory on
    std::string relative_folder; // the recorded base's folder, native form with a trailing separator
    std::string working_name;    // the file that receives the new archive: a working copy, or the archive
};

// The library's one instance.
WriterState& writer_state();

// Longest key the key store holds (84 bytes with the terminator); longer keys are cut to it.
constexpr size_t kMaxKeyLength = 83;

} // namespace vnl::writer
