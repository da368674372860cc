// The reader library's module state: one instance per loaded library, shared by every export.
//
// The reader keeps everything an operation needs between its steps, and what a walk needs between calls,
// in one struct. Its lifecycle:
//   - Load: all fields at their start values below; the two window messages registered (library_ui).
//   - Every VNL_UNPACK resets the per-call fields when it ends, successful or not (end_call): the archive
//     and the output are closed, item position, found, header error, consumed before and total, the CRC
//     register and the continuation mark go back to their start values.
//   - What survives a call, so that a VNL_NEXTLOOP walk can continue through VNL_UNPACK calls: loop mode,
//     multi-volume mode, the volume counter, the current archive name, the current and next item offsets
//     and the key.
//   - VNL_RESETDLL (reset_walk) closes the archive and clears the walk: item position, found, header error,
//     loop mode, multi-volume mode, volume counter 1, current and next item offsets. It leaves the current
//     archive name, the key, the progress window and the switches of the last VNL_UNPACK alone.
//
// The switches and window data that the reader shares with every operation that reports progress (quiet
// switch, progress switch, message owner, progress window, registered messages, progress units) live in
// vnl::library_ui(), the one user-interface state of the library.
#pragma once

#include "file_handle.h"
#include "platform.h"
#include "trad_cipher.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vnl::reader {

constexpr size_t kPieceSize = 65536; // archive reads and decoded output move in pieces of 64 KB
constexpr size_t kKeyCapacity = 84;  // the key store: at most 83 characters and the terminator
constexpr uint32_t kCrcStart = 0xFFFFFFFFu;

struct ReaderState {
    // The archive being read.
    FileHandle archive_file;     // open archive or volume, when one is
    std::string current_archive; // name of the archive or volume now being read
    uint64_t item_position = 0;  // offset of the item being searched, listed or extracted
    bool found = false;          // the search by name found the item
    bool header_error = false;   // the search met a signature that is not an item
    uint64_t archive_length = 0; // length of the open archive (enumeration only)

    // The walks (VNL_NEXTLOOP and VNL_UNPACK of the item it returned).
    bool loop_mode = false;           // VNL_UNPACK takes the current item offset instead of searching
    uint64_t current_item_offset = 0; // offset of the item the last VNL_NEXTLOOP returned
    uint64_t next_item_offset = 0;    // offset at which the next VNL_NEXTLOOP reads
    bool multi_volume = false;        // items may continue in further volumes
    int volume_counter = 1;           // number of the last volume opened

    // The byte source of the current item's data, across volumes.
    uint32_t consumed_here = 0;       // data bytes taken from the current volume
    uint32_t consumed_before = 0;     // data bytes taken from earlier volumes
    uint32_t consumed_total = 0;      // data bytes taken so far, over all volumes
    int64_t remaining_input = 0;      // data bytes not yet requested
    uint8_t input[kPieceSize] = {};   // staging for archive reads, decrypted in place
    size_t input_fill = 0;            // valid bytes in input
    size_t input_pos = 0;             // next byte to hand out from input
    bool continuation_failed = false; // the next volume could not be opened or read (deflated item)

    // The output. An item that replaces an existing file is decoded into a working file beside it, which
    // takes the file's name only once the item's size and CRC-32 are right.
    os::Folder output_dir;   // the output folder, opened without following links below the destination
    std::string output_name; // the output file's name in that folder
    std::string work_name;   // the working file's name while it is there, else empty
    FileHandle output_file;  // the file being written (the output or the working file), when one is
    std::string output_path; // the output's path, for messages
    uint8_t output[kPieceSize] = {}; // decoded data of a deflated item
    uint32_t written = 0;            // bytes written to the output so far
    uint64_t decoded_total = 0;      // plain bytes the item decoded to
    int copy_result = 0;             // result of the stored copy of the current item
    int stored_step_count = 0;       // bytes of a stored item since its last progress step

    // The current item.
    uint32_t crc_register = kCrcStart; // running CRC-32 of the plain data (raw register, not complemented)
    bool encrypted = false;            // the item is encrypted
    TradCipher cipher{};               // decryption keys of the item's data
    char key[kKeyCapacity] = {};       // the password set by VNL_DECRYPTKEY
    std::string stored_name;           // item name as read from the item header
    std::string requested_name;        // copy of VNL_UNPACK's name argument
    uint32_t uncompressed_size = 0;    // from the item header
    uint32_t data_size = 0;            // compressed size, less 12 when encrypted
    bool test_mode = false;            // VNLF_TEST of the last VNL_UNPACK
};

// The library's one instance.
ReaderState& state();

// Copies a key into the key store; a key longer than 83 characters is cut to 83.
void set_key(const char* key);

// True when the platform reports the path as existing (file, folder or any other entry).
bool path_exists(const std::string& path);

// Closes the archive, the output and its folder, removes a working file that did not become the output,
// and resets the per-call fields (the end of every VNL_UNPACK).
void end_call();

// Closes the archive and returns the walk to its start values (VNL_RESETDLL).
void reset_walk();

} // namespace vnl::reader
