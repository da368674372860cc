// The buffered output stream.
#include "buffered_output.h"

#include "whole_io.h"

#include <algorithm>
#include <cstring>

namespace vnl::writer {

void BufferedOutput::write(const uint8_t* data, size_t size) {
    while (size > 0) {
        // A full buffer is emptied first. flush() sets used_ back to 0 even after a failure, so
        // later data still fills the buffer and is then dropped.
        if (used_ == capacity_) flush();
        size_t take = std::min(size, capacity_ - used_);
        std::memcpy(buffer_ + used_, data, take);
        used_ += take;
        data += take;
        size -= take;
    }
}

bool BufferedOutput::flush() {
    // Once failed_ is set, no further bytes reach fd_.
    if (used_ > 0 && !failed_ && !write_all(fd_, buffer_, used_)) failed_ = true;
    used_ = 0;
    return !failed_;
}

} // namespace vnl::writer
