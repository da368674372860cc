// Deterministic file contents for the archive tests and benchmarks.
#include "content.h"

#include <cstdio>
#include <random>

namespace orvan::testing {

// Each round uses the seeded generator to pick one of three block kinds and appends the whole
// block until size is reached. The last block usually overshoots, so the resize at the end cuts
// the result to exactly size bytes, and size 0 gives an empty result.
Bytes mixed_content(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out;
    out.reserve(size);
    static const char* const words[] = {"pedido ",  "cliente ", "produto ",       "valor ", "Sao Paulo ",
                                        "entrega ", "0001 ",    "representante ", "total ", "\r\n"};
    int record = 0;
    while (out.size() < size) {
        switch (random() % 3) {
        case 0: // a few lines of text
            for (int i = 0; i < 200; ++i) {
                const char* word = words[random() % 10];
                out.insert(out.end(), word, word + std::char_traits<char>::length(word));
            }
            break;
        case 1: // fixed-width records with counters, names and packed numbers
            // record keeps counting across every record block of the call, so later blocks
            // continue the earlier counters. words[record % 9] takes indexes 0 to 8 only, so it
            // never picks the line break.
            for (int i = 0; i < 20; ++i, ++record) {
                char line[64];
                int n = std::snprintf(line, sizeof line, "%08d%-24s%012.2f", record, words[record % 9],
                                      record * 3.25);
                out.insert(out.end(), line, line + n);
                // Eight trailing bytes, each one a further right shift of record masked to seven
                // bits.
                for (int b = 0; b < 8; ++b) out.push_back(static_cast<uint8_t>((record >> b) & 0x7F));
            }
            break;
        default: // random bytes
            for (int i = 0; i < 1000; ++i) out.push_back(static_cast<uint8_t>(random()));
        }
    }
    out.resize(size);
    return out;
}

std::string mixed_string(size_t size, uint32_t seed) {
    Bytes bytes = mixed_content(size, seed);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace orvan::testing
