// The item data source with its volume switch.
#include "byte_source.h"

#include "item_reader.h"
#include "library_ui.h"
#include "platform.h"
#include "reader_state.h"
#include "volume_set.h"
#include "whole_io.h"

#include <algorithm>

namespace vnl::reader {
namespace {

SourceEnd last_end = SourceEnd::None;

// Refills the input buffer from the archive handle with up to 64 KB of the item's data; false when nothing
// could be read.
bool refill() {
    ReaderState& s = state();
    s.input_pos = 0;
    s.input_fill = 0;
    if (!s.archive_file.is_open()) return false;
    size_t want = std::min(kPieceSize, static_cast<size_t>(s.remaining_input));
    long n = os::read_some(s.archive_file.get(), s.input, want);
    if (n <= 0) return false;
    s.input_fill = static_cast<size_t>(n);
    return true;
}

// Opens the first of the two names of a volume number that exists.
int open_volume(const std::string& a, const std::string& b, std::string& opened) {
    int fd = open_for_reading(a);
    if (fd >= 0) {
        opened = a;
        return fd;
    }
    fd = open_for_reading(b);
    if (fd >= 0) opened = b;
    return fd;
}

} // namespace

void source_begin(uint64_t data_offset, uint32_t data_size) {
    ReaderState& s = state();
    s.remaining_input = data_size;
    s.consumed_here = 0;
    s.input_fill = 0;
    s.input_pos = 0;
    last_end = SourceEnd::None;
    if (s.archive_file.is_open()) os::seek(s.archive_file.get(), data_offset);
}

SourceEnd source_end() { return last_end; }

size_t source_next(const uint8_t*& data) {
    ReaderState& s = state();
    // A source that ended stays ended until the next item; an item whose data was all handed out yields
    // nothing.
    if (last_end != SourceEnd::None || s.remaining_input <= 0) return 0;
    if (s.input_pos == s.input_fill && !refill()) {
        if (!s.multi_volume || s.consumed_total >= s.data_size) {
            last_end = SourceEnd::Exhausted;
            return 0;
        }
        SourceEnd switched = switch_volume();
        if (switched == SourceEnd::None && !refill()) switched = SourceEnd::VolumeEmpty;
        if (switched != SourceEnd::None) {
            last_end = switched;
            return 0;
        }
    }
    size_t piece = std::min(s.input_fill - s.input_pos, static_cast<size_t>(s.remaining_input));
    uint8_t* bytes = s.input + s.input_pos;
    if (s.encrypted) trad_cipher_decrypt(s.cipher, bytes, piece);
    s.input_pos += piece;
    s.remaining_input -= static_cast<int64_t>(piece);
    s.consumed_here += static_cast<uint32_t>(piece);
    s.consumed_total += static_cast<uint32_t>(piece);
    data = bytes;
    return piece;
}

void report_missing_volume(const std::string& name) {
    LibraryUi& ui = library_ui();
    VNL_HWND owner = ui.message_owner;
    ui.message_owner = nullptr;
    show_box("VNL component file not found: " + name, "ERROR",
             VNL_MB_OK | VNL_MB_ICONERROR | VNL_MB_TASKMODAL);
    ui.message_owner = owner;
}

VolumeAsk ask_for_volume(const std::string& base, int number, int& fd, std::string& opened) {
    std::string a = volume_name(base, number, false);
    std::string b = volume_name(base, number, true);
    fd = open_volume(a, b, opened);
    if (fd >= 0) return VolumeAsk::Opened;
    std::string digits = a.substr(base.size() + 2); // the volume number as written in the names
    if (!disk_inserted("Please insert disk # " + digits + " and click OK to continue"))
        return VolumeAsk::Cancelled;
    fd = open_volume(a, b, opened);
    if (fd >= 0) return VolumeAsk::Opened;
    report_missing_volume(b);
    return VolumeAsk::Missing;
}

SourceEnd switch_volume() {
    ReaderState& s = state();
    s.consumed_before += s.consumed_here;
    s.consumed_here = 0;
    ++s.volume_counter;
    s.archive_file.close();
    // The next volume keeps the folder and base name of the current one.
    int fd = -1;
    std::string opened;
    VolumeAsk asked = ask_for_volume(volume_base(s.current_archive), s.volume_counter, fd, opened);
    if (asked != VolumeAsk::Opened) {
        s.output_file.close();
        return asked == VolumeAsk::Cancelled ? SourceEnd::Cancelled : SourceEnd::VolumeMissing;
    }
    s.archive_file = FileHandle(fd);
    s.input_fill = 0;
    s.input_pos = 0;
    // Where the next item begins in this volume, for the walk that continues after this item.
    uint64_t length = file_length(fd);
    s.next_item_offset = length + s.consumed_before >= s.data_size ? s.data_size - s.consumed_before : 0;
    s.current_archive = opened;
    return SourceEnd::None;
}

} // namespace vnl::reader
