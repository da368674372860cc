// Brazilian places for the sample: real municipalities with their state, IBGE code, region and a postal
// code of theirs, and the streets and districts that addresses are made of. Texts are UTF-8.
#pragma once

#include <string>
#include <vector>

namespace orvan::sample {

class Random;

struct Municipality {
    int id;            // MUN:ID
    const char* name;  // "São Paulo"
    const char* state; // "SP"
    int ibge;          // the IBGE code, 7 digits (MUN:CODIGO); its first 6 digits are the RAIS code
    int region;        // 1 Norte, 2 Nordeste, 3 Sudeste, 4 Sul, 5 Centro-Oeste
    int cep;           // the first five digits of a postal code of the town
    const char* ddd;   // the telephone area code
};

// The municipalities of the sample, with ids 1, 2, 3 ...
const std::vector<Municipality>& Municipalities();
const Municipality& MunicipalityById(int id);

// "Rua Sete de Setembro, 1234" and the like.
std::string RandomStreetAddress(Random& random);
// "Centro", "Jardim América" ...
std::string RandomDistrict(Random& random);
// "01310-123": the town's first five digits and three more.
std::string RandomCep(Random& random, const Municipality& town);
// "3452-1234" or "99876-5432" (mobile).
std::string RandomPhone(Random& random, bool mobile);

} // namespace orvan::sample
