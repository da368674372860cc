// The two decoders of the unpack: raw inflate and the stored copy.
#include "decode.h"

#include "byte_source.h"
#include "crc32.h"
#include "library_ui.h"
#include "reader_state.h"
#include "vornel.h"
#include "whole_io.h"

#include <zlib.h>

#include <algorithm>

namespace vnl::reader {
namespace {

// Progress of a deflated item is counted as the format has always counted it: one step for every 64
// chunks of 1 KB of output, where the chunk that ends the item counts as one even when it is short.
constexpr uint64_t kProgressChunk = 1024;
constexpr uint64_t kChunksPerStep = 64;
constexpr int kStoredBytesPerStep = 65536; // a stored item steps after every 64 KB of input

void add_to_crc(const uint8_t* data, size_t size) {
    ReaderState& s = state();
    s.crc_register = ~crc32_update(~s.crc_register, data, size);
}

bool write_output(const uint8_t* data, size_t size) {
    ReaderState& s = state();
    if (!write_all(s.output_file.get(), data, size)) return false;
    s.written += static_cast<uint32_t>(size);
    return true;
}

// Takes plain bytes into the CRC register and, unless in test mode, into the output.
bool take_output(const uint8_t* data, size_t size) {
    ReaderState& s = state();
    add_to_crc(data, size);
    return s.test_mode || size == 0 || !s.output_file.is_open() || write_output(data, size);
}

bool source_failed() {
    SourceEnd end = source_end();
    return end == SourceEnd::VolumeMissing || end == SourceEnd::Cancelled || end == SourceEnd::VolumeEmpty;
}

int decoder_result(int zlib_code) {
    switch (zlib_code) {
    case Z_MEM_ERROR: return VNL_INFLATE_NO_MEMORY;
    case Z_DATA_ERROR: return VNL_INFLATE_BAD_DATA;
    default: return VNL_INFLATE_INTERNAL;
    }
}

// The progress steps due when the output has grown from `before` to `after` bytes; `last` when the item's
// final (possibly short) chunk was among them. True when the user confirmed a cancel.
bool steps_for_output(uint64_t before, uint64_t after, bool last) {
    if (!library_ui().progress_on) return false;
    uint64_t chunks_before = before / kProgressChunk;
    uint64_t chunks_after = after / kProgressChunk + (last ? 1 : 0);
    for (uint64_t steps = chunks_after / kChunksPerStep - chunks_before / kChunksPerStep; steps > 0; --steps)
        if (progress_step()) return true;
    return false;
}

} // namespace

int inflate_item() {
    ReaderState& s = state();
    s.written = 0;
    s.decoded_total = 0;
    z_stream z{};
    int init = inflateInit2(&z, -MAX_WBITS);
    if (init != Z_OK) return decoder_result(init);

    const uint64_t limit = s.uncompressed_size;
    uint64_t total = 0;
    bool ended = false;
    bool input_done = false;
    for (;;) {
        // Room for one more byte than the item may still produce, so output past the recorded size shows
        // without being written.
        size_t room = static_cast<size_t>(std::min<uint64_t>(kPieceSize, limit - total + 1));
        z.next_out = s.output;
        z.avail_out = static_cast<uInt>(room);
        while (z.avail_out > 0 && !ended) {
            if (z.avail_in == 0 && !input_done) {
                const uint8_t* data = nullptr;
                size_t n = source_next(data);
                if (n == 0) {
                    input_done = true;
                    if (source_failed()) s.continuation_failed = true;
                }
                z.next_in = const_cast<Bytef*>(data);
                z.avail_in = static_cast<uInt>(n);
            }
            int r = inflate(&z, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                ended = true;
            } else if (r == Z_BUF_ERROR) {
                if (input_done) break;
            } else if (r != Z_OK) {
                inflateEnd(&z);
                return decoder_result(r);
            }
        }
        size_t produced = room - z.avail_out;
        bool oversized = total + produced > limit;
        if (oversized) produced = static_cast<size_t>(limit - total);
        if (!take_output(s.output, produced)) {
            inflateEnd(&z);
            return VNL_INFLATE_WRITE_FAILED;
        }
        s.decoded_total = total + produced;
        if (oversized) {
            inflateEnd(&z);
            return VNL_INFLATE_SIZE_MISMATCH;
        }
        bool last = produced < room || s.continuation_failed;
        if (steps_for_output(total, total + produced, last)) {
            inflateEnd(&z);
            return VNL_ABORTED;
        }
        total += produced;
        if (last) break;
    }
    inflateEnd(&z);
    if (s.continuation_failed) return s.test_mode ? VNL_INFLATE_INCOMPLETE : VNL_WRITE_FAILED;
    if (!ended) return VNL_INFLATE_INCOMPLETE;
    if (total != limit) return VNL_INFLATE_SIZE_MISMATCH;
    return 0;
}

int copy_stored_item() {
    ReaderState& s = state();
    s.written = 0;
    s.decoded_total = 0;
    s.stored_step_count = 0;
    s.copy_result = 0;
    const uint64_t limit = s.uncompressed_size;
    for (;;) {
        const uint8_t* data = nullptr;
        size_t n = source_next(data);
        if (n == 0) break;
        bool oversized = s.decoded_total + n > limit;
        size_t kept = oversized ? static_cast<size_t>(limit - s.decoded_total) : n;
        if (!take_output(data, kept)) {
            s.copy_result = VNL_STORED_WRITE_FAILED;
            return 0;
        }
        s.decoded_total += kept;
        if (oversized) return VNL_INFLATE_SIZE_MISMATCH;
        s.stored_step_count += static_cast<int>(n);
        while (library_ui().progress_on && s.stored_step_count >= kStoredBytesPerStep) {
            s.stored_step_count -= kStoredBytesPerStep;
            if (progress_step()) return VNL_ABORTED;
        }
    }
    if (source_failed()) s.copy_result = VNL_COMPONENT_MISSING;
    return 0;
}

} // namespace vnl::reader
