// The reader state's instance and the routines that reset it.
#include "reader_state.h"

#include "platform.h"

#include <cstring>

namespace vnl::reader {

// Built on the first call; every later call returns this same instance.
ReaderState& state() {
    static ReaderState reader;
    return reader;
}

void set_key(const char* key) {
    ReaderState& s = state();
    // Clearing the store first means a shorter key keeps nothing of the last one and a null key
    // leaves it empty; strncpy copies at most 83 characters, so the final byte stays the
    // terminator.
    std::memset(s.key, 0, sizeof s.key);
    if (key != nullptr) std::strncpy(s.key, key, kKeyCapacity - 1);
}

bool path_exists(const std::string& path) { return os::exists(path); }

void end_call() {
    ReaderState& s = state();
    s.archive_file.close();
    s.output_file.close();
    // This must run after the output file closes and before the folder does, because the removal
    // goes through the open folder.
    if (!s.work_name.empty() && s.output_dir.is_open()) s.output_dir.remove_child(s.work_name);
    s.work_name.clear();
    s.output_dir.close();
    s.item_position = 0;
    s.found = false;
    s.header_error = false;
    s.consumed_before = 0;
    s.consumed_total = 0;
    s.crc_register = kCrcStart;
    s.continuation_failed = false;
}

void reset_walk() {
    ReaderState& s = state();
    s.archive_file.close();
    s.item_position = 0;
    s.found = false;
    s.header_error = false;
    s.loop_mode = false;
    s.multi_volume = false;
    s.volume_counter = 1;
    s.next_item_offset = 0;
    s.current_item_offset = 0;
}

} // namespace vnl::reader
