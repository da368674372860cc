// The byte source of an item's data: reads the archive in pieces of up to 64 KB, decrypts them in place,
// and continues in the next volume of a split archive when the item goes on there.
//
// An item of a split archive may begin in one volume file and end in a later one. Volumes after the first
// carry no header: the data simply goes on at offset 0 of the next file. When the current volume runs dry
// before the item's data is complete (and the walk declared the archive split), the source closes it and
// opens the next volume, named after the current one: base + ".-NN" for every volume but the last and
// base + "._NN" for the last. When neither exists the user is asked to insert the disk. The switch also
// tells the item walk where the next item begins in the new volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vnl::reader {

// How the source ended when it handed out fewer bytes than asked.
enum class SourceEnd {
    None,          // still running, or the item's data is complete
    Exhausted,     // the archive ran out and no continuation was expected
    VolumeMissing, // the next volume was not there after the disk prompt (the output is closed)
    Cancelled,     // the user cancelled the disk prompt (archive and output are closed)
    VolumeEmpty,   // the next volume opened but held nothing
};

// Prepares the source for an item's data, which begins at the archive handle's position `data_offset`.
void source_begin(uint64_t data_offset, uint32_t data_size);

// Hands out the next piece of the item's data (decrypted when the item is encrypted): `data` points into
// the input buffer and stays valid until the next call. A piece never reaches past the end of the current
// volume, so the next volume is opened only when the decoding asks for bytes beyond it. Returns 0 at the
// end of the item or when the source failed (see source_end).
size_t source_next(const uint8_t*& data);

// Why the last source_next came up short.
SourceEnd source_end();

// Switches to the next volume of the current archive name (volume counter + 1).
SourceEnd switch_volume();

// How asking for a volume ended.
enum class VolumeAsk { Opened, Cancelled, Missing };

// Opens volume `number` of the set named `base`: base + ".-NN", else base + "._NN" (the last volume). When
// neither is there the user is asked, after a beep, to insert the disk, and both names are tried once
// more; a volume still missing is reported with report_missing_volume and the "._" name. `fd` and `opened`
// receive the open volume and its name.
VolumeAsk ask_for_volume(const std::string& base, int number, int& fd, std::string& opened);

// "VNL component file not found: " + name, in a box without owner that shows even when quiet.
void report_missing_volume(const std::string& name);

} // namespace vnl::reader
