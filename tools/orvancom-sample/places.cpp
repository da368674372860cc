// The sample's municipalities, streets and districts.
#include "places.h"

#include "random.h"

#include <cstdio>

namespace orvan::sample {

// Built on the first call and shared afterwards. Ids run from 1 in list order, which
// MunicipalityById relies on, so entries must stay in id order with no gaps.
const std::vector<Municipality>& Municipalities() {
    // The cep field is a number, so São Paulo's 1310 prints as 01310 through the %05d in
    // RandomCep.
    static const std::vector<Municipality> towns{
        {1, "Bento Gonçalves", "RS", 4302105, 4, 95700, "54"},
        {2, "Caxias do Sul", "RS", 4305108, 4, 95020, "54"},
        {3, "Porto Alegre", "RS", 4314902, 4, 90010, "51"},
        {4, "Pelotas", "RS", 4314407, 4, 96010, "53"},
        {5, "Santa Maria", "RS", 4316907, 4, 97010, "55"},
        {6, "Passo Fundo", "RS", 4314100, 4, 99010, "54"},
        {7, "Florianópolis", "SC", 4205407, 4, 88010, "48"},
        {8, "Joinville", "SC", 4209102, 4, 89201, "47"},
        {9, "Blumenau", "SC", 4202404, 4, 89010, "47"},
        {10, "Chapecó", "SC", 4204202, 4, 89801, "49"},
        {11, "Criciúma", "SC", 4204608, 4, 88801, "48"},
        {12, "Itajaí", "SC", 4208203, 4, 88301, "47"},
        {13, "Curitiba", "PR", 4106902, 4, 80010, "41"},
        {14, "Londrina", "PR", 4113700, 4, 86010, "43"},
        {15, "Maringá", "PR", 4115200, 4, 87013, "44"},
        {16, "Cascavel", "PR", 4104808, 4, 85801, "45"},
        {17, "Ponta Grossa", "PR", 4119905, 4, 84010, "42"},
        {18, "Foz do Iguaçu", "PR", 4108304, 4, 85851, "45"},
        {19, "São Paulo", "SP", 3550308, 3, 1310, "11"},
        {20, "Campinas", "SP", 3509502, 3, 13010, "19"},
        {21, "Santos", "SP", 3548500, 3, 11010, "13"},
        {22, "Ribeirão Preto", "SP", 3543402, 3, 14010, "16"},
        {23, "Sorocaba", "SP", 3552205, 3, 18010, "15"},
        {24, "São José dos Campos", "SP", 3549904, 3, 12210, "12"},
        {25, "Jundiaí", "SP", 3525904, 3, 13201, "11"},
        {26, "Piracicaba", "SP", 3538709, 3, 13400, "19"},
        {27, "Bauru", "SP", 3506003, 3, 17010, "14"},
        {28, "Marília", "SP", 3529005, 3, 17500, "14"},
        {29, "Rio de Janeiro", "RJ", 3304557, 3, 20010, "21"},
        {30, "Niterói", "RJ", 3303302, 3, 24020, "21"},
        {31, "Petrópolis", "RJ", 3303906, 3, 25610, "24"},
        {32, "Belo Horizonte", "MG", 3106200, 3, 30110, "31"},
        {33, "Uberlândia", "MG", 3170206, 3, 38400, "34"},
        {34, "Juiz de Fora", "MG", 3136702, 3, 36010, "32"},
        {35, "Montes Claros", "MG", 3143302, 3, 39400, "38"},
        {36, "Vitória", "ES", 3205309, 3, 29010, "27"},
        {37, "Salvador", "BA", 2927408, 2, 40010, "71"},
        {38, "Feira de Santana", "BA", 2910800, 2, 44001, "75"},
        {39, "Recife", "PE", 2611606, 2, 50010, "81"},
        {40, "Petrolina", "PE", 2611101, 2, 56302, "87"},
        {41, "Fortaleza", "CE", 2304400, 2, 60010, "85"},
        {42, "Natal", "RN", 2408102, 2, 59010, "84"},
        {43, "João Pessoa", "PB", 2507507, 2, 58010, "83"},
        {44, "Maceió", "AL", 2704302, 2, 57020, "82"},
        {45, "Aracaju", "SE", 2800308, 2, 49010, "79"},
        {46, "Teresina", "PI", 2211001, 2, 64000, "86"},
        {47, "São Luís", "MA", 2111300, 2, 65010, "98"},
        {48, "Belém", "PA", 1501402, 1, 66010, "91"},
        {49, "Manaus", "AM", 1302603, 1, 69005, "92"},
        {50, "Porto Velho", "RO", 1100205, 1, 76801, "69"},
        {51, "Palmas", "TO", 1721000, 1, 77001, "63"},
        {52, "Brasília", "DF", 5300108, 5, 70040, "61"},
        {53, "Goiânia", "GO", 5208707, 5, 74003, "62"},
        {54, "Anápolis", "GO", 5201108, 5, 75020, "62"},
        {55, "Cuiabá", "MT", 5103403, 5, 78005, "65"},
        {56, "Campo Grande", "MS", 5002704, 5, 79002, "67"},
    };
    return towns;
}

// Maps id to index id - 1; at() throws std::out_of_range for 0, for negative ids and for ids above
// the list's size.
const Municipality& MunicipalityById(int id) {
    const std::vector<Municipality>& towns = Municipalities();
    return towns.at(static_cast<size_t>(id - 1));
}

std::string RandomStreetAddress(Random& random) {
    // Repeated entries weight the pick: Rua 3 in 7, Avenida 2 in 7, Travessa and Alameda 1 in 7
    // each.
    static const char* const kKinds[] = {"Rua", "Rua", "Rua", "Avenida", "Avenida", "Travessa", "Alameda"};
    static const char* const kNames[] = {
        "Sete de Setembro",
        "XV de Novembro",
        "Marechal Deodoro",
        "Tiradentes",
        "Dom Pedro II",
        "Barão do Rio Branco",
        "Getúlio Vargas",
        "Floriano Peixoto",
        "José Bonifácio",
        "Santos Dumont",
        "Padre Anchieta",
        "das Acácias",
        "dos Ipês",
        "São João",
        "Independência",
        "Duque de Caxias",
        "Presidente Kennedy",
        "Júlio de Castilhos",
        "Visconde de Mauá",
        "Osvaldo Aranha",
        "Brasil",
        "Assis Brasil",
        "Rui Barbosa",
        "Castelo Branco",
        "Monteiro Lobato",
        "Princesa Isabel",
        "Anita Garibaldi",
        "Conceição",
        "Coronel Moreira César",
        "Paraná",
        "Goiás",
        "Amazonas",
    };
    // House numbers run from 10 to 4800 and are appended after a comma; the longest text, ",
    // 4800", fits the buffer with room to spare.
    char number[16];
    std::snprintf(number, sizeof number, ", %d", random.between(10, 4800));
    return std::string(random.pick(kKinds)) + " " + random.pick(kNames) + number;
}

std::string RandomDistrict(Random& random) {
    // Centro appears twice among 20 entries, which gives it one chance in ten.
    static const char* const kDistricts[] = {
        "Centro",
        "Centro",
        "Jardim América",
        "Vila Nova",
        "Boa Vista",
        "São José",
        "Santa Mônica",
        "Bela Vista",
        "Industrial",
        "Cidade Nova",
        "Jardim Paulista",
        "Santo Antônio",
        "Nossa Senhora das Graças",
        "Petrópolis",
        "Cidade Alta",
        "Vila Operária",
        "Jardim Botânico",
        "Alto da Glória",
        "Menino Deus",
        "Água Verde",
    };
    return random.pick(kDistricts);
}

// Adds 0 to 40 to the town's five digits and puts three random digits after the dash: Curitiba's
// 80010 plus 17, with 482 drawn, gives 80027-482.
std::string RandomCep(Random& random, const Municipality& town) {
    char cep[16];
    std::snprintf(cep, sizeof cep, "%05d-%03d", town.cep + random.between(0, 40), random.between(0, 999));
    return cep;
}

// Mobile numbers are a 9, four digits from 6000 to 9999 and four more, as 96123-0456; landlines
// start between 2000 and 3999. The %04d keeps leading zeros in the last group.
std::string RandomPhone(Random& random, bool mobile) {
    char phone[16];
    if (mobile)
        std::snprintf(phone, sizeof phone, "9%04d-%04d", random.between(6000, 9999), random.between(0, 9999));
    else std::snprintf(phone, sizeof phone, "%04d-%04d", random.between(2000, 3999), random.between(0, 9999));
    return phone;
}

} // namespace orvan::sample
