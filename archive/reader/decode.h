// Decoding an item's data from the byte source into the output (or, in test mode, only into the CRC
// register), in pieces of 64 KB, with the progress steps of the unpack.
//
// Neither decoder produces more than the item's header announces: output beyond the recorded size ends
// the item with the size error, so a forged item cannot fill the disk.
#pragma once

namespace vnl::reader {

// Decodes a deflated item (raw deflate). Returns 0 when the stream was decoded whole to exactly the
// recorded size (the CRC is the caller's to check), -2 after a cancel confirmed at a progress step,
// VNL_WRITE_FAILED when the next volume could not be had (VNL_INFLATE_INCOMPLETE in test mode), else the
// decoder's result (34, 36, 37, 38, 39) or VNL_INFLATE_WRITE_FAILED.
int inflate_item();

// Copies a stored item. Sets the copy result of the reader state (10 when writing failed, 71 when the next
// volume could not be had); returns -2 after a confirmed cancel, VNL_INFLATE_SIZE_MISMATCH when the data
// runs past the recorded size, else 0.
int copy_stored_item();

} // namespace vnl::reader
