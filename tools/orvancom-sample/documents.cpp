// CNPJ and CPF: check digits (modulo 11) and the formatted texts.
#include "documents.h"

#include "random.h"

#include <cstdio>
#include <vector>

namespace orvan::sample {

namespace {

// The check digit of a digit sequence under the weights: 11 minus the weighted sum modulo 11, 0 when that
// is 10 or 11.
int CheckDigit(const std::vector<int>& digits, const std::vector<int>& weights) {
    // Example for CPF 123456789: the first sum is 210, 210 % 11 is 1, so the digit is 0. With that
    // 0 appended, the second sum is 255, 255 % 11 is 2, so the digit is 11 - 2 = 9, giving "-09".
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) sum += digits[i] * weights[i];
    int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

// Most significant digit first. Missing high digits are zeros, and digits beyond count are
// dropped.
std::vector<int> Digits(uint64_t number, int count) {
    std::vector<int> digits(static_cast<size_t>(count));
    for (int i = count - 1; i >= 0; --i) {
        digits[static_cast<size_t>(i)] = static_cast<int>(number % 10);
        number /= 10;
    }
    return digits;
}

// Each second weight list is one longer, because it also covers the first check digit.
const std::vector<int> kCnpjFirst{5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
const std::vector<int> kCnpjSecond{6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
const std::vector<int> kCpfFirst{10, 9, 8, 7, 6, 5, 4, 3, 2};
const std::vector<int> kCpfSecond{11, 10, 9, 8, 7, 6, 5, 4, 3, 2};

// The digits of a formatted text, when every other character is where the format puts it.
bool DigitsOf(std::string_view text, std::string_view pattern, std::vector<int>& digits) {
    if (text.size() != pattern.size()) return false;
    digits.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] == '9') {
            if (text[i] < '0' || text[i] > '9') return false;
            digits.push_back(text[i] - '0');
        } else if (text[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string FormatCnpj(uint32_t root, int branch) {
    // The modulos keep the root to 8 digits and the branch to 4, giving 12 digits before the check
    // digits.
    std::vector<int> d =
        Digits(static_cast<uint64_t>(root % 100000000) * 10000 + static_cast<uint64_t>(branch % 10000), 12);
    d.push_back(CheckDigit(d, kCnpjFirst));
    d.push_back(CheckDigit(d, kCnpjSecond));
    // 18 formatted characters plus the terminator; the CPF buffer below is 14 plus 1.
    char text[19];
    std::snprintf(text, sizeof text, "%d%d.%d%d%d.%d%d%d/%d%d%d%d-%d%d", d[0], d[1], d[2], d[3], d[4], d[5],
                  d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13]);
    return text;
}

std::string FormatCpf(uint32_t number) {
    std::vector<int> d = Digits(number % 1000000000, 9);
    d.push_back(CheckDigit(d, kCpfFirst));
    d.push_back(CheckDigit(d, kCpfSecond));
    char text[15];
    std::snprintf(text, sizeof text, "%d%d%d.%d%d%d.%d%d%d-%d%d", d[0], d[1], d[2], d[3], d[4], d[5], d[6],
                  d[7], d[8], d[9], d[10]);
    return text;
}

std::string RandomCnpj(Random& random) {
    return FormatCnpj(static_cast<uint32_t>(random.between(1000000, 99999999)), 1);
}

std::string RandomCpf(Random& random) {
    for (;;) {
        uint32_t number = static_cast<uint32_t>(random.between(1000000, 999999998));
        if (number % 111111111 != 0) return FormatCpf(number); // 111.111.111, 222.222.222 ... are not issued
    }
}

bool ValidCnpj(std::string_view text) {
    std::vector<int> d;
    if (!DigitsOf(text, "99.999.999/9999-99", d)) return false;
    // The first check digit is computed from the 12 body digits and appended before the second is
    // checked.
    std::vector<int> body(d.begin(), d.begin() + 12);
    int first = CheckDigit(body, kCnpjFirst);
    body.push_back(first);
    return d[12] == first && d[13] == CheckDigit(body, kCnpjSecond);
}

bool ValidCpf(std::string_view text) {
    std::vector<int> d;
    if (!DigitsOf(text, "999.999.999-99", d)) return false;
    bool all_equal = true;
    // Numbers whose digits are all equal are refused before the check digits are computed.
    for (int digit : d) all_equal = all_equal && digit == d[0];
    if (all_equal) return false;
    std::vector<int> body(d.begin(), d.begin() + 9);
    int first = CheckDigit(body, kCpfFirst);
    body.push_back(first);
    return d[9] == first && d[10] == CheckDigit(body, kCpfSecond);
}

} // namespace orvan::sample
