// Reading package names back into representative, point, stamp and kind, and the ISO form of a moment.
#include "status/package_names.h"

#include <cstdio>

namespace orvan {

namespace {

// An empty field is refused here, so it cannot read as the number 0.
bool Digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Expects text already checked by Digits. The widest field read here has eight digits (99999999),
// which fits in an int.
int Number(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// Checks only ranges, with 29 days for February in every year, so 20230229 passes. The fields come
// from digits, so none can be negative.
bool Plausible(const LocalTime& t) {
    static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return t.year >= 1801 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= kDaysInMonth[t.month - 1] && t.hour < 24 && t.minute < 60 && t.second < 60;
}

} // namespace

std::optional<PackageName> ParsePackageName(std::string_view name) {
    PackageName parsed;
    // Example: "07B_20081015_143005.adm" gives representative 7 from "07".
    if (name.size() < 4 || !Digits(name.substr(0, 2))) return std::nullopt;
    parsed.representative = Number(name.substr(0, 2));
    std::string_view rest = name.substr(2);
    // Only a capital letter is taken as the point. A lowercase letter stays at the front of rest
    // and fails the '_' check below.
    if (!rest.empty() && rest[0] >= 'A' && rest[0] <= 'Z') {
        parsed.point = std::string(1, rest[0]);
        rest.remove_prefix(1);
    }
    // "_yyyymmdd_hhmmss" and the extension.
    if (rest.size() != 20 || rest[0] != '_' || rest[9] != '_') return std::nullopt;
    std::string_view date = rest.substr(1, 8), time = rest.substr(10, 6);
    parsed.extension = std::string(rest.substr(16));
    if (!Digits(date) || !Digits(time) || (parsed.extension != ".adm" && parsed.extension != ".usr"))
        return std::nullopt;
    parsed.stamp = {Number(date.substr(0, 4)), Number(date.substr(4, 2)), Number(date.substr(6, 2)),
                    Number(time.substr(0, 2)), Number(time.substr(2, 2)), Number(time.substr(4, 2))};
    if (!Plausible(parsed.stamp)) return std::nullopt;
    return parsed;
}

// snprintf cuts the text to fit the buffer instead of overflowing it. A plausible moment always
// gives the 19 characters ParseIsoTime expects.
std::string IsoTime(const LocalTime& t) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

// Accepts only the exact form IsoTime writes, so IsoTime then ParseIsoTime gives back the same
// moment.
std::optional<LocalTime> ParseIsoTime(std::string_view text) {
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    const std::string_view parts[] = {text.substr(0, 4),  text.substr(5, 2),  text.substr(8, 2),
                                      text.substr(11, 2), text.substr(14, 2), text.substr(17, 2)};
    for (std::string_view part : parts)
        if (!Digits(part)) return std::nullopt;
    LocalTime t{Number(parts[0]), Number(parts[1]), Number(parts[2]),
                Number(parts[3]), Number(parts[4]), Number(parts[5])};
    if (!Plausible(t)) return std::nullopt;
    return t;
}

} // namespace orvan
