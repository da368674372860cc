// Windows-1252 <-> UTF-8: every byte survives the round trip; accents and the 0x80-0x9F block map to the
// right characters; what the code page cannot hold becomes '?'.
#include "cp1252.h"

#include <gtest/gtest.h>

namespace orvan::testing {
namespace {

TEST(Cp1252, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string utf8 = cp1252_to_utf8(all);
    EXPECT_EQ(utf8_to_cp1252(utf8), all);
}

TEST(Cp1252, KnownCharacters) {
    struct Case {
        const char* cp1252;
        const char* utf8;
    } cases[] = {
        {"Comunica\xE7\xE3o", "Comunicação"},
        {"Usu\xE1rio", "Usuário"},
        {"\x80 100", "€ 100"},
        {"\x93x\x94", "“x”"},
        {"\x8A\x9E\x9F", "ŠžŸ"},
        {"\x81", "\xC2\x81"}, // unassigned byte: the C1 control of the same number
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp1252_to_utf8(c.cp1252), c.utf8) << c.utf8;
        EXPECT_EQ(utf8_to_cp1252(c.utf8), c.cp1252) << c.utf8;
    }
}

TEST(Cp1252, UnrepresentableAndMalformedBecomeQuestionMarks) {
    struct Case {
        const char* utf8;
        const char* cp1252;
    } cases[] = {
        {"日本", "??"}, // not in the code page
        {"a\xF0\x9F\x98\x80"
         "b",
         "a?b"},                      // four-byte sequence
        {"\xC3", "?"},                // cut short
        {"\xC3(", "?("},              // bad continuation
        {"\xC0\xAF", "??"},           // overlong
        {"\xED\xA0\x80", "?"},        // surrogate
        {"\xFF\x80\x80\x80", "????"}, // never a lead byte
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_to_cp1252(c.utf8), c.cp1252) << c.cp1252;
}

} // namespace
} // namespace orvan::testing
