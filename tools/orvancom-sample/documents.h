// Brazilian company and person documents: CNPJ ("12.345.678/0001-95") and CPF ("123.456.789-09"), formatted
// as the client records keep them, with their two check digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvan::sample {

class Random;

// The CNPJ of a company root (8 digits) and branch (4 digits), check digits added.
std::string FormatCnpj(uint32_t root, int branch = 1);
// The CPF of a 9-digit number, check digits added.
std::string FormatCpf(uint32_t number);

// A random CNPJ of a head office (branch 0001) and a random CPF (never one of the eleven-equal-digits
// numbers, which are not issued).
std::string RandomCnpj(Random& random);
std::string RandomCpf(Random& random);

// True when the text is a formatted CNPJ (18 characters) or CPF (14 characters) whose check digits are right.
bool ValidCnpj(std::string_view text);
bool ValidCpf(std::string_view text);

} // namespace orvan::sample
