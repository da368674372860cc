// What the benchmarks that move whole files share: a file of a given size with a fixed byte pattern, and the
// process's peak resident memory, read before and after a step to show what the step added.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <vector>

namespace orvan::testing {

// The peak resident memory of this process so far, in KiB.
inline long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes `size` bytes of a repeating, not very compressible pattern to `file`.
inline void WritePatternFile(const std::filesystem::path& file, size_t size) {
    std::ofstream out(file, std::ios::binary);
    std::vector<char> chunk(1 << 16);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 + 7);
    for (size_t done = 0; done < size; done += chunk.size())
        out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), size - done)));
}

} // namespace orvan::testing
