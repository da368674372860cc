// Deterministic file contents for the archive tests and benchmarks.
#pragma once

#include "work_folder.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvan::testing {

// Bytes mixing text lines, fixed-width records and random bytes in roughly equal parts, so deflate has
// work of every kind; the same size and seed give the same bytes.
Bytes mixed_content(size_t size, uint32_t seed = 1);
// The same bytes in a string.
std::string mixed_string(size_t size, uint32_t seed = 1);

} // namespace orvan::testing
