// Names for the sample: people, companies and their trading names, e-mail addresses. Texts are UTF-8 with
// the accents of Brazilian Portuguese; stored texts are converted to Windows-1252 where they are written.
#pragma once

#include <string>
#include <string_view>

namespace orvan::sample {

class Random;

struct PersonName {
    std::string first; // "João"
    std::string full;  // "João Gonçalves Araújo"
    bool female = false;
};

PersonName RandomPerson(Random& random);
std::string RandomSurname(Random& random);

// A company: its legal name ("Gonçalves & Simões Móveis Ltda") and its trading name ("Casa Gonçalves").
struct CompanyName {
    std::string legal;
    std::string trading;
    std::string activity; // line of business ("Comércio varejista de móveis")
};
CompanyName RandomCompany(Random& random);

// The text without accents and in lower case, letters and digits only, words joined by dots:
// "João Araújo" -> "joao.araujo". For e-mail addresses and web sites.
std::string AsciiHandle(std::string_view utf8);

} // namespace orvan::sample
