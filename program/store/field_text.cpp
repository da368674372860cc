// Record fields from and to text.
#include "field_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace orvan::store {
namespace {

// Takes one leading '+', which std::from_chars rejects, and needs the whole rest to be the number:
// "+7" gives 7, while "7x", "" and values beyond int64_t give false.
bool parse_integer(std::string_view text, int64_t& out) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "-12.345" with 2 places -> -1235 (half away from zero), exactly, without floating point.
bool parse_decimal(std::string_view text, int places, int64_t& units) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // "", "-" and "." hold no digit and fail, while "5." and ".5" are read.
    if (whole.empty() && fraction.empty()) return false;
    // 128 bits keep value * 10 + digit from overflowing before the check against the int64_t
    // maximum. For "-12.345" with 2 places, "12" and then '3' and '4' give 1234, the dropped '5'
    // rounds it to 1235, and the sign gives -1235.
    __int128 value = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int64_t>::max()) return false;
    }
    // Missing places count as zeros: "1.5" with 2 places gives 150.
    for (int i = 0; i < places; ++i) {
        char c = static_cast<std::size_t>(i) < fraction.size() ? fraction[static_cast<std::size_t>(i)] : '0';
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int64_t>::max()) return false;
    }
    for (std::size_t i = static_cast<std::size_t>(places); i < fraction.size(); ++i)
        if (fraction[i] < '0' || fraction[i] > '9') return false;
    // Only the first dropped digit decides the rounding; it raises the magnitude before the sign
    // is applied, so the rounding is half away from zero.
    if (fraction.size() > static_cast<std::size_t>(places) &&
        fraction[static_cast<std::size_t>(places)] >= '5')
        ++value;
    units = static_cast<int64_t>(negative ? -value : value);
    return true;
}

} // namespace

bool SetFieldFromText(const Layout& layout, uint8_t* record, std::size_t field, std::string_view text,
                      std::size_t element) {
    const FieldDesc& f = layout.fields.at(field);
    // Nothing is written before this check; a bad field index makes at() throw std::out_of_range.
    if (element >= f.count) return false;
    uint8_t* p = record + f.offset + element * f.size;
    int64_t n = 0;
    switch (f.kind) {
    case FieldKind::Byte:
        if (!parse_integer(text, n) || n < 0 || n > 255) return false;
        *p = static_cast<uint8_t>(n);
        return true;
    case FieldKind::Long:
        if (!parse_integer(text, n) || n < std::numeric_limits<int32_t>::min() ||
            n > std::numeric_limits<int32_t>::max())
            return false;
        *reinterpret_cast<Long*>(p) = static_cast<int32_t>(n);
        return true;
    case FieldKind::Real: {
        // strtod needs a zero-terminated copy. It converts nothing on "" yet leaves end at the
        // terminator, hence the empty check; leading blanks pass, trailing ones do not.
        std::string copy(text);
        char* end = nullptr;
        double v = std::strtod(copy.c_str(), &end);
        if (copy.empty() || *end != '\0') return false;
        *reinterpret_cast<Real*>(p) = v;
        return true;
    }
    case FieldKind::Decimal:
        return parse_decimal(text, f.places, n) && decimal::store(p, f.size, n);
    case FieldKind::Date: {
        Date& d = *reinterpret_cast<Date*>(p);
        if (text.empty()) {
            d.clear();
            return true;
        }
        int64_t y = 0, m = 0, day = 0;
        // Only the yyyy-mm-dd shape of the first ten characters, month 1 to 12 and day 1 to 31 are
        // checked; later characters are not read.
        if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !parse_integer(text.substr(0, 4), y) ||
            !parse_integer(text.substr(5, 2), m) || !parse_integer(text.substr(8, 2), day) || m < 1 ||
            m > 12 || day < 1 || day > 31)
            return false;
        d.set({static_cast<int>(y), static_cast<int>(m), static_cast<int>(day)});
        return true;
    }
    case FieldKind::String: {
        // Longer text is cut at the field's width and still returns true.
        std::size_t k = text.size() < f.size ? text.size() : f.size;
        std::copy_n(text.data(), k, p);
        std::fill(p + k, p + f.size, uint8_t{' '});
        return true;
    }
    case FieldKind::CString: {
        std::size_t k = text.size() < f.size - 1u ? text.size() : f.size - 1u;
        std::copy_n(text.data(), k, p);
        std::fill(p + k, p + f.size, uint8_t{0});
        return true;
    }
    }
    return false;
}

std::string FieldToText(const Layout& layout, const uint8_t* record, std::size_t field, std::size_t element) {
    const FieldDesc& f = layout.fields.at(field);
    // element must be below the field's count; it is not checked here.
    const uint8_t* p = record + f.offset + element * f.size;
    switch (f.kind) {
    case FieldKind::Byte:
        return std::to_string(*p);
    case FieldKind::Long:
        return std::to_string(static_cast<int32_t>(*reinterpret_cast<const Long*>(p)));
    case FieldKind::Real: {
        char buf[32];
        // Seventeen significant digits let strtod in SetFieldFromText read back the same double.
        std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(*reinterpret_cast<const Real*>(p)));
        return buf;
    }
    case FieldKind::Decimal:
        return decimal::format(decimal::load(p, f.size), f.places);
    case FieldKind::Date: {
        const Date& d = *reinterpret_cast<const Date*>(p);
        // No date gives empty text, which SetFieldFromText reads back as a cleared date.
        if (d.empty()) return {};
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year() % 10000, d.month() % 100, d.day() % 100);
        return buf;
    }
    case FieldKind::String:
        return std::string(detail::trim_right({reinterpret_cast<const char*>(p), f.size}));
    case FieldKind::CString: {
        std::string_view raw(reinterpret_cast<const char*>(p), f.size);
        // With no zero byte, find gives npos and all f.size bytes are kept.
        return std::string(raw.substr(0, raw.find('\0')));
    }
    }
    return {};
}

} // namespace orvan::store
