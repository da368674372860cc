// First names, surnames and company names of the sample.
#include "names.h"

#include "random.h"

namespace orvan::sample {

namespace {

const char* const kMaleNames[] = {
    "João",    "José",   "Antônio", "Francisco", "Carlos",  "Paulo",   "Pedro",    "Luís",
    "Marcos",  "Fábio",  "Sérgio",  "Márcio",    "André",   "Rogério", "Vinícius", "Mauro",
    "Caetano", "Otávio", "Júlio",   "Flávio",    "Cláudio", "Lúcio",   "Ângelo",   "Sebastião",
};
const char* const kFemaleNames[] = {
    "Maria",   "Ana",     "Márcia",    "Cláudia", "Fernanda", "Patrícia", "Luíza",  "Inês",
    "Lúcia",   "Cecília", "Conceição", "Jéssica", "Mônica",   "Vitória",  "Débora", "Letícia",
    "Bárbara", "Flávia",  "Sônia",     "Tânia",   "Regina",   "Helena",   "Raquel", "Simone",
};
// Forty distinct surnames; RandomPerson and RandomCompany redraw until two differ, so the list
// needs at least two distinct entries or those loops never end.
const char* const kSurnames[] = {
    "Silva",     "Santos",   "Oliveira",  "Souza",     "Gonçalves", "Simões",     "Araújo",   "Magalhães",
    "Conceição", "Assunção", "Brandão",   "Falcão",    "Guimarães", "Ribeiro",    "Fagundes", "Lopes",
    "Gomes",     "Damião",   "Antunes",   "Câmara",    "Estêvão",   "Loureiro",   "Peçanha",  "Nóbrega",
    "Müller",    "Schütz",   "Bortolini", "Zanella",   "Tonietto",  "Valduga",    "Mazzotti", "Castilhos",
    "Pereira",   "Carvalho", "Rodrigues", "Fernandes", "Almeida",   "Nascimento", "Sá",       "Brião",
};
const char* const kTradeWords[] = {
    "Móveis",     "Decorações", "Estofados", "Casa & Conforto", "Lar Feliz",   "Ambientes",
    "Interiores", "Design",     "Magazine",  "Mobília",         "Sofás & Cia", "Dormitórios",
};
const char* const kActivities[] = {
    "Comércio varejista de móveis",   "Comércio varejista de artigos de decoração",
    "Comércio atacadista de móveis",  "Lojas de departamentos",
    "Comércio varejista de colchões", "Representação comercial de móveis",
};
// Ltda stands three times in six entries, so half of all companies get it, and ME, EIRELI and S.A.
// one in six each.
const char* const kSuffixes[] = {"Ltda", "Ltda", "Ltda", "ME", "EIRELI", "S.A."};

} // namespace

std::string RandomSurname(Random& random) { return random.pick(kSurnames); }

// Draws in a fixed order from the one stream: sex, first name, then middle and last surname, the
// last redrawn while it equals the middle. An added or moved draw shifts every later value for the
// same seed.
PersonName RandomPerson(Random& random) {
    PersonName person;
    person.female = random.percent(50);
    person.first = person.female ? random.pick(kFemaleNames) : random.pick(kMaleNames);
    std::string middle = RandomSurname(random);
    std::string last = RandomSurname(random);
    while (last == middle) last = RandomSurname(random);
    person.full = person.first + " " + middle + " " + last;
    return person;
}

// Chooses one of four name layouts with below(4); the second surname b is drawn whatever the
// layout, though only layouts 0 and 3 use it. Layout 1 with the surname Silva gives legal
// "Comércio de Móveis Silva Ltda" and trading "Casa Silva".
CompanyName RandomCompany(Random& random) {
    CompanyName company;
    std::string a = RandomSurname(random);
    std::string b = RandomSurname(random);
    while (b == a) b = RandomSurname(random);
    std::string words = random.pick(kTradeWords);
    switch (random.below(4)) {
    case 0:
        company.legal = a + " & " + b + " " + words + " " + random.pick(kSuffixes);
        company.trading = words + " " + a;
        break;
    case 1:
        company.legal = "Comércio de Móveis " + a + " " + random.pick(kSuffixes);
        company.trading = "Casa " + a;
        break;
    case 2:
        company.legal = a + " " + words + " Indústria e Comércio " + random.pick(kSuffixes);
        company.trading = a + " " + words;
        break;
    default:
        company.legal = "Distribuidora " + a + " " + b + " " + random.pick(kSuffixes);
        company.trading = "Distribuidora " + a;
        break;
    }
    company.activity = random.pick(kActivities);
    return company;
}

// Walks the bytes once: a C3 lead byte and its follower map through kBase, ASCII letters are
// lowered, digits are kept, other ASCII bytes end a word, and other bytes from 0x80 up are dropped
// without ending one. A dot is written only before the first letter or digit of a later word, so
// leading and trailing separators leave none: "Casa & Conforto" gives "casa.conforto".
std::string AsciiHandle(std::string_view utf8) {
    // Two-byte UTF-8 letters of Latin-1 (C3 xx) to their base letter; the table is indexed by xx - 0x80.
    static const char kBase[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
    std::string out;
    bool dot = false;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char letter = 0;
        // The follower is consumed here even outside 80..BF; then letter stays 0 and the pair
        // counts as a separator. A C3 as the last byte falls through and is dropped.
        if (c == 0xC3 && i + 1 < utf8.size()) {
            unsigned char next = static_cast<unsigned char>(utf8[++i]);
            if (next >= 0x80 && next < 0xC0) letter = kBase[next - 0x80];
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            letter = static_cast<char>(c);
        } else if (c >= 'A' && c <= 'Z') {
            letter = static_cast<char>(c - 'A' + 'a');
        } else if (c >= 0x80) {
            continue; // other characters are left out
        }
        // Any table entry that is not a letter or digit acts as a word separator.
        if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
        bool alnum = (letter >= 'a' && letter <= 'z') || (letter >= '0' && letter <= '9');
        if (alnum) {
            // Skipping the dot while out is empty keeps a leading space or symbol from putting a
            // dot first.
            if (dot && !out.empty()) out += '.';
            dot = false;
            out += letter;
        } else {
            dot = true;
        }
    }
    return out;
}

} // namespace orvan::sample
