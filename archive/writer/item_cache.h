// The deflate streams the writer keeps for reuse: a file whose bytes were deflated a moment ago at the same
// level is not deflated again, its stream is copied (a head office packs the same shared tables into the
// package of every representative).
//
// A deflate stream depends on the file's bytes and the level alone; the item header around it (name,
// directory, time, attributes, flags) is built by every pack for itself. So a kept stream serves any file
// whose bytes it inflates to, whatever its name or time. Nothing here decides that a stream fits: an entry
// is a candidate, found by the level, the file's size and the CRC-32 of its first chunk, and the pack
// proves it by inflating the stream while it reads the file and comparing every byte up to the end of both
// (pack.cpp). A file rewritten with other bytes of the same size, in the same second, is deflated anew.
//
// Only plain deflated items are kept: the plain data of an item the caller has encrypted does not stay in
// memory after its pack, and stored items cost nothing to make again.
//
// A stream is kept from a file's second pack on: its first pack leaves only what tells the file apart (level,
// size, first chunk's CRC) among the last kMaxSeenFiles, and a pack that finds them there keeps its stream.
// A head office packs each representative's own files once and the shared ones into every package, so only
// the shared ones stay in memory, whatever the size of the others; the price is one deflate more of each
// shared file in a run.
//
// Bounds: at most kMaxKeptItems streams, the most recently used, and at most the byte bound (kDefaultBound
// unless the caller sets another through VNL_PACKCACHE; 0 keeps nothing). A stream longer than the bound
// is not kept. Everything goes when the library unloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

namespace vnl::writer {

// One kept stream and what it was made from.
struct KeptItem {
    int level = 0;               // 3, 5 or 8
    uint64_t size = 0;           // bytes of the file it was made from
    uint32_t head_crc = 0;       // CRC-32 of the file's first chunk (all of it when shorter)
    uint32_t crc = 0;            // CRC-32 of all the file's bytes
    std::vector<uint8_t> stream; // the raw deflate stream
};

constexpr uint64_t kDefaultBound = uint64_t{64} << 20;
// Enough for the shared items of a package (seven in a head office's) with room to spare.
constexpr size_t kMaxKeptItems = 32;

// Files packed once, remembered for a second pack that keeps its stream: a few bytes each.
constexpr size_t kMaxSeenFiles = 64;

class ItemCache {
  public:
    // The most recently used stream made from a file of this size whose first chunk has this CRC, at this
    // level; null when there is none. It counts as used: it moves to the front.
    const KeptItem* candidate(int level, uint64_t size, uint32_t head_crc);
    // Whether a stream made now from a file of this size and first-chunk CRC, at this level, is to be kept:
    // true when such a file was packed before (and is no longer remembered as seen); otherwise the file is
    // remembered, and false.
    bool seen_before(int level, uint64_t size, uint32_t head_crc);
    // Keeps a stream at the front, letting the least recently used go beyond the bounds.
    void keep(KeptItem item);
    // Sets the byte bound and lets go what no longer fits (everything with 0).
    void set_bound(uint64_t bytes);
    uint64_t bound() const { return bound_; }
    // Bytes of the streams kept.
    uint64_t held() const { return held_; }

  private:
    void trim();

    // What tells a file apart before its stream is made.
    struct Seen {
        int level = 0;
        uint64_t size = 0;
        uint32_t head_crc = 0;
    };
    void remember(Seen seen);

    std::list<KeptItem> items_; // most recently used first
    std::list<Seen> seen_;      // files packed once, most recent first
    uint64_t held_ = 0;         // the sum of the streams' sizes
    uint64_t bound_ = kDefaultBound;
};

// The library's one cache.
ItemCache& item_cache();

} // namespace vnl::writer
