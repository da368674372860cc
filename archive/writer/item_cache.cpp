// The kept deflate streams, and their export VNL_PACKCACHE.
#include "item_cache.h"

#include "vornel.h"

namespace vnl::writer {

ItemCache& item_cache() {
    static ItemCache cache;
    return cache;
}

const KeptItem* ItemCache::candidate(int level, uint64_t size, uint32_t head_crc) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->level != level || it->size != size || it->head_crc != head_crc) continue;
        items_.splice(items_.begin(), items_, it);
        return &items_.front();
    }
    return nullptr;
}

bool ItemCache::seen_before(int level, uint64_t size, uint32_t head_crc) {
    if (bound_ == 0) return false;
    for (auto it = seen_.begin(); it != seen_.end(); ++it) {
        if (it->level != level || it->size != size || it->head_crc != head_crc) continue;
        seen_.erase(it);
        return true;
    }
    remember({level, size, head_crc});
    return false;
}

void ItemCache::remember(Seen seen) {
    seen_.push_front(seen);
    if (seen_.size() > kMaxSeenFiles) seen_.pop_back();
}

void ItemCache::keep(KeptItem item) {
    if (item.stream.size() > bound_) return;
    held_ += item.stream.size();
    items_.push_front(std::move(item));
    trim();
}

void ItemCache::set_bound(uint64_t bytes) {
    bound_ = bytes;
    trim();
}

void ItemCache::trim() {
    while (!items_.empty() && (held_ > bound_ || items_.size() > kMaxKeptItems || bound_ == 0)) {
        held_ -= items_.back().stream.size();
        // A stream let go for room was packed at least twice: its file's next pack keeps it again.
        const KeptItem& gone = items_.back();
        if (bound_ > 0) remember({gone.level, gone.size, gone.head_crc});
        items_.pop_back();
    }
    if (bound_ == 0) seen_.clear();
}

} // namespace vnl::writer

extern "C" VNL_API int VNL_CALL VNL_PACKCACHE(int bytes) {
    vnl::writer::ItemCache& cache = vnl::writer::item_cache();
    if (bytes >= 0) cache.set_bound(static_cast<uint64_t>(bytes));
    // The bound fits an int, so what is held does too.
    return static_cast<int>(cache.held());
}
