// splitmix64 and the mapping of its numbers to ranges.
#include "random.h"

namespace orvan::sample {

namespace {

// FNV-1a of the stream name, mixed into the seed.
uint64_t Hash(std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

} // namespace

Random::Random(uint64_t seed, std::string_view stream) : state_(seed ^ Hash(stream)) {}

uint64_t Random::next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

uint32_t Random::below(uint32_t n) {
    // The high 32 bits scaled by n: fixed arithmetic, a bias below n / 2^32 that sample data can bear.
    return static_cast<uint32_t>(((next() >> 32) * n) >> 32);
}

int Random::between(int low, int high) {
    return low + static_cast<int>(below(static_cast<uint32_t>(high - low + 1)));
}

int64_t Random::between64(int64_t low, int64_t high) {
    uint64_t span = static_cast<uint64_t>(high - low) + 1;
    return low + static_cast<int64_t>(next() % span);
}

bool Random::percent(int chance) { return static_cast<int>(below(100)) < chance; }

} // namespace orvan::sample
