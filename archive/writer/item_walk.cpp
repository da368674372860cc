// The item walk over an archive file.
#include "item_walk.h"

#include "path_text.h"
#include "platform.h"
#include "whole_io.h"

namespace vnl::writer {

WalkStep ItemWalk::next(WalkedItem& item) {
    uint8_t header[kItemHeaderSize];
    // std::min stops a position past file_size_ from wrapping the unsigned subtraction, so such a
    // position counts as 0 bytes left and ends the walk.
    uint64_t left = file_size_ - std::min(position_, file_size_);
    if (left == 0) return WalkStep::End;
    // Near the end only the bytes that remain are read, so a short end marker is still recognised.
    // For example, with 4 bytes left, 4 are read and checked for the end signature.
    size_t want = left < kItemHeaderSize ? static_cast<size_t>(left) : kItemHeaderSize;
    int64_t got = pread_full(fd_, header, want, position_);
    if (got != static_cast<int64_t>(want)) return WalkStep::ReadError;
    if (want >= 4 && classify_signature(header) == Signature::End) return WalkStep::End;
    // A few stray bytes or a cut header are damage as much as a wrong signature.
    if (want < kItemHeaderSize || classify_signature(header) != Signature::Item) return WalkStep::HeaderError;

    item.offset = position_;
    item.header = decode_item_header(header);
    // An item reaching past the end of the file counts as damage. It is caught before the names
    // are read or position_ moves.
    if (item.header.item_size() > left) return WalkStep::HeaderError;
    item.name.resize(item.header.name_length);
    item.directory.resize(item.header.directory_length);
    uint64_t names_at = position_ + kItemHeaderSize;
    if (pread_full(fd_, item.name.data(), item.name.size(), names_at) !=
            static_cast<int64_t>(item.name.size()) ||
        pread_full(fd_, item.directory.data(), item.directory.size(), names_at + item.name.size()) !=
            static_cast<int64_t>(item.directory.size()))
        return WalkStep::ReadError;
    // position_ moves only after the whole item was read, so a failed step leaves the walk where
    // it was.
    position_ += item.header.item_size();
    return WalkStep::Item;
}

bool is_same_item(const WalkedItem& item, const std::string& name, const std::string& directory) {
    return equal_ignoring_case(item.name, name) && equal_ignoring_case(item.directory, directory);
}

FindResult find_item(int fd, const std::string& name, const std::string& directory) {
    os::FileInfo info;
    // A size that cannot be read is reported as a read error, like a failed read during the walk.
    if (!os::info_of(fd, info)) return FindResult::ReadError;
    ItemWalk walk(fd, info.size);
    WalkedItem item;
    for (;;) {
        switch (walk.next(item)) {
        case WalkStep::Item:
            // The search stops at the first match, so later items with the same name are not
            // looked at.
            if (is_same_item(item, name, directory)) return FindResult::Found;
            break;
        case WalkStep::End: return FindResult::NotFound;
        case WalkStep::HeaderError: return FindResult::HeaderError;
        case WalkStep::ReadError: return FindResult::ReadError;
        }
    }
}

} // namespace vnl::writer
