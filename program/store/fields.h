// The field types of a record layout, each holding exactly its stored bytes and read and written through
// accessors that are safe for unaligned records.
//
// A record layout is a plain struct of these types (alignment 1, no padding), so its size is the sum of its
// field sizes and a record can be copied, packed and compared as bytes:
//   Long        signed 32-bit integer, little-endian
//   Byte        unsigned 8-bit integer
//   Real        IEEE double, little-endian
//   Date        day, month, 16-bit year (little-endian); all zero means no date
//   Decimal<B,P> signed packed decimal in B bytes: the high nibble of the first byte is the sign (0 positive,
//               0xF negative), the remaining 2B-1 nibbles are the decimal digits, most significant first,
//               P of them after the decimal point
//   String<N>   N characters padded with blanks; trailing blanks are not part of the value
//   CString<N>  up to N-1 characters ended by a zero byte, in N bytes
//   std::array<T, K>  the field repeated K times
// LONG fields that hold dates carry day numbers counted from 28 December 1800 (day 4 is 1 January 1801).
#pragma once

#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace orvan::store {

namespace detail {

template <typename T> T load_le(const uint8_t* p) {
    T v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>(v | (static_cast<T>(p[i]) << (8 * i)));
    return v;
}

template <typename T> void store_le(uint8_t* p, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Text without its trailing blanks.
inline std::string_view trim_right(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.substr(0, n);
}

} // namespace detail

using Byte = uint8_t;

struct Long {
    uint8_t bytes[4];

    operator int32_t() const { return static_cast<int32_t>(detail::load_le<uint32_t>(bytes)); }
    Long& operator=(int32_t v) {
        detail::store_le(bytes, static_cast<uint32_t>(v));
        return *this;
    }
};

struct Real {
    uint8_t bytes[8];

    operator double() const { return std::bit_cast<double>(detail::load_le<uint64_t>(bytes)); }
    Real& operator=(double v) {
        detail::store_le(bytes, std::bit_cast<uint64_t>(v));
        return *this;
    }
};

// A calendar date: year, month and day as numbers, all zero for no date.
struct CivilDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const CivilDate&) const = default;
};

// Day numbers of LONG date fields: 0 is 28 December 1800.
int32_t day_number(const CivilDate& date);
CivilDate civil_date(int32_t day_number);
int32_t today_day_number(); // the local date of today

struct Date {
    uint8_t bytes[4];

    int day() const { return bytes[0]; }
    int month() const { return bytes[1]; }
    int year() const { return detail::load_le<uint16_t>(bytes + 2); }
    bool empty() const { return bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0; }
    CivilDate civil() const { return {year(), month(), day()}; }
    void set(const CivilDate& d) {
        bytes[0] = static_cast<uint8_t>(d.day);
        bytes[1] = static_cast<uint8_t>(d.month);
        detail::store_le(bytes + 2, static_cast<uint16_t>(d.year));
    }
    void clear() { std::memset(bytes, 0, sizeof bytes); }
    // The date as one number yyyymmdd (0 for no date), which sorts like the date.
    int32_t yyyymmdd() const { return year() * 10000 + month() * 100 + day(); }
    void set_yyyymmdd(int32_t v) { set({v / 10000, v / 100 % 100, v % 100}); }
};

// Packed decimal helpers shared by every Decimal<B, P>.
namespace decimal {
int64_t load(const uint8_t* p, int nbytes);        // value in units of the last place
bool store(uint8_t* p, int nbytes, int64_t units); // false (field unchanged) when it does not fit
int64_t round_units(double value, int places);     // half away from zero
std::string format(int64_t units, int places);     // "-12.30"
} // namespace decimal

template <int B, int P> struct Decimal {
    static_assert(B >= 1 && B <= 8 && P >= 0 && P < 2 * B, "packed decimal size");
    static constexpr int kBytes = B;
    static constexpr int kPlaces = P;
    static constexpr int kDigits = 2 * B - 1;
    uint8_t bytes[B];

    // The value in units of its last place (12.34 with 2 places is 1234).
    int64_t units() const { return decimal::load(bytes, B); }
    // Stores a value given in units of the last place; false, leaving the field as it was, when the value has
    // more digits than the field holds.
    bool set_units(int64_t units) { return decimal::store(bytes, B, units); }
    double value() const;
    operator double() const { return value(); }
    Decimal& operator=(double v) {
        set_units(decimal::round_units(v, P));
        return *this;
    }
    std::string text() const { return decimal::format(units(), P); }
};

template <int B, int P> double Decimal<B, P>::value() const {
    double scale = 1;
    for (int i = 0; i < P; ++i) scale *= 10;
    return static_cast<double>(units()) / scale;
}

template <std::size_t N> struct String {
    static constexpr std::size_t kSize = N;
    char chars[N];

    // All N characters, blanks included.
    std::string_view raw() const { return {chars, N}; }
    // The value: the characters without trailing blanks.
    std::string_view view() const { return detail::trim_right(raw()); }
    std::string str() const { return std::string(view()); }
    bool blank() const { return view().empty(); }
    // Stores text, cut at N characters and padded with blanks.
    void set(std::string_view text) {
        std::size_t n = text.size() < N ? text.size() : N;
        if (n > 0) std::memcpy(chars, text.data(), n); // an empty view may carry no pointer
        std::memset(chars + n, ' ', N - n);
    }
    String& operator=(std::string_view text) {
        set(text);
        return *this;
    }
    // Comparisons ignore trailing blanks on both sides.
    friend bool operator==(const String& a, std::string_view b) { return a.view() == detail::trim_right(b); }
    template <std::size_t M> friend bool operator==(const String& a, const String<M>& b) {
        return a.view() == b.view();
    }
    friend std::strong_ordering operator<=>(const String& a, std::string_view b) {
        return a.view() <=> detail::trim_right(b);
    }
};

template <std::size_t N> struct CString {
    static_assert(N >= 1);
    static constexpr std::size_t kSize = N;
    char chars[N];

    // The characters before the first zero byte (all N when there is none).
    std::string_view view() const {
        const void* zero = std::memchr(chars, 0, N);
        return {chars, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - chars) : N};
    }
    std::string str() const { return std::string(view()); }
    bool empty() const { return chars[0] == 0; }
    // Stores text cut at N-1 characters, the rest of the field zero.
    void set(std::string_view text) {
        std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
        if (n > 0) std::memcpy(chars, text.data(), n); // an empty view may carry no pointer
        std::memset(chars + n, 0, N - n);
    }
    CString& operator=(std::string_view text) {
        set(text);
        return *this;
    }
    friend bool operator==(const CString& a, std::string_view b) { return a.view() == b; }
};

static_assert(sizeof(Long) == 4 && alignof(Long) == 1);
static_assert(sizeof(Real) == 8 && alignof(Real) == 1);
static_assert(sizeof(Date) == 4 && alignof(Date) == 1);
static_assert(sizeof(Decimal<7, 4>) == 7 && alignof(Decimal<7, 4>) == 1);
static_assert(sizeof(std::array<String<35>, 3>) == 105);

} // namespace orvan::store
