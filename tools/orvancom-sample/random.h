// The sample's random numbers: splitmix64 and our own mapping to ranges, so a seed gives the same data with
// every compiler and standard library (the std distributions differ between library versions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvan::sample {

class Random {
  public:
    // A stream of its own for each purpose ("clientes", "sales"), so that changing how much one table holds
    // leaves the others as they were.
    Random(uint64_t seed, std::string_view stream);

    uint64_t next();
    // A number in [0, n), n > 0.
    uint32_t below(uint32_t n);
    // A number in [low, high].
    int between(int low, int high);
    int64_t between64(int64_t low, int64_t high);
    // True with the given chance in percent.
    bool percent(int chance);
    // One element of a non-empty list.
    template <typename T> const T& pick(const std::vector<T>& items) {
        return items[below(static_cast<uint32_t>(items.size()))];
    }
    template <typename T, std::size_t N> const T& pick(const T (&items)[N]) {
        return items[below(static_cast<uint32_t>(N))];
    }

  private:
    uint64_t state_;
};

} // namespace orvan::sample
