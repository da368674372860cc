// Record field types: byte images, unaligned access, blank padding, packed decimals and day numbers.
#include "fields.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orvan::store;

namespace orvan::testing {
namespace {

// Renders a field's bytes in memory order, two upper-case hex digits per byte. The expectations
// therefore read the stored image: a Long of -2 gives FEFFFFFF.
template <typename T> std::string hex(const T& field) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < sizeof field; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", reinterpret_cast<const uint8_t*>(&field)[i]);
        out += buf;
    }
    return out;
}

} // namespace

TEST(Fields, NumbersAreLittleEndianAtAnyAlignment) {
    // A record whose LONG and REAL fall on odd addresses.
    struct Odd {
        Byte flag;
        Long id;
        Real value;
    } rec;
    // 13 is 1 + 4 + 8, so Long and Real add no padding. id sits at offset 1 and value at offset 5,
    // both unaligned.
    static_assert(sizeof(Odd) == 13);
    rec.id = -2;
    rec.value = 1.5;
    EXPECT_EQ(hex(rec.id), "FEFFFFFF");
    // 1.5 as an IEEE double is 3FF8000000000000, written here lowest byte first.
    EXPECT_EQ(hex(rec.value), "000000000000F83F");
    EXPECT_EQ(static_cast<int32_t>(rec.id), -2);
    EXPECT_EQ(static_cast<double>(rec.value), 1.5);
}

// String<N> always holds exactly N bytes. Assignment pads with blanks or cuts. Comparison ignores
// trailing blanks on either side but keeps leading ones.
TEST(Fields, StringIsPaddedCutAndComparedWithoutTrailingBlanks) {
    String<5> s;
    s = "ab";
    EXPECT_EQ(s.raw(), "ab   ");
    EXPECT_EQ(s.view(), "ab");
    EXPECT_TRUE(s == "ab");
    EXPECT_TRUE(s == "ab      ");
    EXPECT_FALSE(s == " ab");
    s = "abcdefgh";
    EXPECT_EQ(s.raw(), "abcde");
    String<9> longer;
    longer = "abcde";
    // "abcde" in five bytes equals "abcde" padded to nine, because lengths differ only by trailing
    // blanks.
    EXPECT_TRUE(s == longer);
    s = "";
    EXPECT_TRUE(s.blank());
    // An all-blank string compares as empty, so it sorts below "a".
    EXPECT_TRUE(s < "a");
    s = "ab";
    s = std::string_view{}; // an empty view carries no pointer, as a field past the end of a line
    EXPECT_EQ(s.raw(), "     ");
}

// Assignment keeps at most N-1 characters and a zero. Reading stops at the first zero, or takes
// all N bytes if there is none.
TEST(Fields, CStringEndsAtZeroAndKeepsRoomForIt) {
    CString<4> s;
    s = "abcdef";
    EXPECT_EQ(s.view(), "abc");
    EXPECT_EQ(s.chars[3], 0);
    s = "x";
    // 'x' is 0x78; the bytes after it are zeroed.
    EXPECT_EQ(hex(s), "78000000");
    std::memcpy(s.chars, "wxyz", 4); // a field without its zero: all four bytes
    EXPECT_EQ(s.view(), "wxyz");
    s = std::string_view{};
    EXPECT_EQ(hex(s), "00000000");
}

// Decimal<6,4> is six bytes. Its first nibble is the sign (0 positive, F negative), followed by
// eleven decimal digits, four of them after the point.
TEST(Fields, PackedDecimalBytes) {
    struct Case {
        double value;
        const char* bytes;
        const char* text;
    };
    Case cases[] = {
        {12.34, "000000123400", "12.3400"}, // Decimal<6,4>: 11 digits
        {-12.34, "F00000123400", "-12.3400"},  {0, "000000000000", "0.0000"},
        {0.00005, "000000000001", "0.0001"}, // rounded half away from zero
        {-0.00005, "F00000000001", "-0.0001"}, {9999999.9999, "099999999999", "9999999.9999"},
    };
    for (const Case& c : cases) {
        Decimal<6, 4> d;
        d = c.value;
        EXPECT_EQ(hex(d), c.bytes) << c.text;
        EXPECT_EQ(d.text(), c.text);
        // The tolerance is half a unit of the fourth decimal place, the most rounding can move a
        // value.
        EXPECT_NEAR(d.value(), c.value, 0.00005);
    }
}

// set_units takes the value in units of the last digit, here hundredths. It refuses a value with
// more digits than fit and keeps the old one.
TEST(Fields, PackedDecimalRefusesWhatDoesNotFit) {
    Decimal<3, 2> d; // five digits: up to 999.99
    d = 999.99;
    EXPECT_EQ(d.units(), 99999);
    EXPECT_FALSE(d.set_units(100000));
    EXPECT_EQ(d.units(), 99999);
    EXPECT_TRUE(d.set_units(-99999));
    EXPECT_EQ(d.text(), "-999.99");
    Decimal<8, 2> wide; // fifteen digits, the widest
    EXPECT_TRUE(wide.set_units(999999999999999));
    EXPECT_EQ(wide.text(), "9999999999999.99");
    EXPECT_FALSE(wide.set_units(1000000000000000));
}

TEST(Fields, DateBytesAndOrderNumber) {
    Date d;
    d.set({2008, 10, 15});
    // The layout is day, month, then the year as two little-endian bytes: 0F is 15, 0A is 10, D807
    // is 0x07D8, which is 2008.
    EXPECT_EQ(hex(d), "0F0AD807");
    EXPECT_EQ(d.yyyymmdd(), 20081015);
    d.set_yyyymmdd(19991231);
    EXPECT_EQ(d.civil(), (CivilDate{1999, 12, 31}));
    d.clear();
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(d.yyyymmdd(), 0);
}

// Day 0 is 1800-12-28. 1801-01-01 is day 4: the 29th, 30th and 31st of December, then the 1st of
// January.
TEST(Fields, DayNumbersCountFrom28December1800) {
    struct Case {
        CivilDate date;
        int32_t day;
    } cases[] = {
        {{1800, 12, 28}, 0},     {{1801, 1, 1}, 4},
        {{1900, 3, 1}, 36222},  // after 1900, which has no 29 February
        {{2000, 2, 29}, 72746}, // 2000 has one
        {{2008, 10, 15}, 75897},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(day_number(c.date), c.day) << c.date.year;
        EXPECT_EQ(civil_date(c.day), c.date);
    }
    // Round-trips every 37th day number, from 1000 days before day 0 to almost 100000 after it.
    for (int32_t n = -1000; n < 100000; n += 37) EXPECT_EQ(day_number(civil_date(n)), n);
}

} // namespace orvan::testing
